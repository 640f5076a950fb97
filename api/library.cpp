// The library over the core: from_options checks the words as the command-line tool reads
// them, builds the core's Configuration once, load files included, and refuses what the
// builder could not apply; each filter call is a Run of its own over that shared,
// read-only configuration, reading the input in place.
#include <vnsift/vnsift.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "api/configuration.h"
#include "api/filter.h"
#include "api/stdio_files.h"
#include "pass/run.h"

namespace vnsift {

struct Configuration::Settings {
    std::unique_ptr<const ::Configuration> core;  ///< the options and the name tables
    /// What the load files said while from_options read them; every Result starts with it.
    std::vector<Diagnostic> load_diagnostics;
};

namespace {

[[noreturn]] void bad_option(const std::string &what) { throw OptionError("vnsift: " + what); }

/// The tool's check of the words: each is an option word of letters of OPTION_LETTERS, and
/// the first letter that takes an argument takes the rest of the word or, when nothing
/// follows it, the next word whatever that is. Returns the words for the builder: the same
/// without -Q, which would turn the messages into log lines (the library keeps them as the
/// message boxes show them, as the tool's -Q does nothing either).
std::vector<std::string> checked_letters(const std::vector<std::string> &words) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // The core reads its arguments as C strings: a NUL would cut the word short.
        if (word.find('\0') != std::string::npos) bad_option("an option holds a NUL byte");
        if (word.empty()) bad_option("an empty word is not an option");
        if (word.size() < 2 || word[0] != '-') bad_option("not an option: " + word);
        if (word[1] == '-') bad_option("unknown option " + word);
        std::string letters = "-";
        for (size_t p = 1; p < word.size(); ++p) {
            const char *letter = word[p] == ':' ? nullptr : std::strchr(OPTION_LETTERS, word[p]);
            if (!letter) bad_option(std::string("unknown option -") + word[p]);
            if (letter[1] != ':') {
                if (word[p] != 'Q') letters += word[p];
                continue;
            }
            letters += word.substr(p);
            if (p + 1 == word.size()) {
                if (i + 1 >= words.size()) bad_option(std::string("-") + word[p] + " needs " + option_argument_name(word[p]));
                kept.push_back(letters);
                letters = words[++i];
            }
            break;
        }
        if (letters != "-") kept.push_back(std::move(letters));
    }
    return kept;
}

/// The words as the option scanner takes them: argv[0] null, argv[argc] null. The scanner
/// and the builder write into them (a -D value's "=" becomes a NUL): `words` is a copy.
std::vector<char *> argv_of(std::vector<std::string> &words) {
    std::vector<char *> argv{nullptr};
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

/// The -W words, which the library alone refuses: the tool and the module take any other
/// word as turning every warning off.
void check_warning_words(std::vector<std::string> words) {
    std::vector<char *> argv = argv_of(words);
    const int argc = static_cast<int>(argv.size() - 1);
    OptionScanner scanner;
    for (int letter; (letter = scanner.next(argc, argv.data(), OPTION_LETTERS)) != -1;) {
        const std::string arg = scanner.arg ? scanner.arg : "";
        if (letter == 'W' && arg != "all" && arg != "comment" && arg != "comments" && arg != "kept")
            bad_option("-W: unknown word " + arg + " (all, comment or kept)");
    }
}

Severity severity_of(::Severity severity) {
    switch (severity) {
    case ::Severity::WARNING: return Severity::warning;
    case ::Severity::ERROR: return Severity::error;
    case ::Severity::FATAL: break;
    }
    return Severity::fatal;
}

/// Keeps every message of a run as a Diagnostic; message boxes and log lines go nowhere.
/// Nothing may be thrown through the core, so a message that finds no memory is noted.
class DiagnosticRecord final : public DiagnosticSink {
public:
    explicit DiagnosticRecord(std::vector<Diagnostic> &into) : diagnostics(into) {}
    void message_box(const char *, const char *) override {}
    void log(const char *) override {}
    void diagnostic(const ::Diagnostic &d) override {
        try {
            diagnostics.push_back(Diagnostic{d.file ? d.file : "", d.line, severity_of(d.severity), d.text ? d.text : ""});
        } catch (...) {
            out_of_memory = true;
        }
    }
    bool out_of_memory = false;

private:
    std::vector<Diagnostic> &diagnostics;
};

/// The output of a run, appended to the Result's text (failures noted, as above).
class TextFlush final : public OutputFlush {
public:
    explicit TextFlush(std::string &into) : text(into) {}
    void write(const char *data, long size) override {
        if (out_of_memory || size <= 0) return;
        try {
            text.append(data, static_cast<size_t>(size));
        } catch (...) {
            out_of_memory = true;
        }
    }
    bool out_of_memory = false;

private:
    std::string &text;
};

/// The caller's input, read where it is.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : rest(bytes) {}
    int read(char *dst, int size) override {
        const size_t n = std::min(rest.size(), static_cast<size_t>(std::max(size, 0)));
        std::memcpy(dst, rest.data(), n);
        rest.remove_prefix(n);
        return static_cast<int>(n);
    }

private:
    std::string_view rest;
};

/// Lines of a text: its line ends, and a last line without one.
long line_count(std::string_view text) {
    const long ends = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    return ends + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

/// Builds the core's configuration from checked words: options, then the load files in
/// order, each read once, here; what they say goes to `said`.
std::unique_ptr<const ::Configuration> build(std::vector<std::string> words, std::vector<Diagnostic> &said) {
    DiagnosticRecord record(said);
    StdioFileOpener opener;
    ConfigurationBuilder builder(record, opener);
    builder.module_messages = false;
    std::vector<char *> argv = argv_of(words);
    try {
        builder.process_options(static_cast<int>(argv.size() - 1), argv.data());
    } catch (const FatalError &) {
        // Only the options' own run ends so, when -D or -U find no memory for a name (a
        // load file's fatal error ends that file alone).
        throw std::bad_alloc();
    }
    if (record.out_of_memory) throw std::bad_alloc();
    // What the module would pass over (a -D that is no name, a -l file that cannot be
    // read) is refused here, the first of it.
    if (builder.failed()) bad_option(builder.problems().front().text);
    return builder.finish();
}

}  // namespace

Configuration::Configuration() {
    auto settings = std::make_shared<Settings>();
    settings->core = build({}, settings->load_diagnostics);
    settings_ = std::move(settings);
}

Configuration::Configuration(std::shared_ptr<const Settings> settings) : settings_(std::move(settings)) {}

Configuration Configuration::from_options(std::vector<std::string> options) {
    std::vector<std::string> words = checked_letters(options);
    check_warning_words(options);
    auto settings = std::make_shared<Settings>();
    settings->core = build(std::move(words), settings->load_diagnostics);
    return Configuration(std::move(settings));
}

Reading Configuration::reading() const {
    if (!settings_) return Reading::automatic;
    switch (settings_->core->options.reading) {
    case ::Reading::CP932: return Reading::cp932;
    case ::Reading::BYTES: return Reading::bytes;
    case ::Reading::AUTO: break;
    }
    return Reading::automatic;
}

int Configuration::arithmetic_bits() const {
    return settings_ ? settings_->core->options.arithmetic_bits : 32;
}

Result filter(const Configuration &config, std::string_view input, std::string_view name) {
    // A moved-from Configuration has no settings: it filters as one without options.
    const std::shared_ptr<const Configuration::Settings> settings =
        config.settings_ ? config.settings_ : Configuration().settings_;
    const ::Configuration &core = *settings->core;
    Result result;
    result.diagnostics = settings->load_diagnostics;
    DiagnosticRecord record(result.diagnostics);
    TextFlush flush(result.text);
    MemoryBytes bytes(input);
    const std::string input_name(name);
    // On the heap: a run holds its input block and token buffers, more than the stack of
    // a caller's thread may have room for.
    auto run = std::make_unique<Run>(core.options, core.names, nullptr, record);
    filter_inline(*run, bytes, input_name.c_str(), flush);
    result.resolved = run->decided_directives;
    result.kept = run->directives_read - run->decided_directives;
    result.errors = core.load_errors + run->errors_met;
    // With -b the lines it left empty are removed all the same.
    const long blank_lines = run->blank_lines_made;
    result.kept_configured = run->kept_configured;
    run.reset();
    if (record.out_of_memory || flush.out_of_memory) throw std::bad_alloc();
    result.lines_removed = line_count(input) - line_count(result.text) + blank_lines;
    return result;
}

}  // namespace vnsift

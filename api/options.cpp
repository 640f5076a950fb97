// The option processor: the option scanner over an argument list, -D and -U filling the
// name tables, the flags set, and the load files run with output off so that their
// #define and #undef lines count.
#include <cstdio>
#include <cstring>

#include "api/configuration.h"
#include "base/char_classes.h"
#include "base/memory.h"
#include "pass/run.h"

constexpr long LINE_NUMBER_LIMIT = 2147483647;

static const char MSG_TOO_MANY_LOAD_FILES[] = "Too many load files (>%d).\n";

/// Bytes the scanner passes over in front of an option's argument: controls, blanks and
/// every byte from 0x80 up.
static int is_skipped_byte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 32 || u >= 128;
}

/// Steps to the next argument when the current one ends at char_pos.
static void step_if_argument_ends(char **argv, OptionScanner &s) {
    if (argv[s.index][s.char_pos] == 0) {
        ++s.index;
        s.char_pos = 1;
    }
}

int OptionScanner::next(int argc, char **argv, const char *letters) {
    if (char_pos == 1) {
        if (index >= argc) return -1;
        const char *word = argv[index];
        if (!word || word[0] != '-' || word[1] == 0) return -1;
        if (word[1] == '-' && word[2] == 0) {
            ++index;
            return -1;
        }
    }
    char *word = argv[index];
    int letter = static_cast<unsigned char>(word[char_pos]);
    const char *entry = letter != ':' ? std::strchr(letters, letter) : nullptr;
    if (!entry) {
        ++char_pos;
        step_if_argument_ends(argv, *this);
        return '?';
    }
    if (entry[1] == ':') {
        char *attached = word + char_pos + 1;
        if (*attached) {
            // "-D\nX" names X: the line break in front of it is passed over, but a text
            // of such bytes alone, or ending in "-", is left as it was.
            char *p = attached;
            while (*p && is_skipped_byte(*p)) ++p;
            arg = (*p == 0 || *p == '-') ? attached : p;
            ++index;
        } else {
            ++index;
            if (index >= argc) {
                char_pos = 1;
                return '?';
            }
            arg = argv[index];
            ++index;
        }
        char_pos = 1;
        return letter;
    }
    ++char_pos;
    step_if_argument_ends(argv, *this);
    arg = nullptr;
    return letter;
}

const char *option_argument_name(char letter) {
    switch (letter) {
    case 'D':
    case 'U': return "a name";
    case 'l': return "a file";
    case 'W':
    case 'e': return "a word";
    default: return "an argument";
    }
}

int is_macro_name_arg(const char *arg) {
    if (!arg || !(char_class(*arg) & CHAR_LETTER)) return 0;
    for (const char *p = arg + 1; *p && *p != '='; ++p)
        if (!(char_class(*p) & (CHAR_LETTER | CHAR_DIGIT))) return 0;
    return 1;
}

ConfigurationBuilder::ConfigurationBuilder(DiagnosticSink &diagnostics, FileOpener &opener)
    : sink(diagnostics), files(opener), config(std::make_unique<Configuration>()) {
    settings = std::make_unique<Run>(config->options, config->names, &config->names, sink);
    settings->output_on = 0;
}

ConfigurationBuilder::~ConfigurationBuilder() = default;

std::unique_ptr<Configuration> ConfigurationBuilder::finish() {
    settings.reset();
    return std::move(config);
}

/// -D name[=value]: the value is "1" when no "=" is given, else exactly as written.
void ConfigurationBuilder::define_option(char *arg) {
    if (!is_macro_name_arg(arg)) return;
    const char *value = "1";
    if (char *equals = std::strchr(arg, '=')) {
        *equals = 0;
        value = equals + 1;
    }
    if (settings->find_macro(arg)) settings->delete_macro(arg);
    if (std::strcmp(arg, "defined") == 0) return;
    settings->install_macro(arg, OBJECT_LIKE, "", value);
}

/// -U name: no longer a macro, and known to be undefined.
void ConfigurationBuilder::undefine_option(const char *arg) {
    if (!is_macro_name_arg(arg)) return;
    if (settings->find_macro(arg)) settings->delete_macro(arg);
    if (!settings->find_undefined(arg)) settings->mark_undefined(arg);
}

/// -W word: "all" and "comment" replace what an earlier -W chose, as they always did
/// (`-W all -W comment` is comment alone), but leave "kept" on, and "kept" adds itself to
/// them, so that `-W all -W kept` and `-W kept -W all` both give both. Any other word turns
/// every class off.
void ConfigurationBuilder::warning_option(const char *word) {
    int &classes = config->options.warning_classes;
    const int kept = classes & WARN_KEPT;
    if (std::strcmp(word, "kept") == 0)
        classes |= WARN_KEPT;
    else if (std::strcmp(word, "comment") == 0 || std::strcmp(word, "comments") == 0)
        classes = kept | WARN_BASIC;
    else if (std::strcmp(word, "all") == 0)
        classes = kept | WARN_BASIC | WARN_READING;
    else
        classes = 0;
}

bool reading_of(const char *word, Reading *reading) {
    static constexpr struct {
        const char *word;
        Reading reading;
    } READINGS[] = {{"auto", Reading::AUTO}, {"cp932", Reading::CP932}, {"bytes", Reading::BYTES}};
    for (const auto &r : READINGS)
        if (word && std::strcmp(word, r.word) == 0) return *reading = r.reading, true;
    return false;
}

/// -e word: how the bytes of a line are read. An unknown word is always shown (a message
/// box even without -E): a reading the user did not get would change the text silently.
void ConfigurationBuilder::reading_option(const char *word) {
    if (reading_of(word, &config->options.reading)) return;
    char text[MESSAGE_SIZE];
    format_message(text, sizeof text, "Unknown reading \"%s\"%.0ld for -e%s (auto, cp932 or bytes)", word, 0, "");
    settings->show_box(text, "Error", Severity::ERROR);
    failed_ = true;
}

void ConfigurationBuilder::set_translation_limits() {
    config->options.line_comments = 1;
    config->options.max_line_number = LINE_NUMBER_LIMIT;
}

// A load file is read by a run of its own, with output off: a fatal error inside (257
// open sections, say) ends that run and only that load file is lost; a section it left
// open ends with it. Each load file counts its lines from 1.
void ConfigurationBuilder::run_load_file(ByteSource &file, const char *name) {
    Run load(config->options, config->names, &config->names, sink);
    load.output_on = 0;
    try {
        load.source_push_file(&file, name);
        load.run_text_pass();
    } catch (const FatalError &) {
    }
}

void ConfigurationBuilder::process_options(int argc, char **argv) {
    Options &options = config->options;
    OptionScanner scanner;
    const char *load_files[MAX_LOAD_FILES];
    int load_count = 0;
    while (scanner.index < argc) {
        int letter = scanner.next(argc, argv, OPTION_LETTERS);
        if (letter == -1) break;
        switch (letter) {
        case 'D': define_option(scanner.arg); break;
        case 'U': undefine_option(scanner.arg); break;
        case 'E': options.errors_suppressed = 0; break;
        case 'W': warning_option(scanner.arg); break;
        case 'e': reading_option(scanner.arg); break;
        case 'C': options.strip_comments = 1; break;
        case 'N': options.decide_constant_conditions = 1; break;
        case 'S': options.settle_condition_parts = 1; break;
        case 'Q': options.log_to_file = 1; break;
        case 'I': options.ignore_directives = 1; break;
        case 'l':
            if (load_count < MAX_LOAD_FILES)
                load_files[load_count++] = scanner.arg;
            else
                std::fprintf(stderr, MSG_TOO_MANY_LOAD_FILES, MAX_LOAD_FILES);
            break;
        case 'f': options.rename_result = 0; break;
        case '$': options.rcs_keywords = 1; break;
        default: break;
        }
    }
    set_translation_limits();
    // Every option is in effect before the first load file, wherever -l stood.
    for (int i = 0; i < load_count; ++i) {
        std::unique_ptr<ByteSource> file = files.open(load_files[i]);
        if (file) run_load_file(*file, load_files[i]);
    }
}

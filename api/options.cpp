// The option processor: the option scanner over an argument list, -D and -U filling the
// name tables, the flags and words set (-e the reading, -A the width of the arithmetic),
// and the load files run with output off so that their #define and #undef lines count.
// What cannot be applied as written is passed over, as the module always has, and noted
// as a problem naming the word (and, in a configuration file, its line), which the tool
// and the library refuse and the module reports.
#include <cstdio>
#include <cstring>
#include <string>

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
    case 'e':
    case 'A': return "a word";
    default: return "an argument";
    }
}

namespace {

/// A word as a message shows it: "" when empty, control bytes as \xHH, so that the
/// message stays on its line.
std::string shown(const char *word) {
    if (!word || !*word) return "\"\"";
    std::string out;
    for (const char *p = word; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

/// The word after the line ends at `p`: up to the next line end.
std::string word_after_line_end(const char *p) {
    while (is_line_end(*p)) ++p;
    const char *end = p;
    while (*end && !is_line_end(*end)) ++end;
    return std::string(p, end);
}

/// True when `text` holds a byte that is more than a blank, a control byte or a byte
/// from 0x80 up: the bytes the cutting of a configuration passes over are no word.
bool holds_word(const char *p, const char *end) {
    for (; p < end; ++p) {
        unsigned char u = static_cast<unsigned char>(*p);
        if (u > 32 && u < 128) return true;
    }
    return false;
}

}  // namespace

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
    if (module_messages) {
        char text[MESSAGE_SIZE];
        format_message(text, sizeof text, "Unknown reading \"%s\"%.0ld for -e%s (auto, cp932 or bytes)", word, 0, "");
        settings->show_box(text, "Error", Severity::ERROR);
    }
}

long ConfigurationBuilder::line_of(int index, const char *at) const {
    if (!config_lines || index < 0) return 0;
    long line = index > 0 ? config_lines[index] : 1;
    const char *from = index > 0 ? config_argv[index] : config_text;
    if (at)
        for (const char *p = from; p < at && *p; ++p) line += *p == '\n';
    return line;
}

void ConfigurationBuilder::note_problem(OptionProblem::Kind kind, int index, const char *at, std::string text) {
    if (index > 0 && index == problem_index) return;
    if (index > 0) problem_index = index;
    problems_.push_back(OptionProblem{kind, config_name ? config_name : "", line_of(index, at), std::move(text)});
}

// `DA` on a line of its own before the first option belongs to no argument: the module
// passes over it, and so the name the user meant is never defined.
void ConfigurationBuilder::check_leading_text(const char *text) {
    for (const char *line = text; *line;) {
        const char *end = line;
        while (*end && !is_line_end(*end)) ++end;
        if (holds_word(line, end)) {
            const char *word = line;
            while (!holds_word(word, word + 1)) ++word;
            const char *word_end = end;
            while (!holds_word(word_end - 1, word_end)) --word_end;
            note_problem(OptionProblem::INPUT, 0, word, "not an option: " + shown(std::string(word, word_end).c_str()));
        }
        line = *end ? end + 1 : end;
    }
}

// In VNSIFT.cfg a line starting without "-" goes on the argument before it: after `-DA`,
// a line `DB` makes -D's argument "A", line end, "DB", which is no name, and A is lost.
bool ConfigurationBuilder::value_runs_on(int index, const char *value) {
    if (!config_lines || !value) return false;
    const char *p = value;
    while (*p && !is_line_end(*p)) ++p;
    if (!*p) return false;
    const std::string word = word_after_line_end(p);
    const char *at = p;
    while (is_line_end(*at)) ++at;
    note_problem(OptionProblem::INPUT, index, at, "not an option: " + shown(word.c_str()));
    return true;
}

void ConfigurationBuilder::unknown_letter(char **argv, int index, int position) {
    const char *word = argv[index];
    const unsigned char letter = static_cast<unsigned char>(word[position]);
    const char *entry = letter != ':' && letter ? std::strchr(OPTION_LETTERS, letter) : nullptr;
    if (entry && entry[1] == ':') {
        note_problem(OptionProblem::INPUT, index, word + position,
                     std::string("-") + static_cast<char>(letter) + " needs " + option_argument_name(static_cast<char>(letter)));
    } else if (config_lines && is_line_end(static_cast<char>(letter))) {
        const char *at = word + position;
        while (is_line_end(*at)) ++at;
        note_problem(OptionProblem::INPUT, index, at, "not an option: " + shown(word_after_line_end(at).c_str()));
    } else if (letter > 32 && letter < 127) {
        const char spelled[] = {'-', static_cast<char>(letter), 0};
        note_problem(OptionProblem::INPUT, index, word + position, std::string("unknown option ") + spelled);
    } else {
        char text[MESSAGE_SIZE];
        std::snprintf(text, sizeof text, "unknown option byte 0x%02x after -", letter);
        note_problem(OptionProblem::INPUT, index, word + position, text);
    }
}

// The module reads no option after a "-" standing alone or after "--": `-DA - -DB` and
// `-DA -- -DB` leave B undefined.
void ConfigurationBuilder::options_stopped(int argc, char **argv, int index) {
    if (index >= argc || !argv[index]) return;
    const char *word = argv[index];
    if (std::strcmp(word, "-") == 0) {
        note_problem(OptionProblem::INPUT, index, word, "not an option: -");
    } else if (std::strcmp(word, "--") == 0) {
        for (int next = index + 1; next < argc; ++next)
            if (argv[next] && *argv[next]) {
                note_problem(OptionProblem::INPUT, next, argv[next], "not read after --: " + shown(argv[next]));
                break;
            }
    } else if (*word) {
        note_problem(OptionProblem::INPUT, index, word, "not an option: " + shown(word));
    }
}

bool arithmetic_of(const char *word, int *bits) {
    static constexpr struct {
        const char *word;
        int bits;
    } WIDTHS[] = {{"32", 32}, {"64", 64}};
    for (const auto &w : WIDTHS)
        if (word && std::strcmp(word, w.word) == 0) return *bits = w.bits, true;
    return false;
}

/// -A word: the width of the conditions' arithmetic. An unknown word is shown as an
/// unknown -e word is: conditions decided at a width the user did not ask for would
/// change the text silently.
void ConfigurationBuilder::arithmetic_option(const char *word) {
    if (arithmetic_of(word, &config->options.arithmetic_bits)) return;
    if (module_messages) {
        char text[MESSAGE_SIZE];
        format_message(text, sizeof text, "Unknown width \"%s\"%.0ld for -A%s (32 or 64)", word, 0, "");
        settings->show_box(text, "Error", Severity::ERROR);
    }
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
    config->load_errors += load.errors_met;
}

void ConfigurationBuilder::process_options(int argc, char **argv) {
    Options &options = config->options;
    OptionScanner scanner;
    const char *load_files[MAX_LOAD_FILES];
    int load_index[MAX_LOAD_FILES];
    int load_count = 0;
    problem_index = -1;
    // A name the module cannot take is passed over (as the module always has) and noted.
    const auto check_name = [&](char letter, int index, const char *arg) {
        if (!arg || !*arg || value_runs_on(index, arg)) return;
        if (!is_macro_name_arg(arg) || (letter == 'U' && std::strchr(arg, '=')))
            note_problem(OptionProblem::INPUT, index, arg, std::string("-") + letter + ": not a name: " + shown(arg));
    };
    while (scanner.index < argc) {
        const int word = scanner.index;
        const int position = scanner.char_pos;
        int letter = scanner.next(argc, argv, OPTION_LETTERS);
        if (letter == -1) {
            options_stopped(argc, argv, word);
            break;
        }
        // The argument of a letter that takes one is the word before the scanner's index.
        // An empty one is none: `-D` at the end of VNSIFT.cfg takes the empty word there.
        const int arg_index = scanner.index - 1;
        const char *entry = letter != '?' ? std::strchr(OPTION_LETTERS, letter) : nullptr;
        if (entry && entry[1] == ':' && (!scanner.arg || !*scanner.arg))
            note_problem(letter == 'e' ? OptionProblem::READING : OptionProblem::INPUT, word, nullptr,
                         std::string("-") + static_cast<char>(letter) + " needs " +
                             option_argument_name(static_cast<char>(letter)));
        switch (letter) {
        case '?': unknown_letter(argv, word, position); break;
        case 'D':
            check_name('D', arg_index, scanner.arg);
            define_option(scanner.arg);
            break;
        case 'U':
            check_name('U', arg_index, scanner.arg);
            undefine_option(scanner.arg);
            break;
        case 'E': options.errors_suppressed = 0; break;
        case 'W':
            value_runs_on(arg_index, scanner.arg);
            warning_option(scanner.arg);
            break;
        case 'e': {
            Reading named;
            if (scanner.arg && *scanner.arg && !value_runs_on(arg_index, scanner.arg) && !reading_of(scanner.arg, &named))
                note_problem(OptionProblem::READING, arg_index, scanner.arg,
                             "-e: unknown reading " + shown(scanner.arg) + " (auto, cp932 or bytes)");
            reading_option(scanner.arg);
            break;
        }
        case 'A': {
            int bits;
            if (scanner.arg && *scanner.arg && !value_runs_on(arg_index, scanner.arg) && !arithmetic_of(scanner.arg, &bits))
                note_problem(OptionProblem::READING, arg_index, scanner.arg,
                             "-A: unknown width " + shown(scanner.arg) + " (32 or 64)");
            arithmetic_option(scanner.arg);
            break;
        }
        case 'C': options.strip_comments = 1; break;
        case 'b': options.keep_line_numbers = 1; break;
        case 'N': options.decide_constant_conditions = 1; break;
        case 'S': options.settle_condition_parts = 1; break;
        case 'Q': options.log_to_file = 1; break;
        case 'I': options.ignore_directives = 1; break;
        case 'l':
            value_runs_on(arg_index, scanner.arg);
            if (load_count < MAX_LOAD_FILES) {
                load_index[load_count] = arg_index;
                load_files[load_count++] = scanner.arg;
            } else {
                if (module_messages) std::fprintf(stderr, MSG_TOO_MANY_LOAD_FILES, MAX_LOAD_FILES);
                char text[MESSAGE_SIZE];
                std::snprintf(text, sizeof text, "more than %d load files", MAX_LOAD_FILES);
                note_problem(OptionProblem::LIMIT, arg_index, scanner.arg, text);
            }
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
        if (file)
            run_load_file(*file, load_files[i]);
        else if (*load_files[i])
            note_problem(OptionProblem::INPUT, load_index[i], load_files[i],
                         "-l " + shown(load_files[i]) + ": cannot read: " + files.why_not());
    }
}

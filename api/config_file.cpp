// Reading the configuration file: the whole text is read, cut into arguments at every "-"
// that stands at the start of the text or after a blank, a line end or a control byte
// (outside comments and quotes), each argument is cleaned of blanks and quotes, and the
// option processor applies them all in one piece.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/configuration.h"
#include "pass/run.h"

static const char MSG_CONFIG_TOO_LONG[] = "Configuration file too long (>%d bytes); the rest is ignored.\n";

namespace {
/// The text being applied and its argument list, freed however the applying ends.
struct ConfigReading {
    char *text = nullptr;   // the whole configuration text, NUL-terminated
    char **argv = nullptr;  // its arguments, argv[0] null
    long *lines = nullptr;  // the line each argument starts in
    ConfigReading() = default;
    ConfigReading(const ConfigReading &) = delete;
    ConfigReading &operator=(const ConfigReading &) = delete;
    ~ConfigReading() {
        std::free(lines);
        std::free(argv);
        std::free(text);
    }
};
}  // namespace

/// While a configuration file is applied, the builder knows its name and where each of
/// its arguments stands; afterwards, however the applying ends, it knows none.
struct ConfigTextScope {
    ConfigurationBuilder &builder;
    ConfigTextScope(ConfigurationBuilder &b, const char *name, const ConfigReading &reading) : builder(b) {
        builder.config_name = name;
        builder.config_lines = reading.lines;
        builder.config_argv = reading.argv;
        builder.config_text = reading.text;
    }
    ConfigTextScope(const ConfigTextScope &) = delete;
    ConfigTextScope &operator=(const ConfigTextScope &) = delete;
    ~ConfigTextScope() {
        builder.config_name = nullptr;
        builder.config_lines = nullptr;
        builder.config_argv = nullptr;
        builder.config_text = nullptr;
    }
};

/// Bytes passed over when the text in front of an argument is cut off: controls, blanks
/// and every byte from 0x80 up.
static int is_trimmed_byte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 32 || u >= 128;
}

/// Ends the text in front of `at`: the NUL goes right after its last byte that is not
/// passed over. An argument only starts after such a byte, so the "-" itself is never
/// overwritten.
static void end_text_before(char *text, char *at) {
    char *p = at;
    while (p > text && is_trimmed_byte(p[-1])) --p;
    *p = 0;
}

int config_argument_capacity(const char *text) {
    int starts = 1;  // the final NUL
    for (const char *p = text; *p; ++p)
        if (*p == '-') ++starts;
    return starts + 2;
}

/// Where an argument's quoted stretch stands, as clean_config_argument will read it: the
/// byte right after an opening quote is content whatever it is, so `"#"` quotes a "#".
/// For cutting, a stretch also ends at its line end, so that an unclosed quote cannot
/// swallow the options on the following lines.
enum QuoteState { QUOTE_NONE, QUOTE_FIRST, QUOTE_OPEN };

/// Pass 1: "-" outside comments and quoted stretches starts an argument when it stands at
/// the start of the text or right after a byte that is passed over (a blank, a line end, a
/// control byte, a byte from 0x80 up); a comment ends at a line end, so a "-" after one
/// qualifies too. A "-" inside an argument's text is part of it: `-DX=-1` gives X the value
/// -1 and `-DX=a-b` the value a-b, rather than cutting the value short and losing the
/// options after it. "#" starts a comment that runs to the line end; comment text is
/// blanked so it never reaches an argument: `-DX=1 # debug build` defines X as 1.
int cut_config_arguments(char *text, char **argv, int capacity, long *lines) {
    int argc = 1;
    argv[0] = nullptr;
    if (lines) lines[0] = 1;
    int in_comment = 0;
    int in_argument = 0;
    QuoteState quote = QUOTE_NONE;
    // Counted as the scan passes each byte, before the cutting writes a NUL behind it.
    long line = 1;
    for (char *p = text;; ++p) {
        char c = *p;
        int starts_argument = c == '-' && !in_comment && quote == QUOTE_NONE &&
                              (p == text || is_trimmed_byte(p[-1]));
        if (starts_argument || c == 0) {
            if (p != text) end_text_before(text, p);
            if (argc >= capacity - 1) break;
            if (lines) lines[argc] = line;
            argv[argc++] = p;
            if (c == 0) break;
            in_argument = 1;
            continue;
        }
        if (c == '\n') ++line;
        if (in_comment) {
            if (c == '\r' || c == '\n')
                in_comment = 0;
            else
                *p = ' ';
            continue;
        }
        if (quote != QUOTE_NONE) {
            if (c == '\r' || c == '\n')
                quote = QUOTE_NONE;
            else if (quote == QUOTE_FIRST)
                quote = QUOTE_OPEN;
            else if (c == '"')
                quote = QUOTE_NONE;
        } else if (c == '#') {
            in_comment = 1;
            *p = ' ';
        } else if (c == '"' && in_argument) {
            quote = QUOTE_FIRST;
        }
    }
    argv[argc] = nullptr;
    for (int i = 1; i < argc; ++i) clean_config_argument(argv[i]);
    return argc;
}

void clean_config_argument(char *arg) {
    char *in = arg;
    char *out = arg;
    while (*in) {
        if (*in == ' ' || *in == '\t') {
            while (*in == ' ' || *in == '\t') ++in;
            continue;
        }
        if (*in == '"') {
            ++in;
            if (*in == 0) break;
            // The byte after the opening quote always belongs to the content.
            *out++ = *in++;
            while (*in && *in != '"') *out++ = *in++;
            if (*in == '"') ++in;
            continue;
        }
        *out++ = *in++;
    }
    *out = 0;
}

/// Reads the whole file into reading.text; returns its length. A text past the limit is
/// cut after its last line end within the limit, so that no option is split; *too_long
/// tells.
static int read_config_text(ByteSource &file, ConfigReading &reading, LexRun &run, bool *too_long) {
    int size = 0;
    int room = CONFIG_READ_SIZE;
    reading.text = static_cast<char *>(run.checked_alloc(room + 1));
    for (;;) {
        if (size == CONFIG_TEXT_LIMIT) {
            char probe;
            if (file.read(&probe, 1) > 0) {
                *too_long = true;
                while (size > 0 && reading.text[size - 1] != '\n') --size;
            }
            break;
        }
        if (size == room) {
            room = room <= CONFIG_TEXT_LIMIT / 2 ? room * 2 : CONFIG_TEXT_LIMIT;
            reading.text = static_cast<char *>(run.checked_realloc(reading.text, room + 1));
        }
        int want = room - size < CONFIG_READ_SIZE ? room - size : CONFIG_READ_SIZE;
        int got = file.read(reading.text + size, want);
        if (got <= 0) break;
        size += got;
    }
    reading.text[size] = 0;
    return size;
}

void ConfigurationBuilder::apply_config_file(ByteSource &file, const char *name) {
    ConfigReading reading;
    // A fatal error while the options are applied (memory exhausted) abandons the rest of
    // the configuration; the host's thread goes on with what was applied.
    try {
        bool too_long = false;
        int size = read_config_text(file, reading, *settings, &too_long);
        int capacity = config_argument_capacity(reading.text);
        reading.argv = static_cast<char **>(settings->checked_alloc(capacity * static_cast<int>(sizeof(char *))));
        reading.lines = static_cast<long *>(settings->checked_alloc(capacity * static_cast<int>(sizeof(long))));
        int argc = 0;
        reading.argv[0] = nullptr;
        if (size > 0) argc = cut_config_arguments(reading.text, reading.argv, capacity, reading.lines);
        ConfigTextScope scope(*this, name, reading);
        if (too_long) {
            if (module_messages) std::fprintf(stderr, MSG_CONFIG_TOO_LONG, CONFIG_TEXT_LIMIT);
            char text[MESSAGE_SIZE];
            std::snprintf(text, sizeof text, "too long (more than %d bytes); the rest is not read", CONFIG_TEXT_LIMIT);
            note_problem(OptionProblem::LIMIT, -1, nullptr, text);
        }
        // The words in front of the first "-" belong to no argument.
        if (argc > 1 && reading.argv[1] != reading.text) check_leading_text(reading.text);
        process_options(argc, reading.argv);
    } catch (const FatalError &) {
        set_translation_limits();
    }
}

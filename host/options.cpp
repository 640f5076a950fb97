// The Options and translation limits, the option scanner over the configuration's
// arguments, and the option processor: -D and -U fill the name tables, the flags are set,
// and the load files are run with output off so their #define and #undef lines count.
#include "host/options.h"

#include <cstdio>
#include <cstring>

#include "directives/dispatcher.h"
#include "directives/macro_definition.h"
#include "directives/macro_expansion.h"
#include "directives/name_tables.h"
#include "expr/evaluator.h"
#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/sources.h"
#include "platform/platform.h"
#include "text/char_classes.h"
#include "text/text_pass.h"
#include "text/tokenizer.h"

// ---- Options (load-time values in reset_options) ---------------------------------------
int errors_suppressed = 1;           // diag_error shows nothing while set
int log_to_file = 0;                 // diagnostics go to the log file
int decide_constant_conditions = 0;  // conditions of constants alone are decided
int rcs_keywords = 0;                // "$Keyword" is written "%Keyword"
int strip_comments = 0;              // comments are not copied
int ignore_directives = 0;           // "#" and "/" are ordinary characters
int rename_result = 1;               // the result gets a new name and a marked title
int output_on = 1;                   // the text pass writes; 0 while a load file runs
int config_loaded = 0;               // the configuration has been applied
int warning_classes = 0;             // enabled warning classes

// ---- TranslationLimits ------------------------------------------------------------------
int line_comments = 0;               // "//" starts a comment
long max_line_number = 0;            // largest line number before the warning

// ---- option scanner ---------------------------------------------------------------------
int option_index = 1;                // argument being scanned
int option_char_pos = 1;             // next option letter within it
char *option_arg = nullptr;          // argument of the option just returned

constexpr long LINE_NUMBER_LIMIT = 2147483647;

static const char MSG_TOO_MANY_LOAD_FILES[] = "Too many load files (>%d).\n";

/// Bytes the scanner passes over in front of an option's argument: controls, blanks and
/// every byte from 0x80 up.
static int is_skipped_byte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 32 || u >= 128;
}

/// Steps to the next argument when the current one ends at option_char_pos.
static void step_if_argument_ends(char **argv) {
    if (argv[option_index][option_char_pos] == 0) {
        ++option_index;
        option_char_pos = 1;
    }
}

int next_option(int argc, char **argv, const char *letters) {
    if (option_char_pos == 1) {
        if (option_index >= argc) return -1;
        const char *arg = argv[option_index];
        if (!arg || arg[0] != '-' || arg[1] == 0) return -1;
        if (arg[1] == '-' && arg[2] == 0) {
            ++option_index;
            return -1;
        }
    }
    char *arg = argv[option_index];
    int letter = static_cast<unsigned char>(arg[option_char_pos]);
    const char *entry = letter != ':' ? std::strchr(letters, letter) : nullptr;
    if (!entry) {
        ++option_char_pos;
        step_if_argument_ends(argv);
        return '?';
    }
    if (entry[1] == ':') {
        char *attached = arg + option_char_pos + 1;
        if (*attached) {
            // "-D\nX" names X: the line break in front of it is passed over, but a text
            // of such bytes alone, or ending in "-", is left as it was.
            char *p = attached;
            while (*p && is_skipped_byte(*p)) ++p;
            option_arg = (*p == 0 || *p == '-') ? attached : p;
            ++option_index;
        } else {
            ++option_index;
            if (option_index >= argc) {
                option_char_pos = 1;
                return '?';
            }
            option_arg = argv[option_index];
            ++option_index;
        }
        option_char_pos = 1;
        return letter;
    }
    ++option_char_pos;
    step_if_argument_ends(argv);
    option_arg = nullptr;
    return letter;
}

int is_macro_name_arg(const char *arg) {
    if (!arg || !(char_class(*arg) & CHAR_LETTER)) return 0;
    for (const char *p = arg + 1; *p && *p != '='; ++p)
        if (!(char_class(*p) & (CHAR_LETTER | CHAR_DIGIT))) return 0;
    return 1;
}

/// -D name[=value]: the value is "1" when no "=" is given, else exactly as written.
static void define_option(char *arg) {
    if (!is_macro_name_arg(arg)) return;
    const char *value = "1";
    if (char *equals = std::strchr(arg, '=')) {
        *equals = 0;
        value = equals + 1;
    }
    if (find_macro(arg)) delete_macro(arg);
    if (std::strcmp(arg, "defined") == 0) return;
    install_macro(arg, OBJECT_LIKE, "", value);
}

/// -U name: no longer a macro, and known to be undefined.
static void undefine_option(const char *arg) {
    if (!is_macro_name_arg(arg)) return;
    if (find_macro(arg)) delete_macro(arg);
    if (!find_undefined(arg)) mark_undefined(arg);
}

/// -W word: a later -W replaces an earlier one; an unknown word turns every class off.
static void warning_option(const char *word) {
    warning_classes = 0;
    if (std::strcmp(word, "comment") == 0 || std::strcmp(word, "comments") == 0)
        warning_classes = WARN_BASIC;
    else if (std::strcmp(word, "all") == 0)
        warning_classes = 9;
}

// ---- load files -------------------------------------------------------------------------
/// What a load file's run must bring back when a fatal error abandons it.
struct LoadFileRun {
    plat::File file;                 // the load file's handle, closed when it is abandoned
    InputSource *source_below;       // the stack top before the load file was pushed
    ConditionalFrame *cond_level;    // the conditional-stack top before it was pushed
    int group_active;                // group_active before it was pushed
    int read_status;                 // read_status before it was run
};
static LoadFileRun load_run;          // the load file being run

/// Abandons a load file whose run a fatal error ended: its sources are popped (closing
/// it), the half-read directive and expansion are dropped, sections it left open are
/// closed, and the run goes on with the next load file.
static void abandon_load_file() {
    int pushed = source_top != load_run.source_below;
    while (source_top && source_top != load_run.source_below) source_pop();
    if (!pushed && load_run.file) plat::close_file(load_run.file);
    reset_text_pass();
    reset_macro_expansion();
    reset_evaluator();
    parsing_definition = 0;
    macro_call_line = 0;
    if (cond_top > load_run.cond_level) cond_top = load_run.cond_level;
    group_active = load_run.group_active;
    read_status = load_run.read_status;
}

/// Runs one load file with output off; a fatal error inside lands here, on the host's
/// thread, and only that load file is lost.
static void run_load_file(plat::File file, const char *name) {
    load_run = LoadFileRun{file, source_top, cond_top, group_active, read_status};
    output_on = 0;
    try {
        source_push_file(file, name);
        // Each load file counts its own lines: messages about the second one name its
        // lines, not the ones after the first file's.
        current_line = 0;
        run_text_pass();
        // The end of the load file cut back what it left open: the group that was being
        // read before it is read again.
        if (cond_top == load_run.cond_level) group_active = load_run.group_active;
        // The load file is closed by its pop: output is off, so it is not the host's file.
        while (source_top && source_top != load_run.source_below) source_pop();
    } catch (const FatalError &) {
        abandon_load_file();
    }
    output_on = 1;
}

void set_translation_limits() {
    line_comments = 1;
    max_line_number = LINE_NUMBER_LIMIT;
}

void process_options(int argc, char **argv) {
    const char *load_files[MAX_LOAD_FILES];
    int load_count = 0;
    while (option_index < argc) {
        int letter = next_option(argc, argv, OPTION_LETTERS);
        if (letter == -1) break;
        switch (letter) {
        case 'D': define_option(option_arg); break;
        case 'U': undefine_option(option_arg); break;
        case 'E': errors_suppressed = 0; break;
        case 'W': warning_option(option_arg); break;
        case 'C': strip_comments = 1; break;
        case 'N': decide_constant_conditions = 1; break;
        case 'Q': log_to_file = 1; break;
        case 'I': ignore_directives = 1; break;
        case 'l':
            if (load_count < MAX_LOAD_FILES)
                load_files[load_count++] = option_arg;
            else
                std::fprintf(stderr, MSG_TOO_MANY_LOAD_FILES, MAX_LOAD_FILES);
            break;
        case 'f': rename_result = 0; break;
        case '$': rcs_keywords = 1; break;
        default: break;
        }
    }
    set_translation_limits();
    // Every option is in effect before the first load file, wherever -l stood.
    for (int i = 0; i < load_count; ++i) {
        plat::File file = plat::open_for_reading(load_files[i]);
        if (file) run_load_file(file, load_files[i]);
    }
    current_line = 0;
}

void reset_options() {
    errors_suppressed = 1;
    log_to_file = 0;
    decide_constant_conditions = 0;
    rcs_keywords = 0;
    strip_comments = 0;
    ignore_directives = 0;
    rename_result = 1;
    output_on = 1;
    config_loaded = 0;
    warning_classes = 0;
    line_comments = 0;
    max_line_number = 0;
    option_index = 1;
    option_char_pos = 1;
    option_arg = nullptr;
    load_run = LoadFileRun{};
}

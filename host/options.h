// Options and translation limits, the option scanner, and the reading of the
// configuration text: cut into arguments, cleaned, applied, load files run.
#pragma once

// ---- Options: load-time values in reset_options ------------------------------------
extern int errors_suppressed;           ///< 1; -E sets 0
extern int log_to_file;                 ///< 0; -Q sets 1
extern int decide_constant_conditions;  ///< 0; -N sets 1
extern int rcs_keywords;                ///< 0; -$ sets 1
extern int strip_comments;              ///< 0; -C sets 1
extern int ignore_directives;           ///< 0; -I sets 1
extern int rename_result;               ///< 1; -f sets 0
extern int output_on;                   ///< 1; 0 while a load file is run
extern int config_loaded;               ///< 0; 1 after each configuration chunk
extern int warning_classes;             ///< 0; -W

// ---- TranslationLimits: zero until option processing has run once -------------------
extern int line_comments;               ///< 1: "//" starts a comment
extern long max_line_number;            ///< 2147483647

// ---- option scanner -----------------------------------------------------------------
extern int option_index;                ///< 1
extern int option_char_pos;             ///< 1
extern char *option_arg;                ///< null

constexpr const char *OPTION_LETTERS = "D:EW:CNQU:Il:f$";
constexpr int MAX_LOAD_FILES = 100;
/// Most bytes of configuration text applied; the file is read whole up to this size.
constexpr int CONFIG_TEXT_LIMIT = 4 * 1024 * 1024;
/// Bytes asked for by each read of the configuration file.
constexpr int CONFIG_READ_SIZE = 65536;

void process_options(int argc, char **argv);
/// Gives the translation limits their values (done at the end of every option run).
void set_translation_limits();
int next_option(int argc, char **argv, const char *letters);
int is_macro_name_arg(const char *arg);

/// Entries of argv that cut_config_arguments may need for `text`: argv[0], one per
/// possible argument start (each "-" and the final NUL) and a closing null.
int config_argument_capacity(const char *text);
/// Cuts a NUL-terminated configuration text into arguments in place and cleans each;
/// argv[0] is null, argv[argc] is null; returns argc. Comment text is blanked out.
/// At most `capacity` - 2 arguments are recorded; the scan stops before one more.
int cut_config_arguments(char *text, char **argv, int capacity);
/// Removes runs of blanks and resolves quotes in one argument, in place.
void clean_config_argument(char *arg);
/// Reads a whole configuration file (up to CONFIG_TEXT_LIMIT bytes) and applies it in one
/// piece; an empty file runs the option processing once with no arguments. A null file
/// (none could be opened) changes nothing.
void apply_config_file(void *file);

void reset_options();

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
constexpr int CONFIG_CHUNK_SIZE = 65536;
constexpr int MAX_CONFIG_ARGUMENTS = 1022;

void process_options(int argc, char **argv);
int next_option(int argc, char **argv, const char *letters);
int is_macro_name_arg(const char *arg);

/// Cuts a NUL-terminated configuration chunk into arguments in place (argv[0] is null)
/// and cleans each; returns argc. argv needs room for MAX_CONFIG_ARGUMENTS + 1 entries.
int cut_config_arguments(char *chunk, char **argv);
/// Removes runs of blanks and resolves quotes in one argument, in place.
void clean_config_argument(char *arg);
/// Reads a whole configuration file chunk by chunk and applies each chunk; runs the
/// option processing once with no arguments when no chunk was processed.
void apply_config_file(void *file);

void reset_options();

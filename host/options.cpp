// STUB: replaced by option processing.
#include "host/options.h"
int errors_suppressed = 1, log_to_file, decide_constant_conditions, rcs_keywords,
    strip_comments, ignore_directives, rename_result = 1, output_on = 1, config_loaded,
    warning_classes;
int line_comments;
long max_line_number;
int option_index = 1, option_char_pos = 1;
char *option_arg;
void process_options(int, char **) {}
int next_option(int, char **, const char *) { return -1; }
int is_macro_name_arg(const char *) { return 0; }
int cut_config_arguments(char *, char **) { return 0; }
void clean_config_argument(char *) {}
void apply_config_file(void *) {}
void reset_options() {}

// STUB: replaced by the lexical layer.
#include "text/physical_lines.h"
// Consumes no input: fetching a line or passing a comment returns null, which callers take as
// input ended.
int last_line_crlf;
char *fetch_line(int) { return nullptr; }
void check_end_of_input(int) {}
void open_next_raw_line() {}
char *pass_comment(char *) { return nullptr; }
char *skip_kept_comment(char *, TextBlock **, int *) { return nullptr; }
void reset_physical_lines() {}

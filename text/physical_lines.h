// Physical lines, comments and the end of the input: lines are read into the source's
// text blocks with their end markers, comments are followed across lines, and the end
// of the input reports what it left open.
#pragma once

struct TextBlock;

extern int last_line_crlf;  ///< 1 when the last line that had a line end ended in CR LF

/// Reads the next physical line into the current block; null at the end of the input.
char *fetch_line(int inside_comment);
void check_end_of_input(int inside_comment);
void open_next_raw_line();
/// Copies or skips a "/*" comment from `position` (after the opening "/*"); returns the
/// position after "*/", or null when the input ends first.
char *pass_comment(char *position);
/// Skips a comment inside the kept lines of a directive; see the text pass.
char *skip_kept_comment(char *position, TextBlock **block, int *continued);

void reset_physical_lines();

// Physical lines, comments and the end of the input: lines are read into the source's
// text blocks with their end markers, comments are followed across lines, and the end
// of the input reports what it left open.
#pragma once

struct TextBlock;
struct RunStops;

/// Most bytes of one physical line, its LF included.
constexpr int MAX_PHYSICAL_LINE = 65535;

extern int last_line_crlf;   ///< 1 when the last line that had a line end ended in CR LF
extern int input_exhausted;  ///< 1 once fetch_line found no more input, until a line is read

/// Reads the next physical line into the current block; null at the end of the input.
char *fetch_line(int inside_comment);
/// Takes, in one piece, the whole lines that follow in what was read from the file when
/// none of them holds a byte of `stops` (`action` as a table; the LF not among them),
/// and counts them as fetch_line would. Returns their bytes, from *start; 0 when the
/// next line must be fetched by itself.
int take_plain_lines_of_file(const unsigned char *action, const RunStops &stops, const char **start);
/// The same for the lines that follow inside a "/*" comment: whole lines without "*/" and
/// without anything else the comment's copy looks at.
int take_comment_lines_of_file(int keywords, const char **start);
void check_end_of_input(int inside_comment);
void open_next_raw_line();
/// Copies or skips a "/*" comment from `position` (after the opening "/*"); returns the
/// position after "*/", or null when the input ends first.
char *pass_comment(char *position);
/// Skips a comment inside the kept lines of a directive, from `position` in *block; on
/// return *block holds the comment's end. Null when the comment runs into the end of the
/// input. When it goes on beyond the directive's last line, *continued is set and the
/// following lines are read into the first block, where the text pass then goes on.
char *skip_kept_comment(char *position, TextBlock **block, int *continued);
/// 1 for the block of a directive line that was never read: the input ended before it.
int kept_block_unread(const TextBlock *block);

void reset_physical_lines();

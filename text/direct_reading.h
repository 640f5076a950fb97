// Direct reading: ordinary text taken straight from what was read of the file, whole
// stretches of lines at a time, with the directives that need no collecting settled on
// the spot. It stands in for the line-by-line reading wherever that would only copy,
// and gives way to it, at a line start, wherever that would do more.
#pragma once

struct InputSource;

/// 1: the text pass reads directly wherever it can. A test seam rather than run state
/// (the reset leaves it alone): 0 makes every line go through the line-by-line reading,
/// the reference the direct reading is compared with.
extern int direct_reading_enabled;

/// 1 when the text pass, at a line start of `file_source` in ordinary text, may read
/// directly: no option changes the text it copies (-C, -$, -I), no test watches the
/// collection, the line counter is far from its limits, and what was read holds a
/// line end within the longest physical line.
int direct_reading_usable(const InputSource *file_source);

/// Reads ordinary text, comments, literals and directives on one line straight from the
/// unread input, from a line start, writing what the line-by-line reading would write
/// and dispatching what it would dispatch. Stops at the start of the first line that
/// needs the line-by-line reading (a directive over several lines, a literal or comment
/// with a message to give or that leaves the line unfinished, a NUL byte, the end of
/// what was read), leaving the input there and the line count, last_line_crlf and the
/// sections as that reading would have left them after the lines before it.
void read_directly();

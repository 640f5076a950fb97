// The main text pass: copies the current file source to the output byte for byte and
// collects each directive, normalized, for the dispatcher, keeping its physical lines
// aside so the verdict can drop them, copy them, rewrite "elif" or put "#else" instead.
#pragma once

constexpr int DIRECTIVE_BUFFER_SIZE = 65536;
/// Most bytes of normalized directive text; a LF and a NUL follow.
constexpr int DIRECTIVE_TEXT_MAX = DIRECTIVE_BUFFER_SIZE - 2;

extern char *directive_buffer;    ///< heap block for one directive, live during a pass
extern int collecting_directive;  ///< 1 from the introducing '#' until the verdict is done
extern int comment_continued;     ///< the -C copy of a directive ran into a comment past its lines

/// Called with the normalized text of each directive (after the '#', ending in LF and
/// NUL) just before it is dispatched; null unless a test watches the collection. A test
/// seam rather than run state: the reset leaves it alone.
extern void (*directive_collected_hook)(const char *text);

/// Directives of the run whose verdict was anything but KEEP: dropped, rewritten to
/// "#if", or replaced by "#else". A run that decided nothing gives its input back.
extern long decided_directives;

void run_text_pass();

/// The directive being collected goes on in another physical line: what collecting noted
/// about the last one (the CR that became a blank, where a "//" skip stopped) is let go,
/// as that line's block is read into again.
void forget_directive_line_marks();

/// Frees the directive buffer left behind by a pass a fatal error ended.
void reset_text_pass();

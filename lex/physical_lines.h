// Physical lines, comments and the end of the input: lines are read into the source's
// text blocks with their end markers, comments are followed across lines, and the end
// of the input reports what it left open.
#pragma once

struct TextBlock;
struct RunStops;

/// Most bytes of one physical line, its LF included.
constexpr int MAX_PHYSICAL_LINE = 65535;

constexpr int DIRECTIVE_BUFFER_SIZE = 65536;
/// Most bytes of normalized directive text; a LF and a NUL follow.
constexpr int DIRECTIVE_TEXT_MAX = DIRECTIVE_BUFFER_SIZE - 2;




// Line splices: a backslash right before a line end (or before a CR and the LF) joins the
// next physical line on. Every reader that follows a splice asks here, so the rule is
// written once: `#define A 1 \` + newline + `+ 2` is one line, and so is `\` CR LF.
#pragma once

#include "lex/cp932.h"

/// The bytes of a splice that starts at `p` (its backslash): 2 for "\\\n", 3 for "\\\r\n",
/// 0 when none starts there.
inline int splice_length(const char *p) {
    if (p[0] != '\\') return 0;
    if (p[1] == '\n') return 2;
    return p[1] == '\r' && p[2] == '\n' ? 3 : 0;
}

/// 1 when the physical line from `line` to its LF at `lf` ends in a splice; read as CP932,
/// a backslash that is the second byte of a character is none (`// 機能` ends in 0x5C).
inline int line_ends_in_splice(const char *lf, const char *line, int cp932 = 0) {
    const char *backslash = nullptr;
    if (lf - line >= 1 && splice_length(lf - 1) == 2) backslash = lf - 1;
    else if (lf - line >= 2 && splice_length(lf - 2) == 3) backslash = lf - 2;
    if (!backslash) return 0;
    return !(cp932 && cp932_second_byte(line, backslash));
}

// Line splices: a backslash right before a line end (or before a CR and the LF) joins the
// next physical line on. Every reader that follows a splice asks here, so the rule is
// written once: `#define A 1 \` + newline + `+ 2` is one line, and so is `\` CR LF.
#pragma once

/// The bytes of a splice that starts at `p` (its backslash): 2 for "\\\n", 3 for "\\\r\n",
/// 0 when none starts there.
inline int splice_length(const char *p) {
    if (p[0] != '\\') return 0;
    if (p[1] == '\n') return 2;
    return p[1] == '\r' && p[2] == '\n' ? 3 : 0;
}

/// 1 when the physical line from `line` to its LF at `lf` ends in a splice.
inline int line_ends_in_splice(const char *lf, const char *line) {
    if (lf - line >= 1 && splice_length(lf - 1) == 2) return 1;
    return lf - line >= 2 && splice_length(lf - 2) == 3;
}

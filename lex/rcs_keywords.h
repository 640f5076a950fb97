// Revision-control keywords: with -$ a "$" before one of them is written as "%" so the
// filtered text carries no marker a version-control system would expand.
#pragma once

struct RcsKeyword {
    const char *text;
    int length;
    const RcsKeyword *alternative;  ///< another keyword with the same first letter
};

extern const RcsKeyword RCS_KEYWORDS[8];


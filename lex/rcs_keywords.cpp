// Revision-control keywords: with -$ a "$" before one of them is written as "%", so the
// filtered text holds no marker that a version-control system would expand on commit.

#include "lex/lex_run.h"

// Reached only through the alternative link of the primary entry with the same first letter.
static const RcsKeyword LOCKER = {"Locker", 6, nullptr};
static const RcsKeyword REVISION = {"Revision", 8, nullptr};
static const RcsKeyword SOURCE = {"Source", 6, nullptr};

// The primary entries, searched in this order by first letter.
const RcsKeyword RCS_KEYWORDS[8] = {
    {"Author", 6, nullptr},
    {"Date", 4, nullptr},
    {"Header", 6, nullptr},
    {"Id", 2, nullptr},
    {"Name", 4, nullptr},
    {"Log", 3, &LOCKER},
    {"RCSfile", 7, &REVISION},
    {"State", 5, &SOURCE},
};

/// Longest keyword, for the text written in place of "$" and the keyword.
constexpr int RCS_KEYWORD_MAX = 8;

const RcsKeyword *LexRun::primary_keyword(char first) {
    for (const RcsKeyword &keyword : RCS_KEYWORDS)
        if (keyword.text[0] == first) return &keyword;
    return nullptr;
}

/// An alternative fits when it is long enough and agrees with every byte read so far, the
/// differing one included: after "$Lo", a "c" leaves "Log" for "Locker".
const RcsKeyword *LexRun::fitting_alternative(const RcsKeyword *keyword, const char *read, int count) {
    for (const RcsKeyword *alt = keyword->alternative; alt; alt = alt->alternative) {
        if (alt->length < count) continue;
        int i = 1;
        while (i < count && alt->text[i] == read[i]) ++i;
        if (i == count) return alt;
    }
    return nullptr;
}

// What follows a keyword is not examined: "$Id$" becomes "%Id$", "$Identifier" "%Identifier".
char *LexRun::guard_rcs_keyword(char *position) {
    char text[RCS_KEYWORD_MAX + 2];  // "$" or "%", the letters, a NUL
    int length = 1;
    text[0] = '$';
    char *p = position;
    const RcsKeyword *keyword = opt.rcs_keywords ? primary_keyword(*p) : nullptr;
    if (keyword) {
        const char *read = p;  // the bytes matched so far, the first letter at read[0]
        int matched = 1;
        text[length++] = *p++;
        while (matched < keyword->length) {
            if (*p != keyword->text[matched]) {
                const RcsKeyword *alt = fitting_alternative(keyword, read, matched + 1);
                if (!alt) break;
                keyword = alt;
            }
            text[length++] = *p++;
            ++matched;
        }
        if (matched == keyword->length) text[0] = '%';
    }
    text[length] = 0;
    if (!collecting_directive && group_active == 1 && output_on == 1) out.put_string(text);
    return p;
}

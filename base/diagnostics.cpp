// The formatting of a message: a format and its three values into a fixed buffer.
#include "base/diagnostics.h"

#include <cstdio>

/// A format gets "" where the caller passed no text: printf of a null string is undefined.
static const char *text_or_empty(const char *s) { return s ? s : ""; }

void format_message(char *dst, int size, const char *fmt, const char *str1, long num,
                    const char *str2) {
    if (size <= 0) return;
    // snprintf cuts a message that does not fit and always terminates it.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    int n = std::snprintf(dst, static_cast<size_t>(size), fmt, text_or_empty(str1), num, text_or_empty(str2));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (n < 0) dst[0] = 0;
}

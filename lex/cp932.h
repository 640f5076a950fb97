// The reading of a line as bytes or as CP932. In CP932 a lead byte 0x81-0x9F or 0xE0-0xFC
// and the byte after it, when that is 0x40-0x7E or 0x80-0xFC, are one character: its second
// byte is never a backslash, a quote or a letter (`表` is 0x95 0x5C). The readers of lex/
// ask here whether a byte is the second byte of a character; `auto` reads a line as CP932
// when it holds a byte from 0x80 up and is not UTF-8, whose characters never hold a byte
// below 0x80 (so a backslash after `ß` in `// straße\` still splices).
#pragma once

#include <cstring>

#include "base/options.h"
#include "base/byte_search.h"

constexpr bool cp932_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool cp932_trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

/// 1 when the bytes at `p` are a double-byte character (a lead byte and its second byte).
inline int cp932_pair_at(const char *p) {
    return cp932_lead(static_cast<unsigned char>(p[0])) && cp932_trail(static_cast<unsigned char>(p[1]));
}

/// 1 when [p, end) is UTF-8: every sequence of two to four bytes well formed, no overlong
/// form, no surrogate, nothing above U+10FFFF.
inline int valid_utf8(const unsigned char *p, const unsigned char *end) {
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) n = 1;
        else if (c == 0xE0) n = 2, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) n = 2;
        else if (c == 0xED) n = 2, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) n = 2;
        else if (c == 0xF0) n = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) n = 3;
        else if (c == 0xF4) n = 3, hi = 0x8F;
        else return 0;
        if (end - p <= n) return 0;
        if (p[1] < lo || p[1] > hi) return 0;
        for (int i = 2; i <= n; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return 0;
        p += n + 1;
    }
    return 1;
}

/// 1 when the physical line [start, end) is read as CP932 under `reading`.
inline int line_reads_cp932(const char *start, const char *end, Reading reading) {
    if (reading == Reading::BYTES) return 0;
    if (reading == Reading::CP932) return 1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(start);
    const unsigned char *e = reinterpret_cast<const unsigned char *>(end);
    const unsigned char *high = p;
    while (high < e && *high < 0x80) ++high;
    if (high == e) return 0;
    return !valid_utf8(high, e);
}

/// 1 when the byte at `at` is the second byte of a double-byte character of the line that
/// starts at `line` (the line is walked from its start: in `\x81\x81\x5C` the second 0x81
/// is a second byte, and the 0x5C stands alone).
inline int cp932_second_byte(const char *line, const char *at) {
    for (const char *p = line; p < at;) {
        if (cp932_pair_at(p)) {
            if (p + 1 == at) return 1;
            p += 2;
        } else {
            ++p;
        }
    }
    return 0;
}

/// The start of the first line from `from` on, before `end`, that holds a 0x5C right after a
/// CP932 lead byte, or `end`. The test is the byte before: a line may be found that only
/// looks so (`\x81\x81\x5C`), never one missed. `from` is a line start.
inline const char *first_line_with_lead_backslash(const char *from, const char *end) {
    for (const char *p = from; p < end && (p = find_byte(p, end, '\\'));) {
        if (p > from && cp932_lead(static_cast<unsigned char>(p[-1]))) {
            while (p > from && p[-1] != '\n') --p;
            return p;
        }
        ++p;
    }
    return end;
}

/// 1 when the line [line, end) holds a double-byte character whose second byte is 0x5C:
/// there the CP932 and the byte reading part.
inline int cp932_backslash_in(const char *line, const char *end) {
    for (const char *p = line; p + 1 < end;) {
        if (cp932_pair_at(p)) {
            if (p[1] == '\\') return 1;
            p += 2;
        } else {
            ++p;
        }
    }
    return 0;
}

// Finding one byte value in a stretch of bytes: the NUL of a block read, a backslash, a
// line end. Where the C library is glibc its memchr is the fastest search there is; the
// C library of the Windows build (msvcrt, and wine's in its place) looks at one byte a
// step, which made that search a third of the Windows tool's time. There the search here
// takes eight bytes a step, in two 32-bit words, without instructions a 32-bit Windows
// processor may lack.
#pragma once

#include <cstdint>
#include <cstring>

/// The first byte `c` in [p, end), or null: eight bytes a step, then one at a time.
inline const char *find_byte_by_words(const char *p, const char *end, unsigned char c) {
    constexpr uint32_t ONES = 0x01010101u;
    constexpr uint32_t HIGHS = 0x80808080u;
    const uint32_t pattern = ONES * c;
    // A word holds the byte exactly where the word XOR the pattern has a zero byte.
    const auto holds = [pattern](const char *q) {
        uint32_t w;
        std::memcpy(&w, q, sizeof w);
        w ^= pattern;
        return ((w - ONES) & ~w & HIGHS) != 0;
    };
    while (end - p >= 8 && !holds(p) && !holds(p + 4)) p += 8;
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) == c) return p;
    return nullptr;
}

/// The first byte `c` in [p, end), or null.
inline const char *find_byte(const char *p, const char *end, unsigned char c) {
#if defined(_WIN32)
    return find_byte_by_words(p, end, c);
#else
    return p < end ? static_cast<const char *>(std::memchr(p, c, static_cast<size_t>(end - p))) : nullptr;
#endif
}

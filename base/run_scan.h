// Finding where a run of plain bytes ends, 16 bytes at a time. Ordinary text, comments
// and kept directive lines are mostly runs of bytes that are simply copied; each room
// has a byte table saying which bytes stop such a run, and the scan here finds the first
// of them. Every set of stops holds the LF and the NUL, and every line in a text block
// ends in one of them, so a scan never goes past its line's end; it may look at up to 15
// bytes behind that end, which every text block reserves (TEXT_BLOCK_SLACK).
//
// Without SSE2 (a 32-bit build for an older processor) the byte table itself is walked.
// VNSIFT_BYTEWISE_SCANS makes any build do so, so that those paths run in the tests too.
#pragma once

#include <cstdint>

#include "base/sanitizers.h"

#if defined(__SSE2__) && !defined(VNSIFT_BYTEWISE_SCANS)
/// The scans look at 16 bytes at once.
#define VNSIFT_WIDE_SCANS 1
#include <emmintrin.h>
#endif

/// What each byte value does in one reading: 0 for a plain byte, which a run copies.
struct ByteTable {
    unsigned char action[256];
};

/// The bytes that stop a run, read off a byte table whose plain entries are 0.
struct RunStops {
    int count;                ///< how many bytes stop a run (at most MAX_RUN_STOPS)
    unsigned char bytes[8];   ///< those bytes
};

constexpr int MAX_RUN_STOPS = 8;

/// The stops of `action`: every byte whose entry is not 0 (at most MAX_RUN_STOPS).
constexpr RunStops run_stops_of(const unsigned char (&action)[256]) {
    RunStops stops{};
    for (int b = 0; b < 256; ++b)
        if (action[b] != 0 && stops.count < MAX_RUN_STOPS) stops.bytes[stops.count++] = static_cast<unsigned char>(b);
    return stops;
}

#if defined(VNSIFT_WIDE_SCANS)
/// Set bits of a 16-bit mask (a movemask), without the library call a build for any
/// x86-64 would make.
inline int bits_set(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return static_cast<int>((x + (x >> 8)) & 0x1Fu);
}

/// The same for a 64-bit mask (four movemasks side by side).
inline int bits_set_64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

template <int N>
inline char *find_run_end_of(char *p, const RunStops &stops) {
    __m128i wanted[N];
    for (int i = 0; i < N; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(stops.bytes[i]));
    for (;;) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hit = _mm_cmpeq_epi8(v, wanted[0]);
        for (int i = 1; i < N; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[i]));
        int bits = _mm_movemask_epi8(hit);
        if (bits) return p + __builtin_ctz(static_cast<unsigned>(bits));
        p += 16;
    }
}
#endif

#if defined(VNSIFT_WIDE_SCANS)
/// The bytes of `v` in [lo, lo + span], as 0xFF: c - lo (wrapping) is at most span as an
/// unsigned byte.
inline __m128i bytes_in_range(__m128i v, char lo, char span) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(lo)), _mm_set1_epi8(span)), _mm_setzero_si128());
}

/// The bytes of `v` that are A-Z a-z 0-9 or _, the bytes a name is mostly made of, as the
/// bits of a 16-bit mask.
inline unsigned ascii_name_bytes_of(__m128i v) {
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));  // A-Z and a-z alike
    const __m128i name = _mm_or_si128(_mm_or_si128(bytes_in_range(lower, 'a', 'z' - 'a'), bytes_in_range(v, '0', 9)),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    return static_cast<unsigned>(_mm_movemask_epi8(name));
}
#endif

/// The first byte from `p` on that is not one of A-Z a-z 0-9 _. Only the aligned blocks of
/// 16 bytes that hold the bytes passed and the one found are looked at, so a text needs no
/// slack behind its end (no such block reaches into another page).
inline const char *ascii_name_run_end(const char *p) {
#if defined(VNSIFT_WIDE_SCANS) && !defined(VNSIFT_ADDRESS_SANITIZER)
    const auto offset = static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 15u);
    const char *block = p - offset;
    unsigned other = ~ascii_name_bytes_of(_mm_load_si128(reinterpret_cast<const __m128i *>(block))) & (0xFFFFu << offset);
    while (!(other & 0xFFFFu)) {
        block += 16;
        other = ~ascii_name_bytes_of(_mm_load_si128(reinterpret_cast<const __m128i *>(block)));
    }
    return block + __builtin_ctz(other);
#else
    // (The sanitizer's build looks at no byte beyond a text's end.)
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_') ++p;
    return p;
#endif
}

/// The first byte from `p` on whose entry in `action` is not 0; `stops` are those bytes.
inline char *find_run_end(char *p, const unsigned char *action, const RunStops &stops) {
#if defined(VNSIFT_WIDE_SCANS)
    // A stop in the first bytes is common (a blank after a keyword, a quote after a
    // parenthesis): look at them one by one before setting up the wide compare.
    for (int i = 0; i < 4; ++i, ++p)
        if (action[static_cast<unsigned char>(*p)] != 0) return p;
    switch (stops.count) {
    case 2: return find_run_end_of<2>(p, stops);
    case 3: return find_run_end_of<3>(p, stops);
    case 4: return find_run_end_of<4>(p, stops);
    case 5: return find_run_end_of<5>(p, stops);
    case 6: return find_run_end_of<6>(p, stops);
    case 7: return find_run_end_of<7>(p, stops);
    case 8: return find_run_end_of<8>(p, stops);
    default: break;
    }
#else
    (void)stops;
#endif
    while (action[static_cast<unsigned char>(*p)] == 0) ++p;
    return p;
}

/// The first byte from `p` on whose entry in `action` is not 0, where every such byte is
/// either one of `stops` or a byte of value 32 or less. Directive text is full of blanks
/// (each one a stop), so rather than comparing with every blank the wide compare takes
/// all low bytes as candidates and the table tells the real stops among them.
inline char *find_run_end_or_low(char *p, const unsigned char *action, const RunStops &stops) {
#if defined(VNSIFT_WIDE_SCANS)
    for (int i = 0; i < 4; ++i, ++p)
        if (action[static_cast<unsigned char>(*p)] != 0) return p;
    const __m128i low = _mm_set1_epi8(' ');
    __m128i wanted[3];
    const int n = stops.count < 3 ? stops.count : 3;
    for (int i = 0; i < 3; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(stops.bytes[i < n ? i : 0]));
    for (;;) {
        int bits;
        for (;;) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // v <= 32 as unsigned bytes: the minimum of v and 32 is v.
            __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, low), v);
            for (int i = 0; i < 3; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[i]));
            bits = _mm_movemask_epi8(hit);
            if (bits) break;
            p += 16;
        }
        p += __builtin_ctz(static_cast<unsigned>(bits));
        if (action[static_cast<unsigned char>(*p)] != 0) return p;
        ++p;  // a control byte that is plain here
    }
#else
    (void)stops;
    while (action[static_cast<unsigned char>(*p)] == 0) ++p;
    return p;
#endif
}

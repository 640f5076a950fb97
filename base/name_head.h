// The head of a name: its first bytes as words, zero past its end, with its length. The
// name tables hash a name from its head and compare heads word by word, and the reader
// of a condition where it stands takes a name's head from the line in one look. Byte by
// byte, each of those steps ran a loop as long as the name; in a condition whose names
// change in length from one to the next (`LEVEL > 2 && CFG_FEATURE_000123`) every such
// loop mispredicted its end, several times for each name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/run_scan.h"

/// Bytes of a name its head holds: all of most names, which are then compared in
/// NAME_HEAD_WORDS word compares; a longer name's further bytes are compared as bytes.
constexpr size_t NAME_HEAD_BYTES = 32;
constexpr int NAME_HEAD_WORDS = static_cast<int>(NAME_HEAD_BYTES / 8);

struct NameHead {
    uint64_t word[NAME_HEAD_WORDS];  ///< the first bytes as loaded from memory, zero past the name
    uint32_t length;                 ///< bytes of the whole name
};

/// The head of the `length` bytes at `name`; reads no byte past them.
inline NameHead name_head(const char *name, size_t length) {
    NameHead head{};
    std::memcpy(head.word, name, length < NAME_HEAD_BYTES ? length : NAME_HEAD_BYTES);
    head.length = static_cast<uint32_t>(length);
    return head;
}

/// 1 when two heads hold the same bytes and lengths: the same name when it is no longer
/// than NAME_HEAD_BYTES. No branch: which name a lookup meets is as random as the text.
inline bool same_head(const NameHead &a, const NameHead &b) {
    uint64_t differ = static_cast<uint64_t>(a.length ^ b.length);
    for (int i = 0; i < NAME_HEAD_WORDS; ++i) differ |= a.word[i] ^ b.word[i];
    return differ == 0;
}

/// The run of A-Z a-z 0-9 _ that starts at `p`, as its head, when it is shorter than
/// NAME_HEAD_BYTES: its length (at least 1 where `p` holds such a byte), and `head` set.
/// NAME_HEAD_BYTES when the run goes on that far (`head` then unset). Reads
/// NAME_HEAD_BYTES bytes from `p`, which the text must have readable: the input block,
/// every text block and the directive buffer have that much slack behind their end.
inline size_t ascii_name_head(const char *p, NameHead *head) {
#if defined(VNSIFT_WIDE_SCANS)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    const uint32_t other = ~(ascii_name_bytes_of(low) | ascii_name_bytes_of(high) << 16);
    if (!other) return NAME_HEAD_BYTES;
    const int length = __builtin_ctz(other);
    // The bytes before `length` kept, the others cleared: lane i stays where i < length.
    const __m128i count = _mm_set1_epi8(static_cast<char>(length));
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i sixteen = _mm_set1_epi8(16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(head->word), _mm_and_si128(low, _mm_cmpgt_epi8(count, lanes)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(head->word + 2),
                     _mm_and_si128(high, _mm_cmpgt_epi8(count, _mm_add_epi8(lanes, sixteen))));
    head->length = static_cast<uint32_t>(length);
    return static_cast<size_t>(length);
#else
    size_t length = 0;
    while (length < NAME_HEAD_BYTES && ((p[length] >= 'a' && p[length] <= 'z') || (p[length] >= 'A' && p[length] <= 'Z') ||
                                        (p[length] >= '0' && p[length] <= '9') || p[length] == '_'))
        ++length;
    if (length < NAME_HEAD_BYTES) *head = name_head(p, length);
    return length;
#endif
}

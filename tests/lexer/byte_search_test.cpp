// The search for one byte value that stands in for the C library's memchr where that
// looks at one byte a step: the same answer as a plain loop for the byte at every place of
// stretches of every length and start, absent, repeated, and for the byte values whose
// word arithmetic borrows or carries (0x00, 0x01, 0x7F, 0x80, 0xFF).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/byte_search.h"

namespace {

const char *plain_search(const char *p, const char *end, unsigned char c) {
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) == c) return p;
    return nullptr;
}

TEST(ByteSearch, FindsWhatAPlainLoopFindsEverywhere) {
    const unsigned char wanted[] = {0x00, 0x01, '\n', '\\', 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    std::mt19937 random(5);
    for (unsigned char c : wanted) {
        for (int length = 0; length <= 40; ++length) {
            for (int start = 0; start < 8; ++start) {
                // Bytes one above and one below the wanted value around it, where a word's
                // borrow would show a byte that is not there.
                std::string bytes(static_cast<size_t>(start + length + 8), '\0');
                for (char &b : bytes) {
                    const int near = static_cast<int>(random() % 3) - 1;
                    b = static_cast<char>(static_cast<unsigned char>(c + (near == 0 ? 2 : near)));
                }
                const char *p = bytes.data() + start;
                const char *end = p + length;
                EXPECT_EQ(find_byte_by_words(p, end, c), nullptr) << int(c) << " " << length << " " << start;
                EXPECT_EQ(find_byte(p, end, c), nullptr);
                for (int at = 0; at < length; ++at) {
                    std::string with = bytes;
                    with[static_cast<size_t>(start + at)] = static_cast<char>(c);
                    if (at + 3 < length) with[static_cast<size_t>(start + at + 3)] = static_cast<char>(c);
                    const char *q = with.data() + start;
                    EXPECT_EQ(find_byte_by_words(q, q + length, c), q + at) << int(c) << " " << length << " " << at;
                    EXPECT_EQ(find_byte(q, q + length, c), plain_search(q, q + length, c));
                }
                // A wanted byte just past the end is not found.
                std::string past = bytes;
                past[static_cast<size_t>(start + length)] = static_cast<char>(c);
                EXPECT_EQ(find_byte_by_words(past.data() + start, past.data() + start + length, c), nullptr);
            }
        }
    }
}

}  // namespace

// The output sink: line copies with their end markers, taking back blanks, and the
// spill that keeps every write inside the host's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/handoff.h"
#include "tests/support/test_support.h"

namespace {

std::string written() { return std::string(R().out.start, static_cast<size_t>(R().out.cursor - R().out.start)); }

struct SinkBuffer {
    char bytes[64];
    explicit SinkBuffer(int capacity = 32) {
        start_clean_run();
        std::memset(bytes, '#', sizeof bytes);
        R().out.start = R().out.cursor = bytes;
        R().out.limit = bytes + capacity;
    }
};

struct TextCase {
    std::string block;     // a block's text, NUL included where the case needs it
    std::string expected;  // what reaches the output
    int examined;          // what out_put_text returns
};

TEST(Sink, PutTextCopiesOneLineAndHonoursTheEndMarker) {
    const TextCase cases[] = {
        {std::string("ab\n\0", 4), "ab\n", 3},
        {std::string("ab\0\n", 4), "ab", 3},                  // last line without line end
        {std::string("a\0b\n\0", 5), std::string("a\0b\n", 4), 4},  // a NUL byte inside a line
        {std::string("\0", 1), "", 0},
        {std::string("x\r\n\0", 4), "x\r\n", 3},
    };
    for (const TextCase &c : cases) {
        SinkBuffer b;
        EXPECT_EQ(R().out.put_text(c.block.data()), c.examined);
        EXPECT_EQ(written(), c.expected);
    }
}

TEST(Sink, TrimTakesBackBlanksAndTabsButNeverBelowTheStart) {
    SinkBuffer b;
    R().out.put_string("x \t ");
    R().out.trim_blanks();
    EXPECT_EQ(written(), "x");
    SinkBuffer c;
    R().out.put_string("  ");
    R().out.trim_blanks();
    R().out.trim_blanks();
    EXPECT_EQ(R().out.cursor, R().out.start);
    R().out.unput_char();
    EXPECT_EQ(R().out.cursor, R().out.start);
}

TEST(Sink, BytesBeyondTheHostBufferWaitInTheSpill) {
    SinkBuffer b(4);
    R().out.put_string("abcdef");
    R().out.put_char('g');
    EXPECT_EQ(written(), "abcd");
    EXPECT_EQ(b.bytes[4], '#');  // nothing written past the buffer
    EXPECT_EQ(R().out.written(), 7);
    R().out.unput_char();
    EXPECT_EQ(R().out.written(), 6);
    R().out.put_string("  ");
    R().out.trim_blanks();
    EXPECT_EQ(R().out.written(), 6);
}

}  // namespace

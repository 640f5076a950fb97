// Chunked reading of file sources: lines up to their LF across 4,096-byte blocks, the
// room of the destination, and the end of the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform_files.h"
#include "api/configuration.h"
#include "tests/support/test_support.h"

namespace {

// Each test writes its text to a temporary file, opens it for reading and pulls pieces out of the
// current run with next(), until an empty string marks the end. next() fills its string with '@'
// and checks that a NUL follows the bytes returned, then cuts the string to that count. Even for
// size 0 it allocates one byte, so that check has a place to look.
struct OpenFile {
    std::unique_ptr<plat::FileBytes> file;
    explicit OpenFile(const std::string &content) {
        start_clean_run();
        R().output_on = 0;  // no hand-off: the reader just reads
        std::string path = temp_file(content);
        file = std::make_unique<plat::FileBytes>(plat::open_for_reading(path.c_str()), true);
    }
    ~OpenFile() { R().output_on = 1; }
    std::string next(int size = 65536) {
        std::string dst(static_cast<size_t>(size > 0 ? size : 1), '@');
        int n = R().read_input_bytes(dst.data(), size, file.get());
        EXPECT_EQ(dst[static_cast<size_t>(n)], 0);
        return dst.substr(0, static_cast<size_t>(n));
    }
};

TEST(InputBytes, LinesComeOneByOneAndTheLastMayLackItsLineEnd) {
    OpenFile f("one\r\ntwo\nthree");
    EXPECT_EQ(f.next(), "one\r\n");
    EXPECT_EQ(f.next(), "two\n");
    EXPECT_EQ(f.next(), "three");
    EXPECT_EQ(f.next(), "");
    EXPECT_EQ(f.next(), "");
}

TEST(InputBytes, ALineLongerThanABlockIsJoinedAcrossRefills) {
    // With its LF this line takes 10,001 bytes, so it reaches into a third 4,096-byte block.
    std::string longline(10000, 'x');
    OpenFile f(longline + "\nend\n");
    EXPECT_EQ(f.next(), longline + "\n");
    EXPECT_EQ(f.next(), "end\n");
}

TEST(InputBytes, TheRoomIsOneByteLessThanTheSize) {
    OpenFile f("abcdefgh\nxy\n");
    // The nine bytes up to the LF come in threes, the fourth byte of each read being the NUL.
    EXPECT_EQ(f.next(4), "abc");
    EXPECT_EQ(f.next(4), "def");
    EXPECT_EQ(f.next(4), "gh\n");
    EXPECT_EQ(f.next(0), "");
    EXPECT_EQ(f.next(), "xy\n");
}

TEST(InputBytes, ALineThatExactlyFillsTheRoomKeepsItsLineEnd) {
    OpenFile f("abc\nd\n");
    EXPECT_EQ(f.next(5), "abc\n");
    EXPECT_EQ(f.next(5), "d\n");
}

TEST(InputBytes, BytesFrom0x80AndNulArePlainBytes) {
    // The explicit length keeps the bytes after the NUL, where a plain literal would end at two.
    std::string line("\x82\xa0\0\xff\n", 5);
    OpenFile f(line);
    std::string got = f.next();
    EXPECT_EQ(got, line);
}

}  // namespace

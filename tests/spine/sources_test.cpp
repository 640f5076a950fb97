// The input-source stack: line numbers saved and restored across pushes, text sources,
// and the files behind file sources left to their owners.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "api/configuration.h"
#include "lex/sources.h"
#include "platform/platform_files.h"
#include "tests/support/test_support.h"

namespace {

int fd_open(plat::File f) { return fcntl(static_cast<int>(reinterpret_cast<intptr_t>(f)) - 1, F_GETFD) != -1; }

TEST(Sources, PoppingATextSourceRestoresTheLineNumberOfThePush) {
    start_clean_run();
    start_directive_line("x");
    R().current_line = 7;
    R().source_push_text("abc", "M");
    R().current_line = 99;  // readers of the text may move it
    R().source_pop();
    EXPECT_EQ(R().current_line, 7);
    ASSERT_NE(R().source_top, nullptr);
    EXPECT_STREQ(R().source_top->name, "line");
}

TEST(Sources, TextSourceHoldsItsTextOrNothing) {
    start_clean_run();
    InputSource *s = R().source_push_text("abc", nullptr);
    EXPECT_STREQ(s->read_pos, "abc");
    EXPECT_EQ(s->capacity, 4);
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->handle, nullptr);
    InputSource *empty = R().source_push_text(nullptr, "N");
    EXPECT_STREQ(empty->read_pos, "");
    EXPECT_EQ(empty->capacity, 1);
    EXPECT_EQ(empty->parent, s);
    R().source_unget();
    EXPECT_EQ(empty->read_pos, empty->buffer - 1);
    ++empty->read_pos;
    R().source_pop();
    R().source_pop();
    EXPECT_EQ(R().source_top, nullptr);
    R().source_pop();  // empty stack: nothing
    R().source_unget();
}

// The stack never closes the file behind a file source, the editor's or a load file's:
// whoever pushed it owns it (the editor, the load file's reader) and closes it after.
TEST(Sources, APopLeavesTheFileToItsOwner) {
    start_clean_run();
    std::string path = temp_file("a\n");
    for (int output_on : {1, 0}) {
        plat::File file = plat::open_for_reading(path.c_str());
        {
            plat::FileBytes bytes(file, false);
            R().source_push_file(&bytes, path.c_str());
            R().output_on = output_on;
            R().source_pop();
            EXPECT_TRUE(fd_open(file)) << output_on;
        }
        EXPECT_TRUE(fd_open(file)) << output_on;
        {
            plat::FileBytes owner(file, true);
        }
        EXPECT_FALSE(fd_open(file)) << output_on;
    }
    R().output_on = 1;
}

TEST(Sources, FileSourcesHaveBlocksOfALineAndTheirBlockIsInFrontOfTheText) {
    start_clean_run();
    InputSource *s = R().source_new("f", FILE_BLOCK_CAPACITY);
    EXPECT_EQ(s->capacity, 65536);
    EXPECT_EQ(block_of_text(s->buffer), s->blocks);
    EXPECT_EQ(s->blocks->text, s->buffer);
    EXPECT_EQ(s->blocks->next, nullptr);
    EXPECT_EQ(s->read_pos[0], 0);
}

// A popped text source is kept and pushed again: it then holds the new text alone, with
// the new name and the line and sections of the new push, however long its old text was.
TEST(Sources, AKeptTextSourceHoldsOnlyWhatIsPushedAgain) {
    start_clean_run();
    start_directive_line("x");
    InputSource *line = R().source_top;
    const std::string long_text(300, 'L');
    R().current_line = 4;
    R().source_push_text(long_text.c_str(), "LONG");
    R().source_pop();
    R().current_line = 9;
    InputSource *s = R().source_push_text("ab", nullptr);
    EXPECT_EQ(s->parent, line);
    EXPECT_EQ(line->saved_line, 9);
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->handle, nullptr);
    EXPECT_STREQ(s->read_pos, "ab");
    EXPECT_EQ(R().next_source_char(), 'a');
    EXPECT_EQ(R().next_source_char(), 'b');
    EXPECT_EQ(R().next_source_char(), 'x');  // the text is done: back on the line
    EXPECT_EQ(R().source_top, line);

    // A text longer than any kept one gets room for all of it.
    const std::string longer(5000, 'M');
    s = R().source_push_text(longer.c_str(), "MORE");
    EXPECT_EQ(std::string(s->read_pos), longer);
    EXPECT_STREQ(s->name, "MORE");
    EXPECT_GE(s->capacity, 5001);
    R().source_pop();
    EXPECT_EQ(R().source_top, line);
}

// Texts pushed on texts, more than the run keeps, read back in order every time.
TEST(Sources, DeepStacksOfTextsReadBackInOrderAgainAndAgain) {
    start_clean_run();
    start_directive_line("end");
    for (int round = 0; round < 3; ++round) {
        const int depth = SPARE_TEXT_SOURCES * 3;
        for (int i = depth - 1; i >= 0; --i) {
            std::string text(static_cast<size_t>(round + 1), static_cast<char>('a' + i % 26));
            R().source_push_text(text.c_str(), nullptr);
        }
        std::string read;
        for (int i = 0; i < depth * (round + 1); ++i) read += static_cast<char>(R().next_source_char());
        std::string expected;
        for (int i = 0; i < depth; ++i) expected += std::string(static_cast<size_t>(round + 1), static_cast<char>('a' + i % 26));
        EXPECT_EQ(read, expected) << round;
        EXPECT_EQ(R().next_source_char(), 'e') << round;  // the last text is left behind
        EXPECT_NE(R().source_top->handle, nullptr) << round;
        R().source_unget();
    }
}

TEST(Sources, DupStringCopies) {
    char *c = R().dup_string("hello");
    EXPECT_STREQ(c, "hello");
    free(c);
}

}  // namespace

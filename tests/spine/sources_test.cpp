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

TEST(Sources, DupStringCopies) {
    char *c = R().dup_string("hello");
    EXPECT_STREQ(c, "hello");
    free(c);
}

}  // namespace

// The input-source stack: line numbers saved and restored across pushes, text sources,
// and which handles a pop closes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host/options.h"
#include "host/sources.h"
#include "tests/support/test_support.h"

namespace {

int fd_open(plat::File f) { return fcntl(static_cast<int>(reinterpret_cast<intptr_t>(f)) - 1, F_GETFD) != -1; }

TEST(Sources, PoppingATextSourceRestoresTheLineNumberOfThePush) {
    start_clean_run();
    start_directive_line("x");
    current_line = 7;
    source_push_text("abc", "M");
    current_line = 99;  // readers of the text may move it
    source_pop();
    EXPECT_EQ(current_line, 7);
    ASSERT_NE(source_top, nullptr);
    EXPECT_STREQ(source_top->name, "line");
}

TEST(Sources, TextSourceHoldsItsTextOrNothing) {
    start_clean_run();
    InputSource *s = source_push_text("abc", nullptr);
    EXPECT_STREQ(s->read_pos, "abc");
    EXPECT_EQ(s->capacity, 4);
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->handle, nullptr);
    InputSource *empty = source_push_text(nullptr, "N");
    EXPECT_STREQ(empty->read_pos, "");
    EXPECT_EQ(empty->capacity, 1);
    EXPECT_EQ(empty->parent, s);
    source_unget();
    EXPECT_EQ(empty->read_pos, empty->buffer - 1);
    ++empty->read_pos;
    source_pop();
    source_pop();
    EXPECT_EQ(source_top, nullptr);
    source_pop();  // empty stack: nothing
    source_unget();
}

TEST(Sources, TheHostFileStaysOpenALoadFileIsClosed) {
    start_clean_run();
    std::string path = temp_file("a\n");
    plat::File host = plat::open_for_reading(path.c_str());
    source_push_file(host, path.c_str());
    output_on = 1;
    source_pop();
    EXPECT_TRUE(fd_open(host));

    plat::File load = plat::open_for_reading(path.c_str());
    source_push_file(load, path.c_str());
    output_on = 0;
    source_pop();
    output_on = 1;
    EXPECT_FALSE(fd_open(load));
    plat::close_file(host);
}

TEST(Sources, FileSourcesHaveBlocksOfALineAndTheirBlockIsInFrontOfTheText) {
    start_clean_run();
    InputSource *s = source_new("f", FILE_BLOCK_CAPACITY);
    EXPECT_EQ(s->capacity, 65536);
    EXPECT_EQ(block_of_text(s->buffer), s->blocks);
    EXPECT_EQ(s->blocks->text, s->buffer);
    EXPECT_EQ(s->blocks->next, nullptr);
    EXPECT_EQ(s->read_pos[0], 0);
}

TEST(Sources, DupStringCopies) {
    char *c = dup_string("hello");
    EXPECT_STREQ(c, "hello");
    free(c);
}

}  // namespace

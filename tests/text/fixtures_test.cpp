// Whole files through the filter, compared byte for byte with outputs worked out by hand
// (tests/fixtures/text: NAME.in, NAME.cfg with the options, NAME.out, and NAME.messages
// when the run raises any).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

std::string fixture(const std::string &name) { return source_path("fixtures/text/" + name); }

class TextFixture : public ::testing::TestWithParam<const char *> {};

TEST_P(TextFixture, OutputIsExactlyAsExpected) {
    std::string name = GetParam();
    std::string input = read_file_bytes(fixture(name + ".in"));
    ASSERT_FALSE(input.empty()) << name;
    FilterResult result = run_filter(input, read_file_bytes(fixture(name + ".cfg")));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, read_file_bytes(fixture(name + ".out")));
    std::string messages;
    for (const std::string &m : result.messages) messages += m + "\n";
    EXPECT_EQ(messages, read_file_bytes(fixture(name + ".messages")));
    // The plug-in's hand-off gives the same bytes.
    EXPECT_EQ(run_filter_plugin(input, read_file_bytes(fixture(name + ".cfg"))).output,
              read_file_bytes(fixture(name + ".out")));
}

INSTANTIATE_TEST_SUITE_P(Text, TextFixture,
                         ::testing::Values("mixed_line_ends", "strip_comments", "keywords",
                                           "ignore_directives", "nul_bytes", "cp932_endif_comment",
                                           "cp932_endif_comment_crlf", "bytes_endif_comment", "cp932_warning",
                                           "bytes_warning", "cp932_literals", "cp932_literals_crlf", "utf8_splice",
                                           "mixed_readings"));

}  // namespace

// Whole files through the filter: every outcome of a section, nested in kept and dropped
// groups, compared byte for byte with outputs worked out by hand (tests/fixtures/sections).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

std::string fixture(const std::string &name) { return source_path("fixtures/sections/" + name); }

/// The configuration of a fixture, with @FIXTURES@ standing for the fixture directory.
std::string fixture_config(const std::string &name) {
    std::string config = read_file_bytes(fixture(name + ".cfg"));
    const std::string mark = "@FIXTURES@";
    for (size_t at = config.find(mark); at != std::string::npos; at = config.find(mark))
        config.replace(at, mark.size(), source_path("fixtures/sections"));
    return config;
}

class SectionFixture : public ::testing::TestWithParam<const char *> {};

TEST_P(SectionFixture, OutputIsExactlyAsExpected) {
    std::string name = GetParam();
    std::string input = read_file_bytes(fixture(name + ".c"));
    std::string expected = read_file_bytes(fixture(name + ".expected"));
    ASSERT_FALSE(input.empty()) << name;
    FilterResult result = run_filter(input, fixture_config(name));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, expected);
    // Messages, one per line, when the fixture lists them; none otherwise.
    std::string messages;
    for (const std::string &m : result.messages) messages += m + "\n";
    EXPECT_EQ(messages, read_file_bytes(fixture(name + ".messages")));
}

INSTANTIATE_TEST_SUITE_P(Sections, SectionFixture,
                         ::testing::Values("outcome_rows", "elif_chains", "nested_kept",
                                           "nested_dropped", "crlf_indent", "constants_kept", "elifdef_chains",
                                           "constants_decided", "define_in_file", "messages",
                                           "load_file"));

}  // namespace

// Real C sources of this machine through the filter with no name known: every byte comes
// back as it was. The headers are joined into one text (each followed by a line end), so
// directives, comments and literals of every style meet the 4,096-byte blocks of the
// plug-in's hand-off and the whole-line copies of the pass at every offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/test_support.h"

namespace {


TEST(SystemHeaders, ComeBackByteForByteWithNoNameKnown) {
    const std::string input = joined_system_headers(24u << 20, true);
    if (input.empty()) GTEST_SKIP() << "no headers under /usr/include";
    FilterResult inline_run = run_filter(input, "");
    EXPECT_EQ(inline_run.status, 0);
    EXPECT_TRUE(inline_run.output == input) << "inline: " << inline_run.output.size() << " of " << input.size()
                                             << " bytes, first difference at "
                                             << std::mismatch(input.begin(), input.end(), inline_run.output.begin(),
                                                              inline_run.output.end()).first - input.begin();
    FilterResult plugin_run = run_filter_plugin(input, "", 1000);
    EXPECT_EQ(plugin_run.status, 0);
    EXPECT_TRUE(plugin_run.output == input) << "plug-in: " << plugin_run.output.size() << " of " << input.size()
                                             << " bytes";
}

TEST(SystemHeaders, OptionsThatRewriteNothingKeepThemToo) {
    // Reporting errors and warnings changes no byte of the text.
    const std::string input = joined_system_headers(4u << 20, true);
    if (input.empty()) GTEST_SKIP() << "no headers under /usr/include";
    FilterResult run = run_filter(input, "-E -W all");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output == input);
}

}  // namespace

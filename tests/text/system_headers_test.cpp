// Real C sources of this machine through the filter with no name known: every byte comes
// back as it was. The headers are joined into one text (each followed by a line end), so
// directives, comments and literals of every style meet the 4,096-byte blocks of the
// plug-in's hand-off and the whole-line copies of the pass at every offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

/// The machine's C headers joined, in a fixed order, up to about `limit` bytes; empty
/// when the machine has none.
std::string joined_headers(size_t limit) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code ec;
    const fs::path root = "/usr/include";
    if (!fs::is_directory(root, ec)) return "";
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".h") paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const std::string &p : paths) {
        if (text.size() >= limit) break;
        std::string data = read_file_bytes(p);
        // A NUL byte ends its line's text by rule; such files are not pass-through.
        if (data.find('\0') != std::string::npos) continue;
        text += data;
        text += '\n';
    }
    return text;
}

TEST(SystemHeaders, ComeBackByteForByteWithNoNameKnown) {
    const std::string input = joined_headers(24u << 20);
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
    const std::string input = joined_headers(4u << 20);
    if (input.empty()) GTEST_SKIP() << "no headers under /usr/include";
    FilterResult run = run_filter(input, "-E -W all");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output == input);
}

}  // namespace

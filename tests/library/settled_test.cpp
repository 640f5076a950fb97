// Partly decided conditions through the library: -S and -W kept among the options of
// from_options, the rewritten text, the warning, and the count of kept conditions that
// name a configured name in the Result.
#include <gtest/gtest.h>
#include <vnsift/vnsift.h>

#include <string>
#include <vector>

namespace {

TEST(LibrarySettled, MinusSRewritesAndTheResultCountsWhatIsLeft) {
    const std::string input = "#if defined(A) && X\nx\n#endif\n#if A || Y\ny\n#endif\n#if Z\nz\n#endif\n";
    vnsift::Result settled = vnsift::filter(vnsift::Configuration::from_options({"-S", "-DA", "-W", "kept"}), input);
    EXPECT_EQ(settled.text, "#if X\nx\n#endif\ny\n#if Z\nz\n#endif\n");
    ASSERT_EQ(settled.diagnostics.size(), 1u);
    EXPECT_EQ(settled.diagnostics[0].line, 1);
    EXPECT_EQ(settled.diagnostics[0].severity, vnsift::Severity::warning);
    EXPECT_EQ(settled.diagnostics[0].text, "Kept: depends on X");
    EXPECT_EQ(settled.kept_configured, 1);
    EXPECT_EQ(settled.resolved, 2);
    EXPECT_EQ(settled.kept, 4);

    // Without -S both conditions stay whole.
    vnsift::Result whole = vnsift::filter(vnsift::Configuration::from_options({"-DA", "-Wkept", "-Wall"}), input);
    EXPECT_EQ(whole.text, input);
    EXPECT_EQ(whole.kept_configured, 2);
    ASSERT_EQ(whole.diagnostics.size(), 2u);
    EXPECT_EQ(whole.diagnostics[1].text, "Kept: depends on Y");
    // Counted where -S or -W kept asks about them: -S alone counts without a warning.
    vnsift::Result counted = vnsift::filter(vnsift::Configuration::from_options({"-SDA"}), input);
    EXPECT_EQ(counted.kept_configured, 1);
    EXPECT_TRUE(counted.diagnostics.empty());
    EXPECT_EQ(vnsift::filter(vnsift::Configuration::from_options({"-DA"}), input).kept_configured, 0);
}

}  // namespace

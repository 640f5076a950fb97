// Conditions over a configuration of many names, given by -D and -U or by the #define
// and #undef lines of a load file: every name decides as it would among a few, and a
// name that differs from a configured one by a digit stays unknown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace {

std::string numbered(const char *prefix, int n, int digits) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%0*d", prefix, digits, n);
    return name;
}

// CFG_FEATURE_nnnnnn is n modulo 7; NO_FEATURE_nnnnn is undefined. Worked out by hand:
// 12345 is 4 modulo 7, 19999 is 0.
const char *const INPUT =
    "#ifdef CFG_FEATURE_000000\nfirst\n#endif\n"
    "#if CFG_FEATURE_012345 == 4 && !CFG_FEATURE_019999\nmiddle\n#endif\n"
    "#if defined(CFG_FEATURE_020000)\nkept\n#endif\n"
    "#ifndef NO_FEATURE_04999\nundefined\n#endif\n"
    "#if NO_FEATURE_00000 || CFG_FEATURE_00001\nkept too\n#endif\n";
const char *const OUTPUT =
    "first\n"
    "middle\n"
    "#if defined(CFG_FEATURE_020000)\nkept\n#endif\n"
    "undefined\n"
    "#if NO_FEATURE_00000 || CFG_FEATURE_00001\nkept too\n#endif\n";

constexpr int DEFINED = 20000;
constexpr int UNDEFINED = 5000;

TEST(ManyNames, OptionsOfTwentyFiveThousandNamesDecideAsAFewDo) {
    std::string config;
    for (int n = 0; n < DEFINED; ++n) config += "-D" + numbered("CFG_FEATURE_", n, 6) + "=" + std::to_string(n % 7) + "\n";
    for (int n = 0; n < UNDEFINED; ++n) config += "-U" + numbered("NO_FEATURE_", n, 5) + "\n";
    FilterResult r = run_filter(INPUT, config);
    EXPECT_EQ(r.output, OUTPUT);
    EXPECT_TRUE(r.messages.empty());
}

TEST(ManyNames, ALoadFileOfTwentyFiveThousandNamesDecidesAsAFewDo) {
    std::string defines;
    for (int n = 0; n < DEFINED; ++n)
        defines += "#define " + numbered("CFG_FEATURE_", n, 6) + " " + std::to_string(n % 7) + "\n";
    for (int n = 0; n < UNDEFINED; ++n) defines += "#undef " + numbered("NO_FEATURE_", n, 5) + "\n";
    const std::string load = temp_file(defines, ".h");
    FilterResult r = run_filter(INPUT, "-l " + load);
    EXPECT_EQ(r.output, OUTPUT);
    EXPECT_TRUE(r.messages.empty());
}

}  // namespace

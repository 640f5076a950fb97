// The options of partly decided conditions in a configuration text: -S settles the parts
// of a condition, -W kept is a warning class of its own that the other -W words leave on.
#include <gtest/gtest.h>

#include <string>

#include "base/diagnostics.h"
#include "tests/support/test_support.h"

namespace {

TEST(SettleOptions, MinusSAndMinusWKeptSetTheirFlags) {
    struct Case {
        const char *config;
        int settle, decide_constants, warning_classes;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"-S", 1, 0, 0},
        {"-SN", 1, 1, 0},
        {"-E # -S\n", 0, 0, 0},
        {"-W kept", 0, 0, WARN_KEPT},
        {"-Wkept -S", 1, 0, WARN_KEPT},
        {"-W all -W kept", 0, 0, WARN_BASIC | WARN_READING | WARN_KEPT},
        {"-W kept -W all", 0, 0, WARN_BASIC | WARN_READING | WARN_KEPT},
        {"-W kept -W comment", 0, 0, WARN_BASIC | WARN_KEPT},
        {"-W kept -W all -W comment", 0, 0, WARN_BASIC | WARN_KEPT},
        {"-W kept -W none", 0, 0, 0},
        {"-W none -W kept", 0, 0, WARN_KEPT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("configuration: ") + c.config);
        start_clean_run();
        apply_config_text(c.config);
        EXPECT_EQ(O().settle_condition_parts, c.settle);
        EXPECT_EQ(O().decide_constant_conditions, c.decide_constants);
        EXPECT_EQ(O().warning_classes, c.warning_classes);
    }
}

}  // namespace

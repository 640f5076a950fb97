// What the filter tells about the conditions it keeps and the names it does not follow:
// with -W kept, each kept condition that names a configured name is warned of with the
// names that keep it (and counted, for --stats and the library, with or without -W); with
// -W all, a #define or #undef of the edited file that changes a configured name is warned
// of (and counted). Both readings of the text, direct and line by line, say the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct KeptCase {
    const char *input;
    const char *config;
    std::vector<std::string> messages;  ///< as compact_messages() gives them
    long kept_configured;
};

void expect_kept(const KeptCase &c) {
    for (bool direct : {true, false}) {
        use_direct_reading(direct);
        run_filter(c.input, c.config);
        EXPECT_EQ(compact_messages(), c.messages) << c.input << " with " << c.config << (direct ? "" : " line by line");
        EXPECT_EQ(R().kept_configured, c.kept_configured) << c.input << " with " << c.config;
    }
    use_direct_reading(true);
}

TEST(KeptConditions, NameWhatKeepsThem) {
    const KeptCase cases[] = {
        {"#if defined(A) && defined(B)\n#endif\n", "-DA -W kept", {"W:Kept: depends on B"}, 1},
        {"#if A && (B || C)\n#endif\n", "-DA -W kept", {"W:Kept: depends on B, C"}, 1},
        {"#if X\n#elif A && C || B\n#endif\n", "-UA -W kept", {"W:Kept: depends on C, B"}, 1},
        // With -S only the names of the parts that stay keep it.
        {"#if defined(U) && X || Y\n#endif\n", "-S -UU -W kept", {"W:Kept: depends on Y"}, 1},
        {"#if defined(U) && X || Y\n#endif\n", "-UU -W kept", {"W:Kept: depends on X, Y"}, 1},
        // A configured macro leads to the names its replacement holds.
        {"#if A > 2\n#endif\n", "-DA=B+1 -W kept", {"W:Kept: depends on B"}, 1},
        {"#if defined(A) && __has_include(<x.h>)\n#endif\n", "-DA -W kept", {"W:Kept: depends on __has_include"}, 1},
        {"#if A == \"s\"\n#endif\n", "-DA -W kept", {"W:Kept: not decided (an error, or constants without -N)"}, 1},
        // Conditions that name no configured name, or that are decided, say nothing.
        {"#if X || Y\n#endif\n#ifdef X\n#endif\n#if 0\n#endif\n", "-DA -W kept", {}, 0},
        {"#if A || X\n#endif\n#if defined(U) && X\n#endif\n", "-S -DA -UU -W kept", {}, 0},
        // Counted under -S without -W kept, not warned of; without either, not looked at.
        {"#if defined(A) && X\n#endif\n#if A && Y\n#endif\n", "-S -DA", {}, 2},
        {"#if defined(A) && X\n#endif\n#if A && Y\n#endif\n", "-DA", {}, 0},
        // Each condition at its own line.
        {"\n#if defined(A) && X\n#elif Y || A\n#endif\n", "-DA=0 -W kept -S",
         {"W:Kept: depends on X", "W:Kept: depends on Y"}, 2},
    };
    for (const KeptCase &c : cases) expect_kept(c);
    run_filter("\n\n#if A && X\n#endif\n", "-DA -W kept");
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Warning in line3|Kept: depends on X");
}

TEST(KeptConditions, ALoadFileIsNeitherWarnedOfNorCounted) {
    const std::string load = temp_file("#if defined(A) && X\n#define IN 1\n#endif\n", ".h");
    run_filter("#if A && Y\n#endif\n", "-DA -W kept -l \"" + load + "\"");
    EXPECT_EQ(compact_messages(), std::vector<std::string>{"W:Kept: depends on Y"});
    EXPECT_EQ(R().kept_configured, 1);
}

// -W kept is a word of its own: -W all does not turn it on (a VNSIFT.cfg of old with -W
// all shows no more message boxes than it did), and the two combine in either order.
TEST(KeptConditions, MinusWKeptCombinesWithTheOtherWords) {
    const std::string input = "#if E + 1\n#endif\n#if A && X\n#endif\n";
    const std::string basic = "W:Macro \"E\" is expanded to 0";
    const std::string kept = "W:Kept: depends on X";
    struct Case {
        const char *words;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"-W all", {basic}},
        {"-W kept", {kept}},
        {"-W all -W kept", {basic, kept}},
        {"-W kept -W all", {basic, kept}},
        {"-W kept -W comment", {basic, kept}},
        {"-W all -W kept -W none", {}},
        {"-W kept -W kept", {kept}},
    };
    for (const Case &c : cases) {
        run_filter(input, std::string("-DE= -DA ") + c.words);
        EXPECT_EQ(compact_messages(), c.messages) << c.words;
    }
}

// The filter goes on with the configured meaning where the edited file changes it: the
// user is told so at the line, with -W all (or -W comment), and each change counts, told
// or not (--strict fails the file).
TEST(ConfiguredNames, ChangedInTheEditedFileAreWarnedOf) {
    const KeptCase cases[] = {
        {"#define A 2\n#undef B\n#undef U\n#define X 1\n#define U 1\n", "-DA -DB -UU -W all",
         {"W:Configured name A is redefined here; the configured meaning is used",
          "W:Configured name B is undefined here; the configured meaning is used",
          "W:Configured name U is redefined here; the configured meaning is used"},
         0},
        {"  # define /* c */ A(x) x\n#define AB 1\n#define A\\\n 1\n", "-DA -W comment",
         {"W:Configured name A is redefined here; the configured meaning is used",
          "W:Configured name A is redefined here; the configured meaning is used"},
         0},
        // Inside a dropped group the compiler does not see it either.
        {"#ifdef A\n#else\n#define A 0\n#endif\n", "-DA -W all", {}, 0},
        {"#define A 2\n", "-DA", {}, 0},
    };
    for (const KeptCase &c : cases) expect_kept(c);
    const long counts[] = {3, 2, 0, 1};
    for (int i = 0; i < 4; ++i) {
        run_filter(cases[i].input, cases[i].config);
        EXPECT_EQ(R().configured_redefinitions, counts[i]) << cases[i].input;
    }
    // A load file defines the configuration: its lines are no change of it.
    const std::string load = temp_file("#define A 3\n#undef B\n", ".h");
    run_filter("x\n", "-DA -DB -W all -l \"" + load + "\"");
    EXPECT_EQ(compact_messages(), std::vector<std::string>{});
    EXPECT_EQ(R().configured_redefinitions, 0);
}

}  // namespace

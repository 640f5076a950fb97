// Whole files through the filter: #if and #elif chains on mixed known and unknown names,
// constants with and without -N, macros with arguments from a load file, and the
// messages of -E and -W all. Every expected output was worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const char MIXED[] =
    "#if A && !C\n"
    "a1\n"
    "#endif\n"
    "#if A && X\n"
    "ax\n"
    "#endif\n"
    "#if B || C\n"
    "bc\n"
    "#elif A == 1\n"
    "a-eq-1\n"
    "#else\n"
    "else1\n"
    "#endif\n"
    "#if X\n"
    "x\n"
    "#elif A\n"
    "a2\n"
    "#elif Y\n"
    "y\n"
    "#endif\n"
    "  #if 0\n"
    "zero\n"
    "  #endif\n";

TEST(Conditions, MixedKnownAndUnknownNames) {
    FilterResult r = run_filter(MIXED, "-DA=1 -DB=0 -UC");
    EXPECT_EQ(r.output,
              "a1\n"
              "#if A && X\n"
              "ax\n"
              "#endif\n"
              "a-eq-1\n"
              "#if X\n"
              "x\n"
              "#else\n"
              "a2\n"
              "#endif\n"
              "  #if 0\n"
              "zero\n"
              "  #endif\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Conditions, ConstantsAreDecidedOnlyWithMinusN) {
    FilterResult r = run_filter(MIXED, "-DA=1 -DB=0 -UC -N");
    EXPECT_EQ(r.output,
              "a1\n"
              "#if A && X\n"
              "ax\n"
              "#endif\n"
              "a-eq-1\n"
              "#if X\n"
              "x\n"
              "#else\n"
              "a2\n"
              "#endif\n");
    EXPECT_EQ(run_filter("#if 1\none\n#else\ntwo\n#endif\n", "-N").output, "one\n");
    EXPECT_EQ(run_filter("#if 1\none\n#else\ntwo\n#endif\n", "").output, "#if 1\none\n#else\ntwo\n#endif\n");
}

TEST(Conditions, AnElifDecidedFalseFirstTurnsTheUndecidedOneIntoTheOpeningIf) {
    FilterResult r = run_filter("#if B\nb\n#elif X\nx\n#else\ne\n#endif\n", "-DB=0");
    EXPECT_EQ(r.output, "#if   X\nx\n#else\ne\n#endif\n");
}

TEST(Conditions, SectionsNestedInKeptGroupsAreStillResolved) {
    FilterResult r = run_filter(
        "#ifdef UNKNOWN\n"
        "#if A > 1\n"
        "big\n"
        "#else\n"
        "small\n"
        "#endif\n"
        "#endif\n",
        "-DA=2");
    EXPECT_EQ(r.output, "#ifdef UNKNOWN\nbig\n#endif\n");
}

TEST(Conditions, MacrosWithArgumentsFromALoadFile) {
    std::string defs = temp_file(
        "#define VERSION 3\n"
        "#define AT_LEAST(v) (VERSION >= (v))\n"
        "#define CAT(a, b) a ## b\n"
        "#define FLAG_ON 1\n"
        "#undef LEGACY\n",
        ".h");
    FilterResult r = run_filter(
        "#if AT_LEAST(2)\n"
        "new\n"
        "#else\n"
        "old\n"
        "#endif\n"
        "#if CAT(FLAG_, ON)\n"
        "flag\n"
        "#endif\n"
        "#ifdef LEGACY\n"
        "legacy\n"
        "#endif\n"
        "#if AT_LEAST(4) || UNKNOWN\n"
        "maybe\n"
        "#endif\n"
        "#define LOCAL 1\n"
        "#ifdef LOCAL\n"
        "local\n"
        "#endif\n",
        "-l \"" + defs + "\"");
    EXPECT_EQ(r.output,
              "new\n"
              "flag\n"
              "#if AT_LEAST(4) || UNKNOWN\n"
              "maybe\n"
              "#endif\n"
              "#define LOCAL 1\n"
              "#ifdef LOCAL\n"
              "local\n"
              "#endif\n");
}

TEST(Conditions, ALoadFileRedefinitionMustAgreeWithMinusD) {
    std::string defs = temp_file("#define LEVEL 2\n#define MODE 1\n#define MODE 1\n", ".h");
    // -D values are stored as written, so the load file's LEVEL differs and is refused.
    FilterResult r = run_filter("#if LEVEL == 5 && MODE\nhigh\n#endif\n", "-E -DLEVEL=5 -l \"" + defs + "\"");
    EXPECT_EQ(r.output, "high\n");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Error in line1|Invalid redefinition");
}

TEST(Conditions, ErrorsAreReportedWithMinusEAndTheirDirectivesStay) {
    const char input[] = "#if A +\nx\n#endif\n#foo\n";
    FilterResult quiet = run_filter(input, "-DA");
    EXPECT_EQ(quiet.output, input);
    EXPECT_TRUE(quiet.messages.empty());
    FilterResult loud = run_filter(input, "-E -DA");
    EXPECT_EQ(loud.output, input);
    ASSERT_EQ(loud.messages.size(), 2u);
    EXPECT_EQ(loud.messages[0], "Error in line1|Unterminated expression");
    EXPECT_EQ(loud.messages[1], "Error in line4|Unknown #directive \"foo\"");
}

TEST(Conditions, WarningsWithMinusWAll) {
    FilterResult r = run_filter("#if E + 1\ne\n#endif\n#if A && -1 < 0u\nw\n#endif\n", "-W all -DE= -DA");
    EXPECT_EQ(r.output, "e\n");
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0], "Warning in line1|Macro \"E\" is expanded to 0");
    EXPECT_EQ(r.messages[1], "Warning in line4|Negative numeric \"-1\" is converted to positive \"4294967295\"");
    EXPECT_EQ(run_filter("#if E + 1\ne\n#endif\n", "-DE=").messages.size(), 0u);
}

TEST(Conditions, TheSameThroughThePlugInPath) {
    FilterResult inline_run = run_filter(MIXED, "-DA=1 -DB=0 -UC");
    FilterResult plugin_run = run_filter_plugin(MIXED, "-DA=1 -DB=0 -UC", 7);
    EXPECT_EQ(plugin_run.output, inline_run.output);
}

// #elifdef and #elifndef are #elif defined(NAME) and #elif !defined(NAME): decided by the
// same section rules, rewritten to #ifdef and #ifndef (the name keeping its width) where
// they open a section, replaced by #else where #elif would be, kept where undecided.
TEST(Conditions, ElifdefAndElifndefAreElifOfDefined) {
    const std::string elifdef = "#ifdef A\na\n#elifdef B\nb\n#else\nc\n#endif\n";
    const std::string elifndef = "#ifdef A\na\n  #elifndef B // not B\nnb\n#endif\n";
    struct Case {
        const std::string &input;
        const char *config;
        std::string output;
    };
    const Case cases[] = {
        {elifdef, "-UA -DB", "b\n"},
        {elifdef, "-DA", "a\n"},
        {elifdef, "-UA -UB", "c\n"},
        {elifdef, "-UA", "#ifdef   B\nb\n#else\nc\n#endif\n"},
        {elifdef, "-DB", "#ifdef A\na\n#else\nb\n#endif\n"},
        {elifdef, "-UB", "#ifdef A\na\n#else\nc\n#endif\n"},
        {elifdef, "", elifdef},
        {elifndef, "-UA -UB", "nb\n"},
        {elifndef, "-UA -DB", ""},
        // The indentation goes with the dropped group before it, as for #elif.
        {elifndef, "-UA", "#ifndef   B // not B\nnb\n#endif\n"},
        {elifndef, "-DA -UB", "a\n"},
        {elifndef, "", elifndef},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run_filter(c.input, c.config).output, c.output) << c.input << " with " << c.config;
        EXPECT_EQ(run_filter_plugin(c.input, c.config).output, c.output) << c.input << " with " << c.config;
    }
}

TEST(Conditions, ElifdefFollowsTheRulesOfElif) {
    struct Case {
        const char *input;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"#ifdef Z\n#else\n#elifdef B\n#endif\n", {"E:Already seen #else at line 2"}},
        {"#elifndef B\n", {"E:Not in a #if (#ifdef) section"}},
        {"#ifdef Z\n#elifdef\n#endif\n", {"E:No argument"}},
        {"#ifdef Z\n#elifndef B C\n#endif\n", {"E:Excessive token sequence \"C\n\""}},
        {"#ifdef Z\n#elifdef 3\n#endif\n", {"E:Not an identifier \"3\""}},
    };
    for (const Case &c : cases) {
        run_filter(c.input, "-E -UZ -DB");
        EXPECT_EQ(compact_messages(), c.messages) << c.input;
    }
}

// The operators' spellings (and, or, not, bitand, bitor, xor, compl, not_eq) and binary
// constants are understood in conditions; a name the configuration defines as a macro
// is that macro, not the operator.
TEST(Conditions, OperatorSpellingsAndBinaryConstants) {
    struct Case {
        const char *condition;
        const char *config;
        const char *output;  // "yes", "no", or the section kept whole
    };
    const Case cases[] = {
        {"defined(A) and not defined(B)", "-DA -UB", "yes"},
        {"defined(A) and not defined(B)", "-DA -DB", "no"},
        {"B or A", "-DA -DB=0", "yes"},
        {"A bitand 2", "-DA=5", "no"},
        {"A bitor 2", "-DA=5", "yes"},
        {"(A xor 5) == 0", "-DA=5", "yes"},
        {"compl A == -6", "-DA=5", "yes"},
        {"A not_eq 5", "-DA=5", "no"},
        {"0b1010 == 10 && X", "-DX", "yes"},
        {"0B11 == 3", "-N", "yes"},
        {"0b1010u == 10 && X", "-DX", "yes"},
        {"0b == 0 && X", "-DX", "kept"},    // no binary digit: not an integer
        {"0b102 == 10 && X", "-DX", "kept"},
        {"1 and 1", "-Dand=0", "kept"},     // a configured macro: "1 0 1" is no expression
        {"A and Y", "-DA", "kept"},         // Y is not configured
    };
    for (const Case &c : cases) {
        const std::string input = std::string("#if ") + c.condition + "\nyes\n#else\nno\n#endif\n";
        const std::string expected = std::string(c.output) == "kept" ? input : std::string(c.output) + "\n";
        EXPECT_EQ(run_filter(input, c.config).output, expected) << c.condition << " with " << c.config;
    }
}

// What only a compiler knows (__has_include and its kind) is one unknown operand each:
// the condition stays undecided, without a message, unless the configuration defines it.
TEST(Conditions, FeatureTestsAreUnknownOperands) {
    const char *const conditions[] = {
        "__has_include(<a.h>) && A",         "__has_include(\"a(1).h\")",       "__has_include_next(<b.h>)",
        "__has_embed(<data.bin>) == 0",      "__has_cpp_attribute(nodiscard)", "__has_c_attribute(deprecated) > 2",
        "__has_builtin(__builtin_expect)",   "A && !__has_include(<sys/x.h>)",
    };
    for (const char *condition : conditions) {
        const std::string input = std::string("#if ") + condition + "\nyes\n#else\nno\n#endif\n";
        FilterResult r = run_filter(input, "-E -W all -DA -N");
        EXPECT_EQ(r.output, input) << condition;
        EXPECT_EQ(r.messages, std::vector<std::string>{}) << condition;
    }
    const std::string defs = temp_file("#define __has_include(x) 1\n", ".h");
    EXPECT_EQ(run_filter("#if __has_include(<a.h>) && A\nyes\n#endif\n", "-DA -l \"" + defs + "\"").output, "yes\n");
}

}  // namespace

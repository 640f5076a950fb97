// Conditions settled in part (-S) through whole files: the parts the configured names fix
// decide the condition or drop out of it, what stays keeps its bytes, the line around the
// condition keeps its own, and without -S every condition that names an unconfigured name
// stays whole. Every expected output was worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct SettleCase {
    const char *condition;
    const char *config;     ///< with -S added
    const char *expected;   ///< "yes", "no", "kept" (as written), or the new condition
};

std::string section(const std::string &condition) { return "#if " + condition + "\nyes\n#else\nno\n#endif\n"; }

void expect_settled(const SettleCase &c) {
    const std::string input = section(c.condition);
    const std::string expected = std::string(c.expected) == "yes"   ? "yes\n"
                                 : std::string(c.expected) == "no"  ? "no\n"
                                 : std::string(c.expected) == "kept" ? input
                                                                     : section(c.expected);
    const std::string config = std::string("-S ") + c.config;
    EXPECT_EQ(run_filter(input, config).output, expected) << c.condition << " with " << config;
    EXPECT_EQ(run_filter_plugin(input, config, 5).output, expected) << c.condition << " with " << config;
    // Without -S a condition that names an unconfigured name stays whole.
    EXPECT_EQ(run_filter(input, c.config).output, input) << c.condition << " with " << c.config;
}

TEST(SettledConditions, TheConfiguredNamesDecideWhateverTheOthersAre) {
    const SettleCase cases[] = {
        {"defined(A) && X", "-UA", "no"},
        {"A || X", "-DA", "yes"},
        {"X && defined(A)", "-UA", "no"},
        {"A ? X : 1", "-DA=0", "yes"},
        {"X || !defined(A)", "-UA", "yes"},
        {"!(defined(A) || X)", "-DA", "no"},
        {"X ? defined(A) : A > 1", "-DA=2", "yes"},
        {"(defined(A) && X) || (B && Y)", "-UA -DB=0", "no"},
        {"defined A and X", "-UA", "no"},
        {"X or defined(A)", "-DA", "yes"},
        // A configured macro with arguments from a load file is one part like any other.
        {"X && AT_LEAST(3)", "-DLEVEL=2", "no"},
    };
    for (const SettleCase &c : cases) {
        SettleCase with_load = c;
        const std::string load = temp_file("#define AT_LEAST(v) (LEVEL >= (v))\n", ".h");
        const std::string config = std::string(c.config) + " -l \"" + load + "\"";
        with_load.config = config.c_str();
        expect_settled(with_load);
    }
}

TEST(SettledConditions, WhatStaysOpenIsRewrittenWithoutTheSettledParts) {
    const SettleCase cases[] = {
        {"defined(A) && defined(B)", "-DA", "defined(B)"},
        {"A || B", "-DA=0", "B"},
        {"!defined(A) || B > 2", "-DA", "B > 2"},
        {"A ? B : C", "-DA", "B"},
        {"A ? B : C", "-DA=0", "C"},
        // A is tested for its truth alone: its value does not matter.
        {"A && B", "-DA=2", "B"},
        {"X && defined(A) && Y", "-DA", "X && Y"},
        {"X /* x */ && Y && defined(A)", "-DA", "X /* x */ && Y"},
        {"(defined(A) && X) || Y", "-DA", "X || Y"},
        {"X && (Y || defined(U))", "-UU", "X && Y"},
        {"!(defined(A) && X)", "-DA", "!X"},
        {"!(defined(A) && X > 1)", "-DA", "!(X > 1)"},
        {"X ? defined(A) : Y", "-DA", "X || Y"},
        {"X > 1 ? defined(U) : defined(A)", "-DA -UU", "!(X > 1)"},
        {"X ? Y : defined(U) || Z", "-UU", "X ? Y : Z"},
        {"defined(A) && X == 'a'", "-DA", "X == 'a'"},
        {"defined(A) and not defined(B)", "-DA", "not defined(B)"},
        {"defined(A) && __has_include(<a.h>)", "-DA", "__has_include(<a.h>)"},
        // A condition whose parts are all open is written as it was.
        {"X && (Y || Z)", "-DA", "kept"},
    };
    for (const SettleCase &c : cases) expect_settled(c);
}

TEST(SettledConditions, WhatIsBelowTheLogicalLevelsIsOnePart) {
    const SettleCase cases[] = {
        // Arithmetic on an unknown name, or on the result of a logical operator.
        {"A + X > 3", "-DA", "kept"},
        {"(A && B) + 1 > 1", "-DA", "kept"},
        {"-(defined(U) && X)", "-UU", "kept"},
        // Constants settle parts only with -N, as they settle whole conditions.
        {"0 && X", "", "kept"},
        {"0 && X", "-N", "no"},
        {"X && 1", "-N", "X"},
        {"X ? 1 : 0", "-N", "X"},
        {"X ? 1 : 0", "", "kept"},
        // A string, or what does not parse, leaves the condition as the evaluator read it.
        {"defined(A) && X == \"s\"", "-UA", "kept"},
        {"defined(A) && (X", "-UA", "kept"},
        // The compiler fails on X / Y where Y is 0 before it gets to defined(U).
        {"X / Y && defined(U)", "-UU", "kept"},
        {"defined(U) && X / Y", "-UU", "no"},
    };
    for (const SettleCase &c : cases) expect_settled(c);
}

// A configured macro whose replacement would join its part to the ones around it (`||`,
// an unbalanced parenthesis, pasting) leaves the condition whole: the compiler reads
// `defined(A) && X OR Y` with OR as `||` as (defined(A) && X) || Y.
TEST(SettledConditions, MacrosThatJoinPartsLeaveTheConditionWhole) {
    const std::string load = temp_file(
        "#define OR ||\n#define OPEN (\n#define ID(x) x\n#define VIA_OR OR\n#define CAT(a, b) a ## b\n", ".h");
    const std::string config = "-UA -l \"" + load + "\"";
    const SettleCase cases[] = {
        {"defined(A) && X OR Y", config.c_str(), "kept"},
        {"defined(A) && X VIA_OR Y", config.c_str(), "kept"},
        {"defined(A) && ID(X || Y)", config.c_str(), "kept"},
        {"defined(A) && CAT(X, Y)", config.c_str(), "kept"},
        // An argument without a logical operator is no trouble.
        {"defined(A) && ID(X + 1)", config.c_str(), "no"},
        {"X && ID(!defined(A))", config.c_str(), "X"},
    };
    for (const SettleCase &c : cases) expect_settled(c);
    EXPECT_EQ(run_filter(section("defined(A) && X OPEN Y)"), "-S " + config).output,
              section("defined(A) && X OPEN Y)"));
}

// The line keeps its indentation, its '#', the blanks and comments around the condition
// and its line end; a kept part keeps its own bytes, splices and comments included.
TEST(SettledConditions, TheLineAroundTheConditionKeepsItsBytes) {
    struct Case {
        const char *input;
        const char *config;
        const char *output;
    };
    const Case cases[] = {
        {"  #  if defined(A) && X /* t */ // u\r\nx\r\n#endif\r\n", "-DA", "  #  if X /* t */ // u\r\nx\r\n#endif\r\n"},
        {"#if/**/defined(A)&&X\nx\n#endif\n", "-DA", "#if/**/X\nx\n#endif\n"},
        {"#if X && \\\n  defined(A) && \\\n  Y\nq\n#endif\n", "-DA", "#if X && Y\nq\n#endif\n"},
        {"#if defined(A) && \\\n    (X || \\\n     Y) // z\nq\n#endif\n", "-DA", "#if (X || \\\n     Y) // z\nq\n#endif\n"},
        {"#if defined(A) /* one\ntwo */ && X\nq\n#endif\n", "-DA", "#if X\nq\n#endif\n"},
        {"#if \\\n defined(A) && X\nq\n#endif\n", "-DA", "#if \\\n X\nq\n#endif\n"},
        // A last line without line end stays without one.
        {"#if X\n#elif defined(A) && Y", "-DA", "#if X\n#elif Y"},
        {"#if defined(A) && X", "-DA", "#if X"},
    };
    for (const Case &c : cases) {
        const std::string config = std::string("-S ") + c.config;
        EXPECT_EQ(run_filter(c.input, config).output, c.output) << c.input;
        EXPECT_EQ(run_filter_plugin(c.input, config, 3).output, c.output) << c.input;
    }
}

// #elif follows the section rules: an #elif that opens its section after the earlier
// conditions were decided false becomes `#if` (keeping its width), one decided true in a
// kept section becomes #else, one decided false goes with its group.
TEST(SettledConditions, ElifChains) {
    struct Case {
        const char *input;
        const char *output;
    };
    const Case cases[] = {
        {"#if B\nb\n#elif defined(A) && Y\ny\n#endif\n", "#if   Y\ny\n#endif\n"},
        {"#if X\nx\n#elif defined(A) || Y\ny\n#elif Z\nz\n#endif\n", "#if X\nx\n#else\ny\n#endif\n"},
        {"#if X\nx\n#elif defined(U) && Y\ny\n#else\nz\n#endif\n", "#if X\nx\n#else\nz\n#endif\n"},
        {"#if X\nx\n#elif !defined(U) && Y\ny\n#endif\n", "#if X\nx\n#elif Y\ny\n#endif\n"},
        {"#if defined(U) || B\nb\n#elif X\nx\n#else\ne\n#endif\n", "#if   X\nx\n#else\ne\n#endif\n"},
        // The indentation of the #elif goes with the dropped group before it.
        {"  #if B\nb\n  #elif A && Y // y\ny\n  #endif\n", "#if   Y // y\ny\n  #endif\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run_filter(c.input, "-S -DA -DB=0 -UU").output, c.output) << c.input;
        EXPECT_EQ(run_filter_plugin(c.input, "-S -DA -DB=0 -UU", 4).output, c.output) << c.input;
    }
}

TEST(SettledConditions, WithoutCommentsTheRewrittenLineIsCopiedAsAnyOther) {
    const std::string input = "#if /* c */ defined(A) && X // d\nx\n#endif\n";
    EXPECT_EQ(run_filter(input, "-S -C -DA").output, "#if  X \nx\n#endif\n");
    // A kept part continued by a splice stays on its lines, which the -C copy writes as they are.
    const std::string spliced = "#if defined(A) && (X || \\\n Y) /* c */\nx\n#endif\n";
    EXPECT_EQ(run_filter(spliced, "-S -C -DA").output, "#if defined(A) && (X || \\\n Y) \nx\n#endif\n");
}

// With output off a load file's conditions are settled too: its definitions in a group
// that -S rules out are not read.
TEST(SettledConditions, InALoadFileTheSettledConditionsDecideWhatIsDefined) {
    const std::string load = temp_file("#if defined(A) && X\n#define IN 1\n#else\n#define OUT 1\n#endif\n", ".h");
    const std::string input = "#ifdef IN\nin\n#endif\n#ifdef OUT\nout\n#endif\n";
    EXPECT_EQ(run_filter(input, "-S -UA -l \"" + load + "\"").output, "#ifdef IN\nin\n#endif\nout\n");
    // Without -S both groups of the undecided condition are read.
    EXPECT_EQ(run_filter(input, "-UA -l \"" + load + "\"").output, "in\nout\n");
}

// A part read again on its own says nothing: the whole condition has given its messages.
TEST(SettledConditions, PartsGiveNoMessagesOfTheirOwn) {
    const std::string input = "#if X || E + 1 || 1 / 0\nx\n#endif\n#if A && X +\ny\n#endif\n";
    FilterResult settled = run_filter(input, "-S -E -W all -DE= -DA");
    EXPECT_EQ(settled.output, "x\n#if X +\ny\n#endif\n");
    EXPECT_EQ(settled.messages, (std::vector<std::string>{"Warning in line1|Macro \"E\" is expanded to 0",
                                                          "Error in line4|Unterminated expression"}));
    EXPECT_EQ(run_filter(input, "-E -W all -DE= -DA").messages, settled.messages);
}

TEST(SettledConditions, TheDirectReadingWritesTheSameLines) {
    const std::string input =
        "int a;\n#if defined(A) && X /* c */\na\n#elif B || Y\nb\n#endif\n  #if X ? A : defined(U)\r\nc\r\n#endif\r\n"
        "#if B && X\nd\n#else\ne\n#endif\n#if X || defined(U)\nf\n#endif\n";
    const std::string expected = "int a;\n#if X /* c */\na\n#elif Y\nb\n#endif\n  #if X\r\nc\r\n#endif\r\ne\n#if X\nf\n#endif\n";
    use_direct_reading(false);
    const FilterResult line_by_line = run_filter(input, "-S -DA -DB=0 -UU");
    use_direct_reading(true);
    const FilterResult direct = run_filter(input, "-S -DA -DB=0 -UU");
    EXPECT_EQ(line_by_line.output, expected);
    EXPECT_EQ(direct.output, expected);
}

}  // namespace

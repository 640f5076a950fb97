// The bounded stacks behind conditions: 256 open conditional sections (one more is the
// fatal "Too many nestings", in kept and dropped groups alike), the evaluator's 767
// waiting operators and its value stack, 128 macros rescanned inside one another, the
// calls open at once during one expansion, and the 32 KiB that the argument texts of
// one call may take. Past the evaluator's and the expansion's bounds the condition is
// undecided and its directive stays, with one error; past the others the run ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directives/dispatcher.h"
#include "macros/macro_expansion.h"
#include "expr/evaluator.h"
#include "tests/limits/limits_fixture.h"

namespace limits_test {
namespace {

// ---- the conditional stack ----------------------------------------------------------------

struct NestingCase {
    const char *name;
    const char *config;
    int load_file_sections;    // left open by a load file; they end with it and take no frame
    const char *outer;         // an enclosing section of the edited file, or ""
    bool outer_group_written;  // the outer section's group reaches the output
    const char *inner;         // the sections nested in it
    bool inner_lines_kept;     // their #if and #endif lines stay
};

void PrintTo(const NestingCase &c, std::ostream *os) { *os << c.name; }

class SectionNesting : public ::testing::TestWithParam<NestingCase> {
protected:
    /// The edited file with `inner` sections nested (in the outer one, if any).
    static std::string nested(const NestingCase &c, int inner) {
        std::string outer = c.outer;
        return outer + repeat(c.inner, inner) + "in\n" + repeat("#endif\n", inner) + (outer.empty() ? "" : "#endif\n") +
               "after\n";
    }
    static std::string config(const NestingCase &c) {
        std::string text = c.config;
        if (c.load_file_sections > 0)
            text += load_file(repeat("#ifdef OPEN_IN_LOAD_FILE\n", c.load_file_sections));
        return text;
    }
    /// How many inner sections make `total` frames open at once.
    static int inner_for(const NestingCase &c, int total) {
        return total - (std::string(c.outer).empty() ? 0 : 1);
    }
};

TEST_P(SectionNesting, TheLastFrameFits) {
    const NestingCase &c = GetParam();
    const int inner = inner_for(c, MAX_OPEN_SECTIONS);
    // The outer section, when there is one, is decided and leaves no line.
    std::string expected;
    if (c.outer_group_written)
        expected = c.inner_lines_kept ? repeat(c.inner, inner) + "in\n" + repeat("#endif\n", inner) : "in\n";
    expect_outcome(nested(c, inner), config(c), accepted(expected + "after\n"));
}

TEST_P(SectionNesting, OneMoreIsFatal) {
    const NestingCase &c = GetParam();
    const int inner = inner_for(c, MAX_OPEN_SECTIONS + 1);
    // The 257th opening line is the last one read; all of it lies in the first block,
    // so nothing was handed over before the fatal error.
    const long line = (std::string(c.outer).empty() ? 0 : 1) + inner;
    expect_outcome(nested(c, inner), config(c), fatal("", line, "Too many nestings"));
}

INSTANTIATE_TEST_SUITE_P(
    Groups, SectionNesting,
    ::testing::Values(
        NestingCase{"Undecided", "", 0, "", true, "#if X\n", true},
        NestingCase{"DecidedTrue", "-DT", 0, "", true, "#ifdef T\n", false},
        NestingCase{"InsideATakenGroup", "-DT", 0, "#ifdef T\n", true, "#if X\n", true},
        NestingCase{"InsideADroppedGroup", "-UNO", 0, "#ifdef NO\n", false, "#if X\n", true},
        NestingCase{"DecidedInsideADroppedGroup", "-UNO -DT", 0, "#ifdef NO\n", false, "#ifdef T\n", false},
        NestingCase{"AfterALoadFileLeftSectionsOpen", "", 200, "", true, "#ifndef X\n", true}),
    [](const ::testing::TestParamInfo<NestingCase> &info) { return std::string(info.param.name); });

// ---- the evaluator's stacks -----------------------------------------------------------------

constexpr int WAITING_OPERATORS = OPERATOR_STACK_SLOTS - 1;  // slot 0 holds the bottom marker

struct ExpressionCase {
    const char *name;
    std::string expression;
    std::string error;  // "" when it is decided true
};

void PrintTo(const ExpressionCase &c, std::ostream *os) { *os << c.name; }

class EvaluatorStacks : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(EvaluatorStacks, DecideOrKeepTheDirective) {
    const ExpressionCase &c = GetParam();
    const std::string input = "#if " + c.expression + "\nyes\n#else\nno\n#endif\n";
    if (c.error.empty())
        expect_outcome(input, "-N -E", accepted("yes\n"));
    else
        expect_outcome(input, "-N -E", accepted(input, {"Error in line1|" + c.error}));
}

std::string operators_stacked_at(const std::string &label) {
    return "More than " + std::to_string(WAITING_OPERATORS) + " operators and parens stacked at " + label;
}

/// a ? b ? ... : y : z with `questions` conditionals nested in the middle operand: all
/// of them wait, and the first ":" brings the values waiting to questions + 2.
std::string nested_conditionals(int questions) { return "1" + repeat("?1", questions) + repeat(":1", questions); }

INSTANTIATE_TEST_SUITE_P(
    Bounds, EvaluatorStacks,
    ::testing::Values(
        ExpressionCase{"Parens767", repeat("(", WAITING_OPERATORS) + "1" + repeat(")", WAITING_OPERATORS), ""},
        ExpressionCase{"Parens768", repeat("(", WAITING_OPERATORS + 1) + "1" + repeat(")", WAITING_OPERATORS + 1),
                       operators_stacked_at("(")},
        ExpressionCase{"ParensAndABinary767",
                       repeat("(", WAITING_OPERATORS - 1) + "1+1" + repeat(")", WAITING_OPERATORS - 1), ""},
        ExpressionCase{"ParensAndABinary768", repeat("(", WAITING_OPERATORS) + "1+1" + repeat(")", WAITING_OPERATORS),
                       operators_stacked_at("+")},
        ExpressionCase{"Nots767", repeat("!", WAITING_OPERATORS) + "0", ""},
        ExpressionCase{"Nots768", repeat("!", WAITING_OPERATORS + 1) + "0", operators_stacked_at("!")},
        ExpressionCase{"Negations767", repeat("- ", WAITING_OPERATORS) + "1", ""},  // "--" would be one token
        ExpressionCase{"Negations768", repeat("- ", WAITING_OPERATORS + 1) + "1", operators_stacked_at("unary -")},
        ExpressionCase{"ValuesAtTheBound", nested_conditionals(VALUE_STACK_SLOTS - 2), ""},
        ExpressionCase{"OneValueMore", nested_conditionals(VALUE_STACK_SLOTS - 1),
                       "More than " + std::to_string(VALUE_STACK_SLOTS) + " constants contained at 1"}),
    [](const ::testing::TestParamInfo<ExpressionCase> &info) { return std::string(info.param.name); });

// ---- macro expansion ------------------------------------------------------------------------

struct ExpansionCase {
    const char *name;
    std::string definitions;  // a load file
    std::string expression;
    std::string error;  // "" when it is decided true
};

void PrintTo(const ExpansionCase &c, std::ostream *os) { *os << c.name; }

/// M1 expands to M2, ..., Mn to 1: n replacement texts rescanned inside one another.
std::string object_chain(int n) {
    std::string s;
    for (int i = 1; i < n; ++i) s += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    return s + "#define M" + std::to_string(n) + " 1\n";
}

/// F1(x) calls F2(x), ..., Fn(x) is x.
std::string function_chain(int n) {
    std::string s;
    for (int i = 1; i < n; ++i) s += "#define F" + std::to_string(i) + "(x) F" + std::to_string(i + 1) + "(x)\n";
    return s + "#define F" + std::to_string(n) + "(x) x\n";
}

/// F(F(...F(1)...)): every argument holds the next call.
std::string nested_calls(int n) { return repeat("F(", n) + "1" + repeat(")", n); }

std::string rescanning_error(const std::string &innermost, const std::string &outermost) {
    return "Rescanning macro \"" + outermost + "\" more than " + std::to_string(MAX_EXPANSION_DEPTH) + " times at \"" +
           innermost + "\"";
}

class ExpansionDepth : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(ExpansionDepth, DecidesOrFailsTheCondition) {
    const ExpansionCase &c = GetParam();
    const std::string input = "#if " + c.expression + "\nyes\n#else\nno\n#endif\n";
    const std::string config = "-E" + load_file(c.definitions);
    if (c.error.empty())
        expect_outcome(input, config, accepted("yes\n"));
    else
        expect_outcome(input, config, accepted(input, {"Error in line1|" + c.error}));
}

const int DEPTH = MAX_EXPANSION_DEPTH;
const std::string LAST_OBJECT = "M" + std::to_string(DEPTH + 1);
const std::string LAST_FUNCTION = "F" + std::to_string(DEPTH + 1);

INSTANTIATE_TEST_SUITE_P(
    Levels, ExpansionDepth,
    ::testing::Values(
        ExpansionCase{"ObjectLike128", object_chain(DEPTH), "M1", ""},
        ExpansionCase{"ObjectLike129", object_chain(DEPTH + 1), "M1", rescanning_error(LAST_OBJECT, "M1")},
        ExpansionCase{"FunctionLike128", function_chain(DEPTH), "F1(1)", ""},
        ExpansionCase{"FunctionLike129", function_chain(DEPTH + 1), "F1(1)", rescanning_error(LAST_FUNCTION, "F1")},
        // Arguments are expanded before the replacement is rescanned, so each nested
        // call is a call open at once rather than a rescanning level.
        ExpansionCase{"NestedCalls256", "#define F(x) x\n", nested_calls(MAX_CALL_NESTING), ""},
        ExpansionCase{"NestedCalls257", "#define F(x) x\n", nested_calls(MAX_CALL_NESTING + 1),
                      "Macro calls nested more than " + std::to_string(MAX_CALL_NESTING) + " levels at \"F\""}),
    [](const ::testing::TestParamInfo<ExpansionCase> &info) { return std::string(info.param.name); });

TEST(FailedExpansion, LeavesTheNextDirectiveDecided) {
    // The failure is the directive's own: the following condition is decided as usual.
    const std::string failing = "#if M1\na\n#endif\n";
    const std::string input = failing + "#if M2\nb\n#endif\n";
    expect_outcome(input, "-E" + load_file(object_chain(DEPTH + 1)),
                   accepted(failing + "b\n", {"Error in line1|" + rescanning_error(LAST_OBJECT, "M1")}));
}

// ---- the argument texts of one call -----------------------------------------------------------

/// "1+1+..." (or "11+1+...") of exactly `length` bytes.
std::string sum_text(int length) {
    std::string text = length % 2 ? "1" : "11";
    return text + repeat("+1", (length - static_cast<int>(text.size())) / 2);
}

// Each argument is kept as its text, ARG_END and a NUL; ARGUMENT_TEXT_LIMIT bytes hold them all.
constexpr int STORED_EXTRA = 2;

TEST(ArgumentTexts, OneArgumentFillingTheAreaIsExpanded) {
    const std::string arg = sum_text(ARGUMENT_TEXT_LIMIT - STORED_EXTRA);
    const std::string input = "x\n#if F(" + arg + ")\nyes\n#endif\n";
    expect_outcome(input, "-E" + load_file("#define F(a) (a)\n"), accepted("x\nyes\n"));
}

TEST(ArgumentTexts, OneByteMoreIsFatal) {
    const std::string arg = sum_text(ARGUMENT_TEXT_LIMIT - STORED_EXTRA + 1);
    const std::string input = "x\n#if F(" + arg + ")\nyes\n#endif\n";
    expect_outcome(input, "-E" + load_file("#define F(a) (a)\n"), fatal("x\n", 2, "Buffer overflowed"));
}

TEST(ArgumentTexts, TheLimitHoldsForAllArgumentsTogether) {
    const int half = ARGUMENT_TEXT_LIMIT / 2 - STORED_EXTRA;
    const std::string config = "-E" + load_file("#define G(a,b) (a)+(b)\n");
    const std::string fits = "x\n#if G(" + sum_text(half) + "," + sum_text(half) + ")\nyes\n#endif\n";
    expect_outcome(fits, config, accepted("x\nyes\n"));
    const std::string over = "x\n#if G(" + sum_text(half) + "," + sum_text(half + 1) + ")\nyes\n#endif\n";
    expect_outcome(over, config, fatal("x\n", 2, "Buffer overflowed"));
}

}  // namespace
}  // namespace limits_test

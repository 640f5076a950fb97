// Whole expressions of constants: precedence and grouping, the conditional operator,
// the syntax errors, the two stack bounds, what non-evaluated parts report, and where
// the reader stands afterwards.
#include "tests/expr/expr_fixture.h"

#include "lex/sources.h"

namespace {

// One row: a line of constants and what its evaluation must give. The failing rows in these tables
// expect the value 0 with UNDECIDED.
struct ExprCase {
    std::string line;
    // Read as signed at 32 bits, so an unsigned result with the top bit set is written as a
    // negative: 2147483647u + 1 is 2147483648 and stands here as INT32_MIN.
    int32_t value;
    EvalStatus status;
    // Compared whole and in order; an empty list demands that the line raises nothing.
    Messages messages;
};

// GoogleTest finds this through the namespace of ExprCase, so the two must stay together. The
// quotes PrintToString adds keep the empty line visible in a failure.
void PrintTo(const ExprCase &c, std::ostream *os) { *os << ::testing::PrintToString(c.line); }

class Expressions : public ExprTest, public ::testing::WithParamInterface<ExprCase> {};

// evaluate_line drops earlier messages before it evaluates, so the list holds just what this line
// raised. It also checks that the non-evaluated mark is back at 0, for rows that fail as well.
TEST_P(Expressions, EvaluateToThis) {
    const ExprCase &c = GetParam();
    Evaluation e = evaluate_line(c.line);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.messages, c.messages);
}

// The error form, for signed results that do not fit. An unsigned result that wraps has the same
// text as a warning, which the rows spell out with "W:".
std::string range(const char *label) { return std::string("E:Result of \"") + label + "\" is out of range"; }
std::string not_portable(const char *label) { return std::string("W:\"") + label + "\" of negative number isn't portable"; }
// 4294967295 is -1 modulo 2^32, so this text holds for 32-bit arithmetic only; at 64 bits the
// number quoted is another.
const char *const MINUS_ONE_CONVERTED = "W:Negative numeric \"-1\" is converted to positive \"4294967295\"";
const char *const UNTERMINATED = "E:Unterminated expression";

// Many rows give another value if grouped wrongly: 1 - 1 - 1 is -1 from the left but 1 from the
// right, and 1 ? 0 : 1 ? 4 : 5 is 0 but would be 5 with the first conditional as the condition of
// the second. In 6 & 3 ^ 1 | 8 the steps are 2, 3, 11.
const ExprCase GROUPING_CASES[] = {
    {"1", 1, NO_NAMES, {}},
    {"0", 0, NO_NAMES, {}},
    {"1 + 2 * 3", 7, NO_NAMES, {}},
    {"(1 + 2) * 3", 9, NO_NAMES, {}},
    {"- - 1", 1, NO_NAMES, {}},
    {"-+-1", 1, NO_NAMES, {}},
    {"!0 + 1", 2, NO_NAMES, {}},
    {"~0 * 2", -2, NO_NAMES, {}},
    {"1 - 1 - 1", -1, NO_NAMES, {}},
    {"100 / 10 / 5", 2, NO_NAMES, {}},
    {"-2 * 3", -6, NO_NAMES, {}},
    {"2 + 3 << 1", 10, NO_NAMES, {}},
    {"1 << 2 < 5", 1, NO_NAMES, {}},
    {"1 < 2 == 1", 1, NO_NAMES, {}},
    {"6 & 3 ^ 1 | 8", 11, NO_NAMES, {}},
    {"1 | 0 && 0", 0, NO_NAMES, {}},
    {"0 && 0 || 1", 1, NO_NAMES, {}},
    {"5 && 7", 1, NO_NAMES, {}},
    {"((((3))))", 3, NO_NAMES, {}},
    {"1 ? 2 : 3 ? 4 : 5", 2, NO_NAMES, {}},
    {"1 ? 0 : 1 ? 4 : 5", 0, NO_NAMES, {}},
    {"0 ? 2 : 0 ? 4 : 5", 5, NO_NAMES, {}},
    {"1 ? 0 ? 3 : 4 : 5", 4, NO_NAMES, {}},
    {"0 ? 0 ? 3 : 4 : 5", 5, NO_NAMES, {}},
    {"0 || 0 ? 6 : 7", 7, NO_NAMES, {}},
    {"(1 ? 2 : 3) + 1", 3, NO_NAMES, {}},
    {"'a' + L'b'", 195, NO_NAMES, {}},
    // Comparisons give signed results: 3 > 2u is 1, and 1 - 2 is below 0.
    {"(3 > 2u) - 2 < 0", 1, NO_NAMES, {}},
    {"!5", 0, NO_NAMES, {}},
};

// Test names end in the row's index, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Grouping, Expressions, ::testing::ValuesIn(GROUPING_CASES));

// An empty list here is a failure without a message: only the status tells it from a result of 0.
// A misplaced constant does not stop the reading, so 1 2 3 reports both the 2 and the 3.
const ExprCase SYNTAX_CASES[] = {
    {"1 ? 2", 0, UNDECIDED, {UNTERMINATED}},
    {"1 +", 0, UNDECIDED, {UNTERMINATED}},
    {"", 0, UNDECIDED, {UNTERMINATED}},
    {"-", 0, UNDECIDED, {UNTERMINATED}},
    {"(1", 0, UNDECIDED, {"E:Missing \")\""}},
    {"((1)", 0, UNDECIDED, {"E:Missing \")\""}},
    {"1)", 0, UNDECIDED, {"E:Excessive \")\""}},
    {"(1))", 0, UNDECIDED, {"E:Excessive \")\""}},
    {"1 : 2", 0, UNDECIDED, {"E:Misplaced \":\", previous operator is \"(none)\""}},
    {"(1 : 2)", 0, UNDECIDED, {"E:Misplaced \":\", previous operator is \"(\""}},
    {"1 2", 0, UNDECIDED, {"E:Misplaced constant \"2\""}},
    {"1 2 3", 0, UNDECIDED, {"E:Misplaced constant \"2\"", "E:Misplaced constant \"3\""}},
    {"(1 2) + 3", 0, UNDECIDED, {"E:Misplaced constant \"2\""}},
    {"* 1", 0, UNDECIDED, {}},
    {"1 !", 0, UNDECIDED, {}},
    {"1 (2)", 0, UNDECIDED, {}},
    {"()", 0, UNDECIDED, {}},
    {"1 ~", 0, UNDECIDED, {}},
    {"1 + * 2", 0, UNDECIDED, {}},
    {"(1 ? 2) : 3", 0, UNDECIDED, {"E:Missing \")\""}},
};

INSTANTIATE_TEST_SUITE_P(Syntax, Expressions, ::testing::ValuesIn(SYNTAX_CASES));

// Signed overflow is an error and leaves the line undecided; unsigned overflow wraps with a
// warning. 4294967295 needs no suffix to be unsigned, so adding 1 gives 0. The lowest value is
// written -2147483647 - 1 because 2147483648 does not fit a signed 32-bit number. Shift counts are
// taken modulo 32 after the warning: 32 shifts by 0, and -1 shifts by 31, which turns 1 into
// INT32_MIN.
const ExprCase ARITHMETIC_CASES[] = {
    {"2147483647 + 1", 0, UNDECIDED, {range("+")}},
    {"2147483647u + 1", INT32_MIN, NO_NAMES, {}},
    {"4294967295 + 1", 0, NO_NAMES, {"W:Result of \"+\" is out of range"}},
    {"0xFFFFFFFF + 1", 0, NO_NAMES, {"W:Result of \"+\" is out of range"}},
    {"-2147483647 - 1", INT32_MIN, NO_NAMES, {}},
    {"-(-2147483647 - 1)", 0, UNDECIDED, {range("unary -")}},
    {"-1u", -1, NO_NAMES, {"W:Result of \"unary -\" is out of range"}},
    {"-1 * (-2147483647 - 1)", 0, UNDECIDED, {range("*")}},
    {"(-2147483647 - 1) * -1", 0, UNDECIDED, {range("*")}},
    {"65536 * 65536", 0, UNDECIDED, {range("*")}},
    {"65536u * 65536", 0, NO_NAMES, {"W:Result of \"*\" is out of range"}},
    {"(-2147483647 - 1) / -1", 0, UNDECIDED, {range("/")}},
    {"(-2147483647 - 1) % -1", 0, UNDECIDED, {range("%")}},
    {"0 / -1", 0, NO_NAMES, {not_portable("/")}},
    {"0 % -1", 0, NO_NAMES, {not_portable("%")}},
    {"-7 / 2", -3, NO_NAMES, {not_portable("/")}},
    {"-7 % 2", -1, NO_NAMES, {not_portable("%")}},
    {"1 / 0", 0, UNDECIDED, {"E:Division by zero"}},
    {"1 % 0", 0, UNDECIDED, {"E:Division by zero"}},
    {"1 << 32", 1, NO_NAMES, {"W:Illegal shift count \"32\""}},
    {"1 << -1", INT32_MIN, NO_NAMES, {"W:Illegal shift count \"-1\""}},
    {"-8 >> 1", -4, NO_NAMES, {not_portable(">>")}},
    {"0x80000000 >> 31", 1, NO_NAMES, {}},
    {"-1 < 0u", 0, NO_NAMES, {MINUS_ONE_CONVERTED}},
    {"-1 < 0", 1, NO_NAMES, {}},
    {"1 ? -1 : 0u", -1, NO_NAMES, {MINUS_ONE_CONVERTED}},
    {"0 ? 1u : -1", -1, NO_NAMES, {MINUS_ONE_CONVERTED}},
    {"(0 ? 1u : -1) > 0", 1, NO_NAMES, {MINUS_ONE_CONVERTED}},
    {"4294967296", 0, UNDECIDED, {"E:Constant \"4294967296\" out of range"}},
    {"'abcde' == 0", 0, UNDECIDED, {"E:Integer character constant 'abcde' is not accepted"}},
    {"08 || 1", 0, UNDECIDED, {"E:Not an integer \"08\""}},
};

INSTANTIATE_TEST_SUITE_P(Arithmetic, Expressions, ::testing::ValuesIn(ARITHMETIC_CASES));

// Both operands of &&, || and ?: are read and applied; the untaken ones neither report
// nor fail, however deeply the conditionals nest.
const ExprCase NONEVALUATED_CASES[] = {
    {"0 && 1 / 0", 0, NO_NAMES, {}},
    {"1 || 1 / 0", 1, NO_NAMES, {}},
    {"0 && 2147483647 + 1", 0, NO_NAMES, {}},
    {"0 && 4294967296", 0, NO_NAMES, {}},
    {"0 && -1 < 0u", 0, NO_NAMES, {}},
    {"0 && 1 << 32", 0, NO_NAMES, {}},
    {"0 && (-2147483647 - 1) / -1", 0, NO_NAMES, {}},
    {"0 && (-2147483647 - 1) % -1", 0, NO_NAMES, {}},
    {"0 && 'abcde'", 0, NO_NAMES, {}},
    {"0 && -7 / 2", 0, NO_NAMES, {}},
    {"1 || (1 && 1 / 0)", 1, NO_NAMES, {}},
    {"0 ? 1 / 0 : 2", 2, NO_NAMES, {}},
    {"1 ? 2 : 1 / 0", 2, NO_NAMES, {}},
    {"1 ? 2 : 0 ? 3 : 1 / 0", 2, NO_NAMES, {}},
    {"1 ? 2 : (1 ? 1 / 0 : 3)", 2, NO_NAMES, {}},
    {"0 ? (1 ? 1 / 0 : 2) : 3", 3, NO_NAMES, {}},
    {"0 ? (0 ? 2 : 1 / 0) : 3", 3, NO_NAMES, {}},
    {"0 && (1 ? 1 / 0 : 2)", 0, NO_NAMES, {}},
    // The operator that is reached is evaluated.
    {"0 || 1 / 0", 0, UNDECIDED, {"E:Division by zero"}},
    {"1 && 1 / 0", 0, UNDECIDED, {"E:Division by zero"}},
    {"0 ? 2 : 1 / 0", 0, UNDECIDED, {"E:Division by zero"}},
    {"1 ? 1 / 0 : 2", 0, UNDECIDED, {"E:Division by zero"}},
    {"1 ? (0 ? 2 : 1 / 0) : 3", 0, UNDECIDED, {"E:Division by zero"}},
    {"0 ? 2 : (1 ? 1 / 0 : 3)", 0, UNDECIDED, {"E:Division by zero"}},
    {"0 && 1 || 1 / 0", 0, UNDECIDED, {"E:Division by zero"}},
    // The conditional itself is applied as evaluated: its conversion warning stays.
    {"0 && (1 ? -1 : 0u)", 0, NO_NAMES, {MINUS_ONE_CONVERTED}},
    // Syntax is checked everywhere.
    {"0 && 08", 0, UNDECIDED, {"E:Not an integer \"08\""}},
};

INSTANTIATE_TEST_SUITE_P(NonEvaluated, Expressions, ::testing::ValuesIn(NONEVALUATED_CASES));

// A count of 0 or less gives an empty string.
std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// All 767 parentheses wait at once when the 1 is read, which is exactly the bound.
TEST_F(ExprTest, SevenHundredSixtySevenParenthesesFitTheOperatorStack) {
    Evaluation e = evaluate_line(repeat("(", 767) + "1" + repeat(")", 767));
    EXPECT_EQ(e.status, NO_NAMES);
    EXPECT_EQ(e.value, 1);
    EXPECT_TRUE(e.messages.empty());
}

// The minus waits beneath the parentheses, so the last ( would be the 768th entry and is the one
// the message names.
TEST_F(ExprTest, OneMoreWaitingOperatorOverflowsTheOperatorStack) {
    Evaluation e = evaluate_line("-" + repeat("(", 767) + "1" + repeat(")", 767));
    EXPECT_EQ(e.status, UNDECIDED);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, Messages{"E:More than 767 operators and parens stacked at ("});
}

// The waiting operators stay well below their own bound of 767 here, so it is the value stack that
// gives out.
TEST_F(ExprTest, FiveHundredTwelveValuesFitTheValueStack) {
    // Each `?` keeps its condition waiting: 511 of them and their operands fill 512 slots.
    Evaluation e = evaluate_line(repeat("1 ? ", 511) + "2" + repeat(" : 3", 511));
    // The 511 conditions and the 2 take every slot, so the first 3 is one value too many.
    EXPECT_EQ(e.messages, Messages{"E:More than 512 constants contained at 3"});
    EXPECT_EQ(e.status, UNDECIDED);

    // Now 510 conditions, the 2 and the first 3 make 512. Each finished conditional shrinks to one
    // value, which frees the room for the next 3.
    e = evaluate_line(repeat("1 ? ", 510) + "2" + repeat(" : 3", 510));
    EXPECT_TRUE(e.messages.empty());
    EXPECT_EQ(e.status, NO_NAMES);
    EXPECT_EQ(e.value, 2);
}

TEST_F(ExprTest, ErrorsAreCountedButNotShownWithoutTheirOption) {
    // Must come after SetUp, which shows errors, and before the evaluation. The next test's SetUp
    // sets it again, so nothing is restored here.
    O().errors_suppressed = 1;
    Evaluation e = evaluate_line("1 / 0");
    EXPECT_EQ(e.status, UNDECIDED);
    EXPECT_TRUE(e.messages.empty());
}

// The newline that ends the expression is left for whoever reads the line next, also when a
// parenthesis closes just before it.
TEST_F(ExprTest, ReaderStandsBeforeTheNewlineAfterSuccess) {
    EXPECT_EQ(evaluate_line("1 + 2").rest, "\n");
    EXPECT_EQ(evaluate_line("(1 ? 2 : 3)").rest, "\n");
}

// The * lacks a left operand, so evaluation stops right behind it and does not skip to the line
// end.
TEST_F(ExprTest, FailureLeavesTheRestOfTheLineUnread) {
    Evaluation e = evaluate_line("* 1 + 2");
    EXPECT_EQ(e.status, UNDECIDED);
    EXPECT_EQ(e.rest, " 1 + 2\n");
}

TEST_F(ExprTest, LineWithoutLineEndEndsTheExpression) {
    // The last line of a file: its NUL is followed by a LF that no reader takes.
    start_directive_line("1 + 2");
    // The text takes indexes 0 to 4, so this replaces the newline that start_directive_line put
    // after it. That is why the test calls eval_expression itself: evaluate_line leaves no moment
    // to change the buffer.
    R().source_top->buffer[5] = 0;
    R().source_top->buffer[6] = '\n';
    EvalStatus status;
    EXPECT_EQ(R().eval_expression(&status), 3);
    EXPECT_EQ(status, NO_NAMES);
    // The position is at the NUL, not behind it: the end was seen but not consumed, and the LF was
    // not reached.
    EXPECT_EQ(R().source_top->read_pos, R().source_top->buffer + 5);
}

}  // namespace

// Checked arithmetic on value-stack entries: results with their signedness, the usual
// conversion, overflow and division checks by mark, and the value that stands when a
// non-evaluated operation goes wrong.
#include "expr/arithmetic.h"

#include "tests/expr/expr_fixture.h"
#include "lex/tokenizer.h"

namespace {

// Lays operand entries in a small local array, passes apply_operator a pointer to the topmost one,
// and checks the entry it returns together with the messages the fixture captured. Two tables feed
// the parameterized tests for binary and unary operators, while the single tests cover the
// conditional, undecided operands, status, disabled warnings and direct calls of the signed and
// unsigned helpers. The sign of an entry doubles as the failure marker: when FAILED comes back,
// the value bits carry no meaning and are not compared.
constexpr int S = 1, U = 0, FAILED = -1;

// Negative values are held as their two's complement bits, so sv(-1) and uv(0xFFFFFFFF) differ in
// their sign field only.
ValueEntry sv(int32_t v) { return {static_cast<uint32_t>(v), S, EVAL_NO_NAMES}; }
ValueEntry uv(uint32_t v) { return {v, U, EVAL_NO_NAMES}; }

struct BinaryCase {
    ValueEntry left, right;
    // Also the index into OPERATOR_LABELS when a failing row is printed.
    int op;
    // Stored in nonevaluated for the duration of the call; 0 means the operation is evaluated, so
    // its errors and warnings count.
    int mark;
    // Ignored when sign is FAILED; such rows carry a filler 0.
    uint32_t bits;
    int sign;
    // The complete expected list, so an empty one asserts that the operation was silent.
    Messages messages;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BinaryCase. Operands print as raw bits: sv(-1) reads 4294967295, and uv(0xFFFFFFFF) the same
// with a u behind it.
void PrintTo(const BinaryCase &c, std::ostream *os) {
    *os << c.left.value_bits << (c.left.sign ? "" : "u") << " " << OPERATOR_LABELS[c.op] << " "
        << c.right.value_bits << (c.right.sign ? "" : "u") << " mark " << c.mark;
}

class BinaryOperations : public ExprTest, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(BinaryOperations, GiveThisEntry) {
    const BinaryCase &c = GetParam();
    // The 77 is a sentinel below the operands; the last check uses it to catch a write that
    // reaches too far down.
    ValueEntry stack[3] = {sv(77), c.left, c.right};
    R().nonevaluated = c.mark;
    ValueEntry *result = R().apply_operator(&stack[2], c.op);
    // Cleared straight after the call, so that the mark covers this one operation only.
    R().nonevaluated = 0;
    EXPECT_EQ(result, &stack[1]) << "the result goes into the left operand's entry";
    EXPECT_EQ(result->sign, c.sign);
    if (c.sign != FAILED) {
        EXPECT_EQ(result->value_bits, c.bits);
    }
    EXPECT_EQ(compact_messages(), c.messages);
    EXPECT_EQ(stack[0].value_bits, 77u) << "nothing below the operands is touched";
}

constexpr int32_t MIN = INT32_MIN;
constexpr int32_t MAX = INT32_MAX;
constexpr int SHORT = NONEVAL_SHORT;

// Leaves out the severity because it depends on the operands: rows prepend "E:" for signed
// overflow, which fails, and "W:" for unsigned wraparound, which still yields a value.
// not_portable includes its "W:" already.
std::string range(const char *label) { return std::string("Result of \"") + label + "\" is out of range"; }
std::string not_portable(const char *label) { return std::string("W:\"") + label + "\" of negative number isn't portable"; }

// Some rows sit right at a limit: 46341 * -46340 is -2147441940, just inside 32 bits, while 65536
// * 65536 is 2^32 and fails when signed. Shift counts are reduced to their low five bits: 33 acts
// as 1, -1 as 31, and 40 as 8, giving 0x100. An unsigned operand changes division too: 0xFFFFFFF9
// / 2 is 0x7FFFFFFC, where the same bits read as -7 give -3.
const BinaryCase BINARY_CASES[] = {
    {sv(MAX), sv(1), OP_ADD, 0, 0, FAILED, {"E:" + range("+")}},
    {uv(0x7FFFFFFF), sv(1), OP_ADD, 0, 0x80000000u, U, {}},
    {uv(0xFFFFFFFF), sv(1), OP_ADD, 0, 0, U, {"W:" + range("+")}},
    {sv(MIN + 1), sv(-1), OP_ADD, 0, 0x80000000u, S, {}},
    {sv(MIN), sv(-1), OP_ADD, 0, 0, FAILED, {"E:" + range("+")}},
    {sv(-MAX), sv(1), OP_SUB, 0, 0x80000000u, S, {}},
    {sv(MIN), sv(1), OP_SUB, 0, 0, FAILED, {"E:" + range("-")}},
    {sv(0), sv(MIN), OP_SUB, 0, 0, FAILED, {"E:" + range("-")}},
    {sv(-1), sv(MIN), OP_SUB, 0, 0x7FFFFFFF, S, {}},
    {uv(1), uv(2), OP_SUB, 0, 0xFFFFFFFFu, U, {"W:" + range("-")}},
    {sv(-1), sv(MIN), OP_MUL, 0, 0, FAILED, {"E:" + range("*")}},
    {sv(MIN), sv(-1), OP_MUL, 0, 0, FAILED, {"E:" + range("*")}},
    {sv(65536), sv(65536), OP_MUL, 0, 0, FAILED, {"E:" + range("*")}},
    {sv(46341), sv(-46340), OP_MUL, 0, static_cast<uint32_t>(-2147441940), S, {}},
    {uv(65536), sv(65536), OP_MUL, 0, 0, U, {"W:" + range("*")}},
    {sv(MIN), sv(-1), OP_DIV, 0, 0, FAILED, {"E:" + range("/")}},
    {sv(MIN), sv(-1), OP_MOD, 0, 0, FAILED, {"E:" + range("%")}},
    {sv(0), sv(-1), OP_DIV, 0, 0, S, {not_portable("/")}},
    {sv(0), sv(-1), OP_MOD, 0, 0, S, {not_portable("%")}},
    {sv(-7), sv(2), OP_DIV, 0, static_cast<uint32_t>(-3), S, {not_portable("/")}},
    {sv(-7), sv(2), OP_MOD, 0, static_cast<uint32_t>(-1), S, {not_portable("%")}},
    {sv(7), sv(-2), OP_MOD, 0, 1, S, {not_portable("%")}},
    {sv(7), sv(2), OP_DIV, 0, 3, S, {}},
    {uv(0xFFFFFFF9u), sv(2), OP_DIV, 0, 0x7FFFFFFCu, U, {}},
    {sv(1), sv(0), OP_DIV, 0, 0, FAILED, {"E:Division by zero"}},
    {sv(1), uv(0), OP_MOD, 0, 0, FAILED, {"E:Division by zero"}},
    {sv(1), sv(32), OP_SHL, 0, 1, S, {"W:Illegal shift count \"32\""}},
    {sv(1), sv(-1), OP_SHL, 0, 0x80000000u, S, {"W:Illegal shift count \"-1\""}},
    {sv(1), uv(0xFFFFFFFFu), OP_SHL, 0, 0x80000000u, S, {"W:Illegal shift count \"-1\""}},
    {sv(1), sv(31), OP_SHL, 0, 0x80000000u, S, {}},
    {uv(1), sv(33), OP_SHR, 0, 0, U, {"W:Illegal shift count \"33\""}},
    {sv(-8), sv(1), OP_SHR, 0, static_cast<uint32_t>(-4), S, {not_portable(">>")}},
    {sv(-1), sv(31), OP_SHR, 0, 0xFFFFFFFFu, S, {not_portable(">>")}},
    {uv(0x80000000u), sv(31), OP_SHR, 0, 1, U, {}},
    {sv(MAX), sv(30), OP_SHR, 0, 1, S, {}},
    // Shifts keep the left operand's signedness; the right one does not convert it.
    {sv(-8), uv(1), OP_SHR, 0, static_cast<uint32_t>(-4), S, {not_portable(">>")}},
    {sv(-1), uv(0), OP_LT, 0, 0, S,
     {"W:Negative numeric \"-1\" is converted to positive \"4294967295\""}},
    {uv(0), sv(-2), OP_LT, 0, 1, S,
     {"W:Negative numeric \"-2\" is converted to positive \"4294967294\""}},
    {sv(-1), sv(0), OP_LT, 0, 1, S, {}},
    {sv(3), uv(2), OP_GT, 0, 1, S, {}},
    {sv(MIN), sv(MAX), OP_LE, 0, 1, S, {}},
    {uv(0x80000000u), sv(MAX), OP_GE, 0, 1, S, {}},
    {sv(-1), uv(0xFFFFFFFFu), OP_EQ, 0, 1, S,
     {"W:Negative numeric \"-1\" is converted to positive \"4294967295\""}},
    {sv(1), sv(2), OP_NE, 0, 1, S, {}},
    {sv(-1), uv(0xF0), OP_BITAND, 0, 0xF0, U,
     {"W:Negative numeric \"-1\" is converted to positive \"4294967295\""}},
    {sv(5), sv(3), OP_BITXOR, 0, 6, S, {}},
    {sv(5), sv(3), OP_BITOR, 0, 7, S, {}},
    // && and || give a signed truth value and convert nothing.
    {sv(-1), uv(2), OP_AND, 0, 1, S, {}},
    {uv(0), sv(0), OP_OR, 0, 0, S, {}},
    {sv(0), sv(-3), OP_OR, 0, 1, S, {}},
    // Not evaluated: nothing is reported, nothing fails.
    {sv(MAX), sv(1), OP_ADD, SHORT, 0x80000000u, S, {}},
    {sv(65536), sv(65536), OP_MUL, NONEVAL_BRANCH, 0, S, {}},
    {sv(MIN), sv(-1), OP_DIV, SHORT, 0x80000000u, S, {}},
    {sv(MIN), sv(-1), OP_MOD, SHORT, 0, S, {}},
    {sv(1), sv(0), OP_DIV, SHORT, 0xFFFFFFFFu, S, {}},
    {sv(-1), uv(0), OP_MOD, SHORT, 0xFFFFFFFFu, U, {}},
    {sv(1), sv(40), OP_SHL, SHORT, 0x100, S, {}},
    {sv(-7), sv(2), OP_DIV, SHORT, static_cast<uint32_t>(-3), S, {}},
    {sv(-1), uv(0), OP_LT, SHORT, 0, S, {}},
    {uv(1), uv(2), OP_SUB, SHORT, 0xFFFFFFFFu, U, {}},
};

// Tests are numbered by row position, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, BinaryOperations, ::testing::ValuesIn(BINARY_CASES));

struct UnaryCase {
    ValueEntry operand;
    int op;
    uint32_t bits;
    int sign;
    Messages messages;
};

// Rows have no mark, so these operations run with nonevaluated as the fixture leaves it.
class UnaryOperations : public ExprTest, public ::testing::WithParamInterface<UnaryCase> {};

TEST_P(UnaryOperations, GiveThisEntry) {
    const UnaryCase &c = GetParam();
    ValueEntry stack[2] = {sv(77), c.operand};
    ValueEntry *result = R().apply_operator(&stack[1], c.op);
    // With a single operand the result replaces it in place, so the returned pointer equals the
    // one passed in.
    EXPECT_EQ(result, &stack[1]);
    EXPECT_EQ(result->sign, c.sign);
    if (c.sign != FAILED) {
        EXPECT_EQ(result->value_bits, c.bits);
    }
    EXPECT_EQ(compact_messages(), c.messages);
}

// Negation fails for signed MIN, as 2147483648 does not fit, yet unsigned 1 wraps to 0xFFFFFFFF
// with a warning and unsigned 0 stays 0 silently. Logical not gives a signed result even for an
// unsigned operand.
const UnaryCase UNARY_CASES[] = {
    {sv(5), OP_POS, 5, S, {}},
    {uv(5), OP_POS, 5, U, {}},
    {sv(5), OP_NEG, static_cast<uint32_t>(-5), S, {}},
    {sv(MIN), OP_NEG, 0, FAILED, {"E:" + range("unary -")}},
    {uv(1), OP_NEG, 0xFFFFFFFFu, U, {"W:" + range("unary -")}},
    {uv(0), OP_NEG, 0, U, {}},
    {sv(0), OP_COMPL, 0xFFFFFFFFu, S, {}},
    {uv(0), OP_COMPL, 0xFFFFFFFFu, U, {}},
    {sv(5), OP_NOT, 0, S, {}},
    {uv(0), OP_NOT, 1, S, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, UnaryOperations, ::testing::ValuesIn(UNARY_CASES));

// The entries are condition, second and third operand, and the result lands two below the top. In
// 1 ? -1 : 0u the unsigned branch that is not chosen still makes the result unsigned, turning -1
// into 0xFFFFFFFF with a warning.
TEST_F(ExprTest, ConditionalPicksByTheConditionAndConvertsBothBranches) {
    ValueEntry stack[3] = {sv(1), sv(-1), uv(0)};
    ValueEntry *result = R().apply_operator(&stack[2], OP_COLON);
    EXPECT_EQ(result, &stack[0]) << "the result goes into the condition's entry";
    EXPECT_EQ(result->value_bits, 0xFFFFFFFFu);
    EXPECT_EQ(result->sign, U);
    EXPECT_EQ(compact_messages(),
              Messages{"W:Negative numeric \"-1\" is converted to positive \"4294967295\""});

    ValueEntry other[3] = {uv(0), sv(4), sv(5)};
    result = R().apply_operator(&other[2], OP_COLON);
    EXPECT_EQ(result->value_bits, 5u);
    EXPECT_EQ(result->sign, S) << "the condition's own signedness does not count";
}

// An undecided status on either operand suppresses the message but not the failure; the same
// division with plain operands reports "Division by zero" in the table.
TEST_F(ExprTest, DivisionByZeroAfterAnUnknownNameFailsSilently) {
    ValueEntry unknown_left[2] = {{7, S, EVAL_UNDECIDED}, sv(0)};
    EXPECT_EQ(R().apply_operator(&unknown_left[1], OP_DIV)->sign, FAILED);
    ValueEntry unknown_right[2] = {sv(7), {0, S, EVAL_UNDECIDED}};
    EXPECT_EQ(R().apply_operator(&unknown_right[1], OP_MOD)->sign, FAILED);
    EXPECT_TRUE(compact_messages().empty());
}

// The product is written over the left entry, whose DECIDED status has to survive; the UNDECIDED
// of the right operand is not merged in here.
TEST_F(ExprTest, ResultKeepsItsOwnStatusAtPush) {
    ValueEntry stack[2] = {{2, S, EVAL_DECIDED}, {3, S, EVAL_UNDECIDED}};
    ValueEntry *result = R().apply_operator(&stack[1], OP_MUL);
    EXPECT_EQ(result->value_bits, 6u);
    EXPECT_EQ(result->status_at_push, EVAL_DECIDED);
}

// Disabling the class silences messages without altering results: 0xFFFFFFFF + 1 still wraps to 0,
// and -8 >> 33 still shifts by 1 to give -4.
TEST_F(ExprTest, ArithmeticWarningsNeedTheirClass) {
    O().warning_classes = 0;
    ValueEntry stack[2] = {uv(0xFFFFFFFFu), sv(1)};
    EXPECT_EQ(R().apply_operator(&stack[1], OP_ADD)->value_bits, 0u);
    ValueEntry shift[2] = {sv(-8), sv(33)};
    EXPECT_EQ(R().apply_operator(&shift[1], OP_SHR)->value_bits, static_cast<uint32_t>(-4));
    EXPECT_TRUE(compact_messages().empty());
}

// Calls the helpers without going through apply_operator, with the operands as plain values. Both
// must return all ones for a zero divisor, since a real integer division by zero would kill the
// process on x86.
TEST_F(ExprTest, DirectDivisionByZeroDoesNotTrap) {
    ValueEntry stack[1] = {sv(1)};
    ValueEntry *entry = &stack[0];
    EXPECT_EQ(R().apply_signed(&entry, 1, 0, OP_DIV), 0xFFFFFFFFu);
    EXPECT_EQ(R().apply_unsigned(&entry, 1, 0, OP_MOD), 0xFFFFFFFFu);
}

}  // namespace

// Conditions at 64 bits (-A 64): constants up to 64 bits with their suffixes and the
// signedness they give, the usual conversion at 64 bits, and the overflow, division and
// shift checks at that width, which must neither trap nor let a wrong value decide; and
// what stays as it was at 32 bits.
#include "expr/arithmetic.h"

#include "tests/expr/expr_fixture.h"

namespace {

constexpr int S = 1, U = 0, REJECTED = -1;
constexpr int SHORT = NONEVAL_SHORT;

struct WideConstantCase {
    const char *text;
    int mark;  ///< nonevaluated while the constant is read
    uint64_t bits;
    int sign;
    Messages messages;
};

void PrintTo(const WideConstantCase &c, std::ostream *os) { *os << c.text << " mark " << c.mark; }

/// Reads `text` at `width` as the operand reader hands a number over.
void read_constant(const Arithmetic &width, const char *text, int mark) {
    R().width = width;
    R().nonevaluated = mark;
    R().parse_integer_constant(text);
    R().nonevaluated = 0;
    R().width = ARITHMETIC_32;
}

class WideConstants : public ExprTest, public ::testing::WithParamInterface<WideConstantCase> {};

TEST_P(WideConstants, ConvertToThisOperandAt64Bits) {
    const WideConstantCase &c = GetParam();
    read_constant(ARITHMETIC_64, c.text, c.mark);
    EXPECT_EQ(R().current_operand.sign, c.sign);
    if (c.sign != REJECTED) {
        EXPECT_EQ(R().current_operand.value_bits, c.bits);
    }
    EXPECT_EQ(compact_messages(), c.messages);
}

std::string not_integer(const char *text) { return std::string("E:Not an integer \"") + text + "\""; }
std::string out_of_range(const char *text) { return std::string("E:Constant \"") + text + "\" out of range"; }

const WideConstantCase WIDE_CONSTANT_CASES[] = {
    // Beyond 32 bits a constant is a value, signed while it fits 63 bits.
    {"4294967296", 0, 0x100000000u, S, {}},
    {"0xFFFFFFFF", 0, 0xFFFFFFFFu, S, {}},
    {"0x100000000", 0, 0x100000000u, S, {}},
    {"9223372036854775807", 0, 0x7FFFFFFFFFFFFFFFu, S, {}},
    {"0x7FFFFFFFFFFFFFFF", 0, 0x7FFFFFFFFFFFFFFFu, S, {}},
    // Beyond 63 bits it is unsigned, in every base.
    {"9223372036854775808", 0, 0x8000000000000000u, U, {}},
    {"18446744073709551615", 0, UINT64_MAX, U, {}},
    {"0x8000000000000000", 0, 0x8000000000000000u, U, {}},
    {"0xffffffffffffffff", 0, UINT64_MAX, U, {}},
    {"01777777777777777777777", 0, UINT64_MAX, U, {}},
    {"0b1111111111111111111111111111111111111111111111111111111111111111", 0, UINT64_MAX, U, {}},
    {"0b111111111111111111111111111111111111111111111111111111111111111", 0, 0x7FFFFFFFFFFFFFFFu, S, {}},
    // Beyond 64 bits it is out of range where evaluated, and wraps silently elsewhere.
    {"18446744073709551616", 0, 0, REJECTED, {out_of_range("18446744073709551616")}},
    {"0x10000000000000000", 0, 0, REJECTED, {out_of_range("0x10000000000000000")}},
    {"02000000000000000000000", 0, 0, REJECTED, {out_of_range("02000000000000000000000")}},
    {"0b10000000000000000000000000000000000000000000000000000000000000000", 0, 0, REJECTED,
     {out_of_range("0b10000000000000000000000000000000000000000000000000000000000000000")}},
    {"18446744073709551616", SHORT, 0, S, {}},
    {"18446744073709551617", NONEVAL_BRANCH, 1, S, {}},
    {"0x1FFFFFFFFFFFFFFFF", SHORT, UINT64_MAX, U, {}},
    // The suffixes of long long in their usual spellings; u makes the value unsigned.
    {"1LL", 0, 1, S, {}},
    {"1ll", 0, 1, S, {}},
    {"1ULL", 0, 1, U, {}},
    {"1ull", 0, 1, U, {}},
    {"1llu", 0, 1, U, {}},
    {"1LLU", 0, 1, U, {}},
    {"1uLL", 0, 1, U, {}},
    {"1Ull", 0, 1, U, {}},
    {"0xFFFFFFFFFFFFFFFFLL", 0, UINT64_MAX, U, {}},
    {"1l", 0, 1, S, {}},
    {"1uu", 0, 0, REJECTED, {not_integer("1uu")}},
    {"1ULLU", 0, 0, REJECTED, {not_integer("1ULLU")}},
    // The Windows compilers' i64, with an optional u in front, in either case.
    {"1i64", 0, 1, S, {}},
    {"1I64", 0, 1, S, {}},
    {"1ui64", 0, 1, U, {}},
    {"1UI64", 0, 1, U, {}},
    {"1Ui64", 0, 1, U, {}},
    {"1uI64", 0, 1, U, {}},
    {"0x7FFFFFFFFFFFFFFFi64", 0, 0x7FFFFFFFFFFFFFFFu, S, {}},
    {"18446744073709551615i64", 0, UINT64_MAX, U, {}},
    {"1i64u", 0, 0, REJECTED, {not_integer("1i64u")}},
    {"1i32", 0, 0, REJECTED, {not_integer("1i32")}},
    {"1i6", 0, 0, REJECTED, {not_integer("1i6")}},
    {"1i644", 0, 0, REJECTED, {not_integer("1i644")}},
    {"1Li64", 0, 0, REJECTED, {not_integer("1Li64")}},
    {"1uui64", 0, 0, REJECTED, {not_integer("1uui64")}},
    {"1i", 0, 0, REJECTED, {not_integer("1i")}},
};

INSTANTIATE_TEST_SUITE_P(Table, WideConstants, ::testing::ValuesIn(WIDE_CONSTANT_CASES));

// -A 32 reads constants exactly as before: l and LL change nothing, i64 is no suffix, and
// 32 bits are the limit.
TEST_F(ExprTest, ThirtyTwoBitsKeepTheirSuffixesAndRange) {
    struct Case {
        const char *text;
        uint64_t bits;
        int sign;
        Messages messages;
    };
    const Case cases[] = {
        {"1LL", 1, S, {}},
        {"1ULL", 1, U, {}},
        {"1llu", 1, U, {}},
        {"0xFFFFFFFFLL", 0xFFFFFFFFu, U, {}},
        {"0xFFFFFFFF", 0xFFFFFFFFu, U, {}},
        {"1i64", 0, REJECTED, {not_integer("1i64")}},
        {"1ui64", 0, REJECTED, {not_integer("1ui64")}},
        {"4294967296LL", 0, REJECTED, {out_of_range("4294967296LL")}},
    };
    for (const Case &c : cases) {
        read_constant(ARITHMETIC_32, c.text, 0);
        EXPECT_EQ(R().current_operand.sign, c.sign) << c.text;
        if (c.sign != REJECTED) {
            EXPECT_EQ(R().current_operand.value_bits, c.bits) << c.text;
        }
        EXPECT_EQ(compact_messages(), c.messages) << c.text;
        captured_messages.clear();
    }
}

// ---- whole conditions at 64 bits ----------------------------------------------------------

struct WideCase {
    std::string line;
    int64_t value;
    EvalStatus status;
    Messages messages;
};

void PrintTo(const WideCase &c, std::ostream *os) { *os << ::testing::PrintToString(c.line); }

class WideExpressions : public ExprTest, public ::testing::WithParamInterface<WideCase> {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        O().arithmetic_bits = 64;
    }
};

TEST_P(WideExpressions, EvaluateToThisAt64Bits) {
    const WideCase &c = GetParam();
    Evaluation e = evaluate_line(c.line);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.messages, c.messages);
    EXPECT_EQ(R().width.bits, 32) << "the width is the evaluation's own";
}

std::string range(const char *label) { return std::string("E:Result of \"") + label + "\" is out of range"; }
std::string wrapped(const char *label) { return std::string("W:Result of \"") + label + "\" is out of range"; }
std::string not_portable(const char *label) {
    return std::string("W:\"") + label + "\" of negative number isn't portable";
}
std::string converted(const char *negative, const char *positive) {
    return std::string("W:Negative numeric \"") + negative + "\" is converted to positive \"" + positive + "\"";
}

constexpr int64_t MIN64 = INT64_MIN;
constexpr int64_t MAX64 = INT64_MAX;
/// The smallest value written as a condition can write it.
const std::string MIN_TEXT = "(-9223372036854775807 - 1)";

const WideCase VALUE_CASES[] = {
    {"0x100000000 > 1", 1, NO_NAMES, {}},
    {"4294967296", 4294967296, NO_NAMES, {}},
    {"1 << 32", 4294967296, NO_NAMES, {}},
    {"65536 * 65536", 4294967296, NO_NAMES, {}},
    {"2147483647 + 1", 2147483648, NO_NAMES, {}},
    {"-2147483647 - 2", -2147483649, NO_NAMES, {}},
    // 0xFFFFFFFF is a signed value now: -1 is not converted to meet it.
    {"-1 == 0xFFFFFFFF", 0, NO_NAMES, {}},
    {"0xFFFFFFFF > -1", 1, NO_NAMES, {}},
    {"9223372036854775807", MAX64, NO_NAMES, {}},
    {MIN_TEXT, MIN64, NO_NAMES, {}},
    // The usual conversion at 64 bits.
    {"-1 < 0u", 0, NO_NAMES, {converted("-1", "18446744073709551615")}},
    {"18446744073709551615 == -1", 1, NO_NAMES, {converted("-1", "18446744073709551615")}},
    {"9223372036854775808 == " + MIN_TEXT, 1, NO_NAMES,
     {converted("-9223372036854775808", "9223372036854775808")}},
    {"1 ? -1 : 0u", -1, NO_NAMES, {converted("-1", "18446744073709551615")}},
    {"(1 ? -1 : 0u) > 0", 1, NO_NAMES, {converted("-1", "18446744073709551615")}},
    {"-1LL < 0ULL", 0, NO_NAMES, {converted("-1", "18446744073709551615")}},
    {"~0u == 18446744073709551615", 1, NO_NAMES, {}},
    {"~0", -1, NO_NAMES, {}},
    // A character constant is an int of four bytes: positive at 64 bits.
    {"'\\xff\\xff\\xff\\xff' > -1", 1, NO_NAMES,
     {"W:Multi-character or multi-byte character constant '\\xff\\xff\\xff\\xff' isn't portable"}},
    {"'abcde'", 0, UNDECIDED, {"E:Integer character constant 'abcde' is not accepted"}},
};

INSTANTIATE_TEST_SUITE_P(Values, WideExpressions, ::testing::ValuesIn(VALUE_CASES));

const WideCase CHECK_CASES[] = {
    // Signed overflow fails, labelled by the operator; unsigned wrap-around warns.
    {"9223372036854775807 + 1", 0, UNDECIDED, {range("+")}},
    {"9223372036854775807u + 1", MIN64, NO_NAMES, {}},
    {"18446744073709551615 + 1", 0, NO_NAMES, {wrapped("+")}},
    {MIN_TEXT + " - 1", 0, UNDECIDED, {range("-")}},
    {"-9223372036854775807 - 1", MIN64, NO_NAMES, {}},
    {"0u - 1", -1, NO_NAMES, {wrapped("-")}},
    {"-" + MIN_TEXT, 0, UNDECIDED, {range("unary -")}},
    {"-1u", -1, NO_NAMES, {wrapped("unary -")}},
    {"3037000499 * 3037000499", 9223372030926249001, NO_NAMES, {}},
    {"3037000500 * 3037000500", 0, UNDECIDED, {range("*")}},
    {"-3037000500 * 3037000500", 0, UNDECIDED, {range("*")}},
    {"-3037000499 * -3037000499", 9223372030926249001, NO_NAMES, {}},
    {"4294967296 * 4294967296", 0, UNDECIDED, {range("*")}},
    {"-1 * " + MIN_TEXT, 0, UNDECIDED, {range("*")}},
    {MIN_TEXT + " * -1", 0, UNDECIDED, {range("*")}},
    {"-4611686018427387904 * 2", MIN64, NO_NAMES, {}},
    {"4611686018427387904 * 2", 0, UNDECIDED, {range("*")}},
    {"4294967296u * 4294967296", 0, NO_NAMES, {wrapped("*")}},
    {"4294967295u * 4294967297", -1, NO_NAMES, {}},
    // The one quotient beyond the range fails and never traps; others are truncated.
    {MIN_TEXT + " / -1", 0, UNDECIDED, {range("/")}},
    {MIN_TEXT + " % -1", 0, UNDECIDED, {range("%")}},
    {MIN_TEXT + " / 1", MIN64, NO_NAMES, {not_portable("/")}},
    {"-7 / 2", -3, NO_NAMES, {not_portable("/")}},
    {"-7 % 2", -1, NO_NAMES, {not_portable("%")}},
    {"18446744073709551615 / 2", MAX64, NO_NAMES, {}},
    {"1 / 0", 0, UNDECIDED, {"E:Division by zero"}},
    {"4294967296 % 0", 0, UNDECIDED, {"E:Division by zero"}},
    // Shift counts from 64 up (or negative) warn, and shift modulo 64.
    {"1 << 63", MIN64, NO_NAMES, {}},
    {"1 << 64", 1, NO_NAMES, {"W:Illegal shift count \"64\""}},
    {"1 << -1", MIN64, NO_NAMES, {"W:Illegal shift count \"-1\""}},
    {"1 << 4294967296", 1, NO_NAMES, {"W:Illegal shift count \"4294967296\""}},
    {"-8 >> 1", -4, NO_NAMES, {not_portable(">>")}},
    {MIN_TEXT + " >> 63", -1, NO_NAMES, {not_portable(">>")}},
    {"0x8000000000000000 >> 63", 1, NO_NAMES, {}},
    {"0xFFFFFFFFFFFFFFFF << 4 >> 4", 0x0FFFFFFFFFFFFFFF, NO_NAMES, {}},
};

INSTANTIATE_TEST_SUITE_P(Checks, WideExpressions, ::testing::ValuesIn(CHECK_CASES));

// What is not evaluated neither reports nor fails at 64 bits either, and the quotients
// that would trap are not computed there.
const WideCase NONEVALUATED_CASES[] = {
    {"0 && " + MIN_TEXT + " / -1", 0, NO_NAMES, {}},
    {"0 && " + MIN_TEXT + " % -1", 0, NO_NAMES, {}},
    {"1 || 9223372036854775807 + 1", 1, NO_NAMES, {}},
    {"0 ? 18446744073709551616 : 2", 2, NO_NAMES, {}},
    {"0 && 1 << 64", 0, NO_NAMES, {}},
    {"0 && 1 / 0", 0, NO_NAMES, {}},
};

INSTANTIATE_TEST_SUITE_P(NonEvaluated, WideExpressions, ::testing::ValuesIn(NONEVALUATED_CASES));

// The arithmetic on its own, at 64 bits: the entry and the signedness of the result.
TEST_F(ExprTest, OperatorsAt64BitsMaskNothingAwayAndKeepTheSignedness) {
    R().width = ARITHMETIC_64;
    ValueEntry shift[2] = {{1, S, EVAL_NO_NAMES}, {40, S, EVAL_NO_NAMES}};
    ValueEntry *r = R().apply_operator(&shift[1], OP_SHL);
    EXPECT_EQ(r->value_bits, uint64_t{1} << 40);
    EXPECT_EQ(r->sign, S);
    ValueEntry complement[1] = {{0, U, EVAL_NO_NAMES}};
    r = R().apply_operator(&complement[0], OP_COMPL);
    EXPECT_EQ(r->value_bits, UINT64_MAX);
    EXPECT_EQ(r->sign, U);
    // Not evaluated: a zero divisor leaves all ones of the width.
    ValueEntry divide[2] = {{5, S, EVAL_NO_NAMES}, {0, S, EVAL_NO_NAMES}};
    R().nonevaluated = SHORT;
    r = R().apply_operator(&divide[1], OP_DIV);
    R().nonevaluated = 0;
    EXPECT_EQ(r->value_bits, UINT64_MAX);
    R().width = ARITHMETIC_32;
    EXPECT_TRUE(compact_messages().empty());
}

}  // namespace

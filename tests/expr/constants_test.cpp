// Integer and character constants: bases, suffixes and the signedness they give, the
// range checks that only evaluated constants get, escapes, universal character names and
// the packing of multi-character constants.
#include "expr/constants.h"

#include "tests/expr/expr_fixture.h"

namespace {

// The values expected in `current_operand.sign`: 1 for a signed operand, 0 for an unsigned one, -1
// where the text gives no operand. REJECTED also switches off the comparison of the value.
constexpr int S = 1, U = 0, REJECTED = -1;

struct ConstantCase {
    const char *text;
    int mark;  ///< nonevaluated while the constant is read
    // All 32 bits of the operand. Rows marked REJECTED carry a 0 here that is never compared.
    uint32_t bits;
    int sign;
    // Compared as a whole, so an empty list asserts that nothing was reported.
    Messages messages;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a failing row. The mark
// is printed because the same text can stand in a table twice: "08" is tried both evaluated and
// under NONEVAL_SHORT.
void PrintTo(const ConstantCase &c, std::ostream *os) { *os << c.text << " mark " << c.mark; }

class IntegerConstants : public ExprTest, public ::testing::WithParamInterface<ConstantCase> {};

TEST_P(IntegerConstants, ConvertToThisOperand) {
    const ConstantCase &c = GetParam();
    // Must be set before the parse, since it decides whether an oversized constant is an error or
    // wraps silently.
    R().nonevaluated = c.mark;
    R().parse_integer_constant(c.text);
    R().nonevaluated = 0;
    EXPECT_EQ(R().current_operand.sign, c.sign);
    // After a rejection only the sign means anything, so the test makes no claim about the bits
    // left behind.
    if (c.sign != REJECTED) {
        EXPECT_EQ(R().current_operand.value_bits, c.bits);
    }
    EXPECT_EQ(compact_messages(), c.messages);
}

// Bit 31 of the value makes a constant unsigned even without a suffix, in decimal too: 2147483647
// is signed, 2147483648 is not. When nothing is evaluated, the wrapped value decides: 99999999999
// less 23 times 4294967296 is 1215752191, bit 31 clear, so signed, while 0x1FFFFFFFF wraps to
// 0xFFFFFFFF and is unsigned. A bare "0x" counts as 0, though a bare "0b" is refused.
const ConstantCase INTEGER_CASES[] = {
    {"0", 0, 0, S, {}},
    {"0x", 0, 0, S, {}},
    {"010", 0, 8, S, {}},
    {"00", 0, 0, S, {}},
    {"0x1F", 0, 31, S, {}},
    {"0X1f", 0, 31, S, {}},
    {"0xfFfF", 0, 0xFFFF, S, {}},
    {"2147483647", 0, 0x7FFFFFFF, S, {}},
    {"2147483648", 0, 0x80000000u, U, {}},
    {"4294967295", 0, 0xFFFFFFFFu, U, {}},
    {"0x80000000", 0, 0x80000000u, U, {}},
    {"037777777777", 0, 0xFFFFFFFFu, U, {}},
    {"1u", 0, 1, U, {}},
    {"1U", 0, 1, U, {}},
    {"1lu", 0, 1, U, {}},
    {"1uL", 0, 1, U, {}},
    {"1LL", 0, 1, S, {}},
    {"1lul", 0, 1, U, {}},
    {"0xffffffffL", 0, 0xFFFFFFFFu, U, {}},
    {"1uu", 0, 0, REJECTED, {"E:Not an integer \"1uu\""}},
    {"1Uu", 0, 0, REJECTED, {"E:Not an integer \"1Uu\""}},
    {"08", 0, 0, REJECTED, {"E:Not an integer \"08\""}},
    {"1.5", 0, 0, REJECTED, {"E:Not an integer \"1.5\""}},
    {"1e3", 0, 0, REJECTED, {"E:Not an integer \"1e3\""}},
    {"0x1e+1", 0, 0, REJECTED, {"E:Not an integer \"0x1e+1\""}},
    {"1a", 0, 0, REJECTED, {"E:Not an integer \"1a\""}},
    // Binary constants: `0b1` is 1; a 0b without a binary digit is no integer.
    {"0b1", 0, 1, 1, {}},
    {"0B101u", 0, 5, 0, {}},
    {"0b", 0, 0, REJECTED, {"E:Not an integer \"0b\""}},
    {"0b2", 0, 0, REJECTED, {"E:Not an integer \"0b2\""}},
    {"1_", 0, 0, REJECTED, {"E:Not an integer \"1_\""}},
    {".5", 0, 0, REJECTED, {"E:Not an integer \".5\""}},
    {"1\xB5", 0, 0, REJECTED, {"E:Not an integer \"1\xB5\""}},
    // Syntax is checked in non-evaluated parts as well.
    {"08", NONEVAL_SHORT, 0, REJECTED, {"E:Not an integer \"08\""}},
    {"4294967296", 0, 0, REJECTED, {"E:Constant \"4294967296\" out of range"}},
    {"0x100000000", 0, 0, REJECTED, {"E:Constant \"0x100000000\" out of range"}},
    {"040000000000", 0, 0, REJECTED, {"E:Constant \"040000000000\" out of range"}},
    {"99999999999u", 0, 0, REJECTED, {"E:Constant \"99999999999u\" out of range"}},
    // Not evaluated: the value wraps modulo 2 to the 32nd, silently.
    {"4294967296", NONEVAL_SHORT, 0, S, {}},
    {"4294967297", NONEVAL_BRANCH, 1, S, {}},
    {"99999999999", NONEVAL_SHORT, 1215752191u, S, {}},
    {"0x1FFFFFFFF", NONEVAL_SHORT, 0xFFFFFFFFu, U, {}},
};

// Rows are named by their index in the table, so inserting one renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Table, IntegerConstants, ::testing::ValuesIn(INTEGER_CASES));

// A fixture class of its own keeps the tables apart: a suite instantiated on IntegerConstants
// would run its rows through every TEST_P of that class.
class CharConstants : public ExprTest, public ::testing::WithParamInterface<ConstantCase> {};

TEST_P(CharConstants, ConvertToThisOperand) {
    const ConstantCase &c = GetParam();
    R().nonevaluated = c.mark;
    // The text goes in with its quotes and any L prefix, as a directive would spell it.
    R().parse_char_constant(c.text);
    R().nonevaluated = 0;
    EXPECT_EQ(R().current_operand.sign, c.sign);
    if (c.sign != REJECTED) {
        EXPECT_EQ(R().current_operand.value_bits, c.bits);
    }
    EXPECT_EQ(compact_messages(), c.messages);
}

const char *const MULTI = "W:Multi-character or multi-byte character constant ";
// Builds the expected warning around the constant as spelled in the source, escapes unresolved.
std::string multi(const char *text) { return std::string(MULTI) + text + " isn't portable"; }

const ConstantCase CHAR_CASES[] = {
    {"'a'", 0, 97, S, {}},
    {"'\\377'", 0, 255, S, {}},
    {"'\\0'", 0, 0, S, {}},
    {"'\\x41'", 0, 65, S, {}},
    {"'\\n'", 0, 10, S, {}},
    {"'\\''", 0, 39, S, {}},
    {"'\\\\'", 0, 92, S, {}},
    {"'\\\"'", 0, 34, S, {}},
    {"'\\?'", 0, 63, S, {}},
    {"'\\a\\b\\f\\v'", 0, 0x07080C0B, S, {multi("'\\a\\b\\f\\v'")}},
    {"'\\r\\t'", 0, 0x0D09, S, {multi("'\\r\\t'")}},
    {"'\xE9'", 0, 0xE9, S, {}},
    {"'\x82\xA0'", 0, 0x82A0, S, {multi("'\x82\xA0'")}},
    {"'ab'", 0, 0x6162, S, {multi("'ab'")}},
    {"'abcd'", 0, 0x61626364, S, {multi("'abcd'")}},
    {"'\\xff\\xff\\xff\\xff'", 0, 0xFFFFFFFFu, U, {multi("'\\xff\\xff\\xff\\xff'")}},
    {"'abcde'", 0, 0, REJECTED, {"E:Integer character constant 'abcde' is not accepted"}},
    {"L'a'", 0, 97, S, {}},
    {"L'ab'", 0, 0x610062, S, {"W:Multi-character wide character constant L'ab' isn't portable"}},
    {"L'abc'", 0, 0, REJECTED, {"E:Wide character constant L'abc' is not accepted"}},
    {"'\\777'", 0, 0, REJECTED, {"E:8 bits can't represent in escape sequence '\\777'"}},
    {"'\\x100'", 0, 0, REJECTED, {"E:8 bits can't represent in escape sequence '\\x100'"}},
    {"'\\x12345'", 0, 0, REJECTED, {"E:8 bits can't represent in escape sequence '\\x12345'"}},
    {"L'\\777'", 0, 511, S, {}},
    {"L'\\xFFFF'", 0, 0xFFFF, S, {}},
    {"L'\\x10000'", 0, 0, REJECTED, {"E:16 bits can't represent in escape sequence '\\x10000'"}},
    // Octal stops after three digits: the 4 is a character of its own.
    {"'\\1234'", 0, 0x5334, S, {multi("'\\1234'")}},
    {"'\\q'", 0, 0x5C71, S, {"W:Undefined escape sequence '\\q'", multi("'\\q'")}},
    {"'\\x'", 0, 0x5C78, S, {"W:Undefined escape sequence '\\x'", multi("'\\x'")}},
    {"'\\xg'", 0, 0x5C7867, S, {"W:Undefined escape sequence '\\x'", multi("'\\xg'")}},
    {"'\\u12'", 0, 0x5C753132, S, {"W:Undefined escape sequence '\\u12'", multi("'\\u12'")}},
    {"'\\U1234567'", 0, 0, REJECTED,
     {"W:Undefined escape sequence '\\U1234567'", "E:Integer character constant '\\U1234567' is not accepted"}},
    {"'\\u00e9'", 0, 0xE9, S, {}},
    {"'\\u00E9'", 0, 0xE9, S, {}},
    {"'\\u0041'", 0, 0x41, S, {"E:UCN cannot specify a value \"00000041\""}},
    {"'\\uD800'", 0, 0xD800, S, {"E:UCN cannot specify a value \"0000d800\""}},
    {"'\\U0001F600'", 0, 0x1F600, S, {}},
    {"'\\U0001F600a'", 0, 0, REJECTED, {"E:Integer character constant '\\U0001F600a' is not accepted"}},
    {"'\\UFFFFFFFF'", 0, 0, REJECTED, {}},
    // Nothing between the quotes, or a quote alone at the end of the line: rejected.
    {"''", 0, 0, REJECTED, {}},
    {"'", 0, 0, REJECTED, {}},
    {"L''", 0, 0, REJECTED, {}},
    {"'\\'", 0, 39, S, {}},
    {"'\\", 0, 92, S, {"W:Undefined escape sequence '\\'"}},
    // Not evaluated: nothing is reported and the wrapped value stays.
    {"'abcde'", NONEVAL_SHORT, 0x62636465, S, {}},
    {"'ab'", NONEVAL_BRANCH, 0x6162, S, {}},
    {"'\\777'", NONEVAL_SHORT, 0xFF, S, {}},
    {"L'\\x10000'", NONEVAL_SHORT, 0, S, {}},
    {"'\\u0041'", NONEVAL_SHORT, 0x41, S, {}},
    {"'\\q'", NONEVAL_BRANCH, 0x5C71, S, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, CharConstants, ::testing::ValuesIn(CHAR_CASES));

// Turning the warning classes off silences the messages but must leave the packed values as they
// are.
TEST_F(ExprTest, ConstantWarningsNeedTheirClass) {
    O().warning_classes = 0;
    R().parse_char_constant("'\\q'");
    EXPECT_EQ(R().current_operand.value_bits, 0x5C71u);
    R().parse_char_constant("L'ab'");
    EXPECT_EQ(R().current_operand.value_bits, 0x610062u);
    EXPECT_TRUE(compact_messages().empty());
}

// Suppressing errors only hides the message. The constant is still rejected, unlike under a
// `nonevaluated` mark, where 4294967296 is accepted as 0.
TEST_F(ExprTest, ConstantErrorsNeedErrorsShown) {
    O().errors_suppressed = 1;
    R().parse_integer_constant("4294967296");
    EXPECT_EQ(R().current_operand.sign, -1);
    R().parse_char_constant("'abcde'");
    EXPECT_EQ(R().current_operand.sign, -1);
    EXPECT_TRUE(compact_messages().empty());
}

TEST_F(ExprTest, ReadConstantCharAdvancesOverOneCharacter) {
    // An array rather than a pointer, so that `sizeof text - 1` is the offset of the closing NUL:
    // 10 + 4 + 1 = 15.
    const char text[] = "\\U0001F600\\x41z";
    // One cursor serves all the reads below, so each starts where the one before stopped and their
    // order matters.
    CharCursor cursor{text, 0, 8, 0};
    EXPECT_EQ(R().read_constant_char(&cursor), 0x1F600);
    EXPECT_EQ(cursor.long_ucn, 1);
    // The hexadecimal escape ends at z because that is no hexadecimal digit; a digit in its place
    // would have been taken into the value.
    EXPECT_EQ(R().read_constant_char(&cursor), 0x41);
    EXPECT_EQ(cursor.long_ucn, 0) << "set only for the character just read";
    EXPECT_EQ(R().read_constant_char(&cursor), 'z');
    EXPECT_EQ(cursor.next_byte, text + sizeof text - 1);
    EXPECT_EQ(R().read_constant_char(&cursor), -1) << "the end of the text is never read past";
    // The read at the end leaves the cursor on the NUL instead of stepping over it.
    EXPECT_EQ(cursor.next_byte, text + sizeof text - 1);
}

}  // namespace

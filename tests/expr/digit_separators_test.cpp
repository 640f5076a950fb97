// Digit separators in conditions: the tokenizer takes a ' followed by a digit or a letter
// into the number (`1'000'000`), as C23 and C++14 lex their numbers; the constant skips it
// where it stands between two digits of its base and is no integer where it does not.
#include "tests/expr/expr_fixture.h"

#include "expr/arithmetic.h"
#include "lex/tokenizer.h"

namespace {

struct Token {
    int kind;
    std::string text;
    bool operator==(const Token &other) const = default;
};

void PrintTo(const Token &t, std::ostream *os) {
    *os << static_cast<char>(t.kind) << "[" << ::testing::PrintToString(t.text) << "]";
}

/// The tokens of `line` as the operand reader scans them, blanks skipped.
std::vector<Token> tokens_of(const std::string &line) {
    start_directive_line(line);
    std::vector<Token> tokens;
    for (int c; (c = R().skip_blank_chars()) != '\n' && c != 0;) {
        TokenKind kind = R().scan_token(c);
        tokens.push_back({kind, R().token_buffer});
    }
    return tokens;
}

constexpr int N = TOKEN_NUMBER, C = TOKEN_CHAR, I = TOKEN_IDENTIFIER;

TEST_F(ExprTest, ASeparatorFollowedByADigitOrALetterBelongsToTheNumber) {
    struct Case {
        const char *line;
        std::vector<Token> tokens;
    };
    const Case cases[] = {
        {"1'000'000", {{N, "1'000'000"}}},
        {"0x7f'ff", {{N, "0x7f'ff"}}},
        {"0B1'0", {{N, "0B1'0"}}},
        {"1.5'0e+3", {{N, "1.5'0e+3"}}},
        // A letter after it as well: the constant then is no integer.
        {"1'u", {{N, "1'u"}}},
        {"0x'1", {{N, "0x'1"}}},
        {"12'_3", {{N, "12'_3"}}},
        // Anything else after it: the quote starts a character constant.
        {"1''0", {{N, "1"}, {C, "''"}, {N, "0"}}},
        {"1 'a'", {{N, "1"}, {C, "'a'"}}},
        {"1'+'", {{N, "1"}, {C, "'+'"}}},
        // Only a number takes it: after a name it is a character constant.
        {"x'1'", {{I, "x"}, {C, "'1'"}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tokens_of(c.line), c.tokens) << c.line;
        EXPECT_TRUE(captured_messages.empty()) << c.line;
        captured_messages.clear();
    }
}

struct SeparatedCase {
    const char *text;
    int bits;  ///< the width it is read at
    uint64_t value;
    int sign;  ///< 1 signed, 0 unsigned, -1 rejected
};

void PrintTo(const SeparatedCase &c, std::ostream *os) { *os << c.text << " at " << c.bits; }

class SeparatedConstants : public ExprTest, public ::testing::WithParamInterface<SeparatedCase> {};

TEST_P(SeparatedConstants, SkipTheSeparatorsBetweenDigits) {
    const SeparatedCase &c = GetParam();
    R().width = c.bits == 64 ? ARITHMETIC_64 : ARITHMETIC_32;
    R().parse_integer_constant(c.text);
    R().width = ARITHMETIC_32;
    EXPECT_EQ(R().current_operand.sign, c.sign);
    if (c.sign == -1) {
        EXPECT_EQ(compact_messages(), Messages{std::string("E:Not an integer \"") + c.text + "\""});
    } else {
        EXPECT_EQ(R().current_operand.value_bits, c.value);
        EXPECT_EQ(compact_messages(), Messages{});
    }
}

const SeparatedCase SEPARATED_CASES[] = {
    {"1'000'000", 32, 1000000, 1},
    {"1'2'3", 32, 123, 1},
    {"0x7f'ff", 32, 0x7fff, 1},
    {"0XdeAD'bEEf", 32, 0xDEADBEEF, 0},
    {"0B1'0", 32, 2, 1},
    {"0b1'0'1", 32, 5, 1},
    // The leading 0 of an octal constant is a digit: 0'7 is 7.
    {"0'7", 32, 7, 1},
    {"01'7", 32, 15, 1},
    {"1'000u", 32, 1000, 0},
    {"4'294'967'295", 32, 0xFFFFFFFFu, 0},
    {"2'147'483'647", 32, 0x7FFFFFFF, 1},
    {"4'294'967'296", 64, 0x100000000u, 1},
    {"0xFFFF'FFFF'FFFF'FFFF", 64, UINT64_MAX, 0},
    {"1'0LL", 64, 10, 1},
    {"1'0ui64", 64, 10, 0},
    // Not between two digits of the base.
    {"1'", 32, 0, -1},
    {"1'u", 32, 0, -1},
    {"1''0", 32, 0, -1},
    {"0x'1", 32, 0, -1},
    {"0X'F", 32, 0, -1},
    {"0b'1", 32, 0, -1},
    {"0x1'g", 32, 0, -1},
    {"0'8", 32, 0, -1},
    {"0b1'2", 32, 0, -1},
    {"1'a", 32, 0, -1},
    {"1'.5", 32, 0, -1},
    {"1'0'", 64, 0, -1},
    {"0x'1", 64, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, SeparatedConstants, ::testing::ValuesIn(SEPARATED_CASES));

TEST_F(ExprTest, SeparatorsAreCheckedWhereNotEvaluatedAndCountTheRangeWithout) {
    R().nonevaluated = NONEVAL_SHORT;
    R().parse_integer_constant("0x'1");
    R().nonevaluated = 0;
    EXPECT_EQ(R().current_operand.sign, -1);
    EXPECT_EQ(compact_messages(), Messages{"E:Not an integer \"0x'1\""});
    captured_messages.clear();
    R().parse_integer_constant("4'294'967'296");
    EXPECT_EQ(compact_messages(), Messages{"E:Constant \"4'294'967'296\" out of range"});
}

TEST_F(ExprTest, ConditionsReadSeparatedNumbers) {
    struct Case {
        const char *line;
        int64_t value;
        EvalStatus status;
        Messages messages;
    };
    const Case cases[] = {
        {"1'000'000 > 999'999", 1, NO_NAMES, {}},
        {"0x7f'ff == 32767", 1, NO_NAMES, {}},
        {"0B1'0 + 0b1'1", 5, NO_NAMES, {}},
        {"0x'1 > 0", 0, UNDECIDED, {"E:Not an integer \"0x'1\""}},
        {"0b'1", 0, UNDECIDED, {"E:Not an integer \"0b'1\""}},
        {"1'u + 1", 0, UNDECIDED, {"E:Not an integer \"1'u\""}},
        // 1 and an empty character constant: undecided, the line's reader reports the literal.
        {"1''0", 0, UNDECIDED, {}},
    };
    for (const Case &c : cases) {
        Evaluation e = evaluate_line(c.line);
        EXPECT_EQ(e.value, c.value) << c.line;
        EXPECT_EQ(e.status, c.status) << c.line;
        EXPECT_EQ(e.messages, c.messages) << c.line;
    }
    O().arithmetic_bits = 64;
    Evaluation e = evaluate_line("0xFFFF'FFFF'FFFF'FFFF == -1");
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(e.messages, Messages{"W:Negative numeric \"-1\" is converted to positive \"18446744073709551615\""});
}

// Whole files: the text pass keeps the number whole in the directive line, the condition
// decides as its values say.
TEST(DigitSeparatorsInFiles, DecideAsTheirValuesSay) {
    struct Case {
        std::string input;
        std::string config;
        std::string output;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"#if 1'000'000 > 999'999 && A\nyes\n#else\nno\n#endif\n", "-DA", "yes\n", {}},
        {"#if LIMIT == 65'535\nyes\n#else\nno\n#endif\n", "-DLIMIT=0xff'ff", "yes\n", {}},
        {"#if 0B1'0 == 2 && A\r\nyes\r\n#endif\r\n", "-DA", "yes\r\n", {}},
        {"#if 0xFFFF'FFFF'FFFF'FFFF == -1 && A\nyes\n#endif\n", "-DA -A 64", "yes\n", {}},
        {"#if 0x'1 && A\nyes\n#endif\n", "-DA -E", "#if 0x'1 && A\nyes\n#endif\n",
         {"Error in line1|Not an integer \"0x'1\""}},
        {"#if 1'000'0000'000 && A\nyes\n#endif\n", "-DA -E -W all", "#if 1'000'0000'000 && A\nyes\n#endif\n",
         {"Error in line1|Constant \"1'000'0000'000\" out of range", "Warning in line1|Decided otherwise with -A 64"}},
    };
    for (const Case &c : cases) {
        FilterResult r = run_filter(c.input, c.config);
        EXPECT_EQ(r.output, c.output) << c.input;
        EXPECT_EQ(r.messages, c.messages) << c.input;
    }
}

}  // namespace

// Conditions read where they stand: where the one-pass reading of a line answers, the
// evaluator gives the same value and status at both widths without a message and leaves
// the line at the same place; where it does not, nothing of the line is read. Random
// conditions over every kind of name, constant and operator, and a table of the edges.
#include <random>
#include <sstream>

#include "tests/expr/expr_fixture.h"
#include "expr/arithmetic.h"
#include "macros/macro_expansion.h"

namespace {

/// A reading of one line: the answer, what it said and where it left the line.
struct Reading {
    bool answered;
    int64_t value;
    EvalStatus status;
    Messages messages;
    std::string rest;
};

/// Puts `line` on the directive line and reads it with `reading(&status, &value)`, which
/// says whether it answered.
template <class Reader>
Reading read_line(const std::string &line, Reader &&reading) {
    pop_all_sources();
    start_directive_line(line);
    captured_messages.clear();
    R().macro_call_line = 0;
    EvalStatus status = EVAL_UNDECIDED;
    int64_t value = 0;
    const bool answered = reading(&status, &value);
    Reading r{answered, value, status, compact_messages(), rest_of_line()};
    pop_all_sources();
    return r;
}

Reading read_in_place(const std::string &line) {
    return read_line(line, [](EvalStatus *status, int64_t *value) { return R().evaluate_in_place(status, value); });
}

Reading read_by_evaluator(const std::string &line, const Arithmetic &width) {
    return read_line(line, [&](EvalStatus *status, int64_t *value) {
        const bool fatal = ends_in_fatal([&] { *value = R().evaluate(status, width); });
        R().discard_pending_sources();
        return !fatal;
    });
}

/// A is 5, Z 0, B 1 (-DB), BIG the largest plain constant, NINE a constant of ten digits,
/// OCT 017, M a macro that is no constant, F a function-like one, U and BOTH declared
/// undefined (BOTH a macro too); X and Y are unknown. About as long as the head by which
/// a name is read and looked up (32 bytes): macros of 31, 32 and 33 bytes, and of three
/// names of 39 bytes that share their first 32, a macro, an undefined one and an unknown.
class ConditionsInPlace : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        R().install_macro("A", OBJECT_LIKE, "", "5");
        R().install_macro("Z", OBJECT_LIKE, "", "0");
        R().install_macro("B", OBJECT_LIKE, "", "1");
        R().install_macro("BIG", OBJECT_LIKE, "", "999999999");
        R().install_macro("NINE", OBJECT_LIKE, "", "1000000000");
        R().install_macro("OCT", OBJECT_LIKE, "", "017");
        R().install_macro("M", OBJECT_LIKE, "", "A+1");
        R().install_macro("F", 1, "a", "\x7F\x01");
        R().mark_undefined("U");
        R().install_macro("BOTH", OBJECT_LIKE, "", "1");
        R().mark_undefined("BOTH");
        R().install_macro("LONG_NAME_OF_THIRTY_ONE_BYTES_X", OBJECT_LIKE, "", "31");
        R().install_macro("LONG_NAME_OF_THIRTY_TWO_BYTES_XY", OBJECT_LIKE, "", "32");
        R().install_macro("LONG_NAME_OF_THIRTY_THREE_BYTES_X", OBJECT_LIKE, "", "33");
        R().install_macro("NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_A", OBJECT_LIKE, "", "1");
        R().mark_undefined("NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_B");
    }
};

class ConditionMaker {
public:
    explicit ConditionMaker(unsigned seed) : random(seed) {}
    std::string condition() { return expression(4); }

private:
    std::mt19937 random;
    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
    template <size_t N>
    const char *pick(const char *const (&words)[N]) {
        return words[below(static_cast<int>(N))];
    }

    std::string blank() {
        static const char *const BLANKS[] = {" ", " ", " ", "", "  ", "\t", "/**/", " \x1F"};
        return pick(BLANKS);
    }

    std::string operand() {
        static const char *const OPERANDS[] = {
            "A", "Z", "B", "BIG", "NINE", "OCT", "M", "F(2)", "U", "BOTH", "X", "Y",
            "defined A", "defined(U)", "defined X", "defined ( Y )", "defined(M)", "defined F", "defined",
            "0", "1", "2", "7", "31", "32", "999999999", "1000000000", "2147483647", "2147483648",
            "017", "0x1F", "10u", "1'000", "1.5", "'a'", "and", "__has_include(<a.h>)", "L'a'", "A1",
            "LONG_NAME_OF_THIRTY_ONE_BYTES_X", "LONG_NAME_OF_THIRTY_TWO_BYTES_XY", "LONG_NAME_OF_THIRTY_THREE_BYTES_X",
            "LONG_NAME_OF_THIRTY_TWO_BYTES_XYZ", "defined(NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_B)",
            "NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_A", "NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_C", "A\x1C", "defined A\x1C",
        };
        return pick(OPERANDS);
    }

    std::string expression(int depth) {
        if (depth == 0 || below(4) == 0) return operand();
        static const char *const BINARY[] = {"+", "-", "*", "/", "%", "<<", ">>", "<", "<=", ">", ">=",
                                              "==", "!=", "&", "^", "|", "&&", "||", ",", "="};
        static const char *const UNARY[] = {"-", "~", "!", "+", "- -"};
        switch (below(7)) {
        case 0: return std::string(pick(UNARY)) + blank() + expression(depth - 1);
        case 1:
            return expression(depth - 1) + blank() + "?" + blank() + expression(depth - 1) + blank() + ":" +
                   blank() + expression(depth - 1);
        case 2: return "(" + blank() + expression(depth - 1) + blank() + ")";
        case 3: return expression(depth - 1) + blank() + pick(BINARY) + blank() + expression(depth - 1) + ")";
        default: return expression(depth - 1) + blank() + pick(BINARY) + blank() + expression(depth - 1);
        }
    }
};

/// Where the reading answers, the evaluator at 32 and at 64 bits agrees with it and says
/// nothing; where it does not, the line is untouched.
void expect_agreement(const std::string &line, int *answered) {
    const Reading here = read_in_place(line);
    if (!here.answered) {
        EXPECT_EQ(here.rest, line + "\n") << line;
        EXPECT_TRUE(here.messages.empty()) << line;
        return;
    }
    ++*answered;
    EXPECT_TRUE(here.messages.empty()) << line;
    for (const Arithmetic &width : {ARITHMETIC_32, ARITHMETIC_64}) {
        const Reading full = read_by_evaluator(line, width);
        EXPECT_TRUE(full.answered) << line;
        EXPECT_EQ(full.messages, Messages{}) << line << " at " << width.bits << " bits";
        EXPECT_EQ(full.status, here.status) << line << " at " << width.bits << " bits";
        EXPECT_EQ(full.value, here.value) << line << " at " << width.bits << " bits";
        EXPECT_EQ(full.rest, here.rest) << line;
    }
}

TEST_F(ConditionsInPlace, AgreeWithTheEvaluatorOnRandomConditions) {
    ConditionMaker maker(20261222);
    int answered = 0;
    const int conditions = 20000;
    for (int i = 0; i < conditions; ++i) expect_agreement(maker.condition(), &answered);
    // The comparison means something only where the reading answers often enough.
    EXPECT_GT(answered, conditions / 10);
}

// The same on real conditions: every one-line #if and #elif of the machine's headers, with
// the names a build of them configures.
TEST_F(ConditionsInPlace, AgreeWithTheEvaluatorOnTheSystemHeaders) {
    const std::string headers = joined_system_headers(32u << 20, true);
    if (headers.empty()) GTEST_SKIP() << "no headers under /usr/include";
    R().install_macro("__GNUC__", OBJECT_LIKE, "", "12");
    R().install_macro("__x86_64__", OBJECT_LIKE, "", "1");
    R().install_macro("_GNU_SOURCE", OBJECT_LIKE, "", "1");
    for (const char *name : {"__cplusplus", "__STRICT_ANSI__", "__ASSEMBLER__"}) R().mark_undefined(name);
    int answered = 0, conditions = 0;
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] != '#' || (!line.empty() && line.back() == '\\')) continue;
        p = line.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos) continue;
        const bool is_if = line.compare(p, 3, "if ") == 0, is_elif = line.compare(p, 5, "elif ") == 0;
        if (!is_if && !is_elif) continue;
        const size_t start = line.find_first_not_of(" \t", p + (is_if ? 3 : 5));
        const std::string condition = start == std::string::npos ? "" : line.substr(start);
        ++conditions;
        expect_agreement(condition, &answered);
    }
    EXPECT_GT(conditions, 1000);
    EXPECT_GT(answered, conditions / 10);
}

TEST_F(ConditionsInPlace, AgreeWithTheEvaluatorWhileErrorsGoToTheLog) {
    O().log_to_file = 1;
    ConditionMaker maker(7);
    int answered = 0;
    for (int i = 0; i < 3000; ++i) expect_agreement(maker.condition(), &answered);
    EXPECT_GT(answered, 0);
}

struct InPlaceCase {
    std::string line;
    bool answered;
    int64_t value;
    EvalStatus status;
};

void PrintTo(const InPlaceCase &c, std::ostream *os) { *os << ::testing::PrintToString(c.line); }

class InPlaceCases : public ConditionsInPlace, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceCases, AnswerOrLeaveTheLine) {
    const InPlaceCase &c = GetParam();
    int answered = 0;
    expect_agreement(c.line, &answered);  // and the evaluator gives the same
    const Reading r = read_in_place(c.line);
    ASSERT_EQ(r.answered, c.answered);
    EXPECT_TRUE(r.messages.empty());
    if (!c.answered) {
        EXPECT_EQ(r.rest, c.line + "\n");
        return;
    }
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.rest, "\n") << "the reader stands on the line end";
}

const InPlaceCase CASES[] = {
    // What the reading answers, as the evaluator would.
    {"A > 2 && !defined(U)", true, 1, DECIDED},
    {"BIG / 9 * 9 == BIG", true, 1, DECIDED},
    {"(A - 7) * 3", true, -6, DECIDED},
    {"~Z", true, -1, DECIDED},
    {"B ? A : Z", true, 5, DECIDED},
    {"Z ? 1 : Z ? 2 : 3", true, 3, DECIDED},
    {"1 << 30 >> 29", true, 2, NO_NAMES},
    {"BIG + BIG + 147483649", true, INT32_MAX, DECIDED},
    {"-BIG - BIG - 147483650", true, INT32_MIN, DECIDED},
    {"defined BOTH", true, 1, DECIDED},
    {"U + 3", true, 3, DECIDED},
    {"X || A", true, 1, UNDECIDED},
    {"A || defined(Y)", true, 1, UNDECIDED},  // a short-circuited operand: only unknown names count
    {"1 ? 1 : defined Y", true, 1, NO_NAMES},  // an untaken branch: nothing counts
    {"1 ? 1 : Y", true, 1, UNDECIDED},        // a bare name counts wherever it stands
    {"0 && defined A", true, 0, NO_NAMES},
    {"1 || defined A", true, 1, NO_NAMES},
    {"0 || defined A", true, 1, DECIDED},
    // Once an operator is done, what it marked as not evaluated is so no longer.
    {"Z && B || defined A", true, 1, DECIDED},
    {"(Z && B) || defined A", true, 1, DECIDED},
    {"0 ? defined Y : 1", true, 1, NO_NAMES},  // the untaken second operand
    {"(1 ? 1 : 0) + defined Y", true, 1, UNDECIDED},
    {"  A  ==  5  ", true, 1, DECIDED},
    // Names about as long as a head: each is found whole, and none for another that
    // differs in its last byte, is a byte shorter or longer, or shares the first 32 bytes.
    {"LONG_NAME_OF_THIRTY_ONE_BYTES_X == 31", true, 1, DECIDED},
    {"LONG_NAME_OF_THIRTY_TWO_BYTES_XY + LONG_NAME_OF_THIRTY_THREE_BYTES_X", true, 65, DECIDED},
    {"LONG_NAME_OF_THIRTY_ONE_BYTES_Y", true, 0, UNDECIDED},
    {"LONG_NAME_OF_THIRTY_ONE_BYTES_", true, 0, UNDECIDED},
    {"LONG_NAME_OF_THIRTY_TWO_BYTES_XYZ", true, 0, UNDECIDED},
    {"defined NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_A && defined(NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_B)", true, 0,
     DECIDED},
    {"NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_A + NAMES_THAT_SHARE_THEIR_FIRST_32_BYTES_C", true, 1, UNDECIDED},
    {"definedA || defined Ab", true, 0, UNDECIDED},  // `defined` told by its head: these are names
    // After an operator that binds more tightly, the next one of the first level takes the
    // whole left side: (5 - 2 * 3) - 4, not 5 - (2 * 3 - 4).
    {"A - 2 * 3 - 4", true, -5, DECIDED},
    {"A * 2 + 1 < 12 == B", true, 1, DECIDED},
    // What the reading leaves to the evaluator.
    {"M > 1", false, 0, NO_NAMES},                 // a macro that is no plain constant
    {"NINE", false, 0, NO_NAMES},                  // ten digits
    {"OCT == 15", false, 0, NO_NAMES},             // an octal replacement
    {"F(2)", false, 0, NO_NAMES},
    {"BIG + BIG + 147483650", false, 0, NO_NAMES},  // out of 32 bits
    {"2147483647 > 0", false, 0, NO_NAMES},       // ten digits
    {"1 << 31", false, 0, NO_NAMES},
    {"1 / Z", false, 0, NO_NAMES},                 // division by zero
    {"-7 / 2", false, 0, NO_NAMES},                // not portable
    {"-8 >> 1", false, 0, NO_NAMES},
    {"1 << 32", false, 0, NO_NAMES},
    {"10u > 1", false, 0, NO_NAMES},
    {"0x10", false, 0, NO_NAMES},
    {"1'000", false, 0, NO_NAMES},
    {"A /* five */ > 1", false, 0, NO_NAMES},
    {"A\t> 1", false, 0, NO_NAMES},
    {"A > 1 // five", false, 0, NO_NAMES},
    {"not A", false, 0, NO_NAMES},                 // a spelling of an operator
    {"__has_include(<a.h>)", false, 0, NO_NAMES},
    {"L'a' == 97", false, 0, NO_NAMES},
    {"X(1)", false, 0, NO_NAMES},
    {"A B", false, 0, NO_NAMES},
    {"(A", false, 0, NO_NAMES},
    {"A)", false, 0, NO_NAMES},
    {"A ? 1", false, 0, NO_NAMES},
    {"defined", false, 0, NO_NAMES},
    {"defined(A", false, 0, NO_NAMES},
    {"1, 2", false, 0, NO_NAMES},
    {"A = 5", false, 0, NO_NAMES},
    {"", false, 0, NO_NAMES},
    {"A \\", false, 0, NO_NAMES},
    {"\x82\xa0", false, 0, NO_NAMES},
};

INSTANTIATE_TEST_SUITE_P(Lines, InPlaceCases, ::testing::ValuesIn(CASES));

TEST_F(ConditionsInPlace, LeavesPlainConstantsToTheEvaluatorWhileErrorsGoToTheLog) {
    // There an error after the operand names the macro the text came from.
    O().log_to_file = 1;
    EXPECT_FALSE(read_in_place("A > 1").answered);
    const Reading r = read_in_place("U == 0");
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.value, 1);
    O().errors_suppressed = 1;
    EXPECT_TRUE(read_in_place("A > 1").answered);
}

TEST_F(ConditionsInPlace, LeavesALineAfterAFailedCall) {
    pop_all_sources();
    start_directive_line("A");
    R().macro_call_line = -1;
    EvalStatus status = EVAL_UNDECIDED;
    int64_t value = 0;
    EXPECT_FALSE(R().evaluate_in_place(&status, &value));
    EXPECT_EQ(rest_of_line(), "A\n");
    pop_all_sources();
}

}  // namespace

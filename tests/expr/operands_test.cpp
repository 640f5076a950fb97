// Operands: names classified known or unknown into the status, `defined` by mark and by
// table, the tokens an expression cannot use, and macro calls on the directive line
// expanded and read on.
#include "expr/operands.h"

#include "tests/expr/expr_fixture.h"
#include "macros/macro_expansion.h"
#include "lex/tokenizer.h"

namespace {

struct NameCase {
    std::string line;
    int32_t value;
    EvalStatus status;
    Messages messages;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << ::testing::PrintToString(c.line); }

/// FOO is a macro (1), BAR is declared undefined, BOTH stands in both tables, F is a
/// function-like macro; every other name is unknown.
class KnownNames : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        R().install_macro("FOO", OBJECT_LIKE, "", "1");
        R().mark_undefined("BAR");
        R().install_macro("BOTH", OBJECT_LIKE, "", "1");
        R().mark_undefined("BOTH");
        R().install_macro("F", 1, "a", "\x7F\x01");
    }
};

class NamesAndDefined : public KnownNames, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NamesAndDefined, EvaluateToThis) {
    const NameCase &c = GetParam();
    Evaluation e = evaluate_line(c.line);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.messages, c.messages);
}

const char *const ILLEGAL_DEFINED = "E:Illegal defined syntax";

const NameCase DEFINED_CASES[] = {
    {"defined FOO", 1, DECIDED, {}},
    {"defined(FOO)", 1, DECIDED, {}},
    {"defined ( FOO )", 1, DECIDED, {}},
    {"!defined FOO", 0, DECIDED, {}},
    {"defined BOTH", 1, DECIDED, {}},
    {"BAR", 0, DECIDED, {}},
    {"defined BAR", 0, DECIDED, {}},
    {"BAR + 5", 5, DECIDED, {}},
    {"X", 0, UNDECIDED, {}},
    {"defined X", 0, UNDECIDED, {}},
    {"defined BAR || defined X", 0, UNDECIDED, {}},
    // Unknown names make the result undecided wherever they stand...
    {"0 && X", 0, UNDECIDED, {}},
    {"1 || X", 1, UNDECIDED, {}},
    {"0 && defined X", 0, UNDECIDED, {}},
    {"1 ? 1 : X", 1, UNDECIDED, {}},
    {"defined FOO || defined X", 1, UNDECIDED, {}},
    // ... but a `defined` in a branch that is not taken looks nothing up.
    {"1 ? 1 : defined X", 1, NO_NAMES, {}},
    {"0 ? defined X : 2", 2, NO_NAMES, {}},
    {"defined FOO ? 1 : defined X", 1, DECIDED, {}},
    {"1 ? 2 : (1 ? defined X : 3)", 2, NO_NAMES, {}},
    {"1 ? 2 : (0 && defined X)", 2, NO_NAMES, {}},
    {"1 ? 2 : (1 || defined X)", 2, NO_NAMES, {}},
    {"1 ? 2 : (0 && X)", 2, UNDECIDED, {}},
    // A known name decides only where it is evaluated.
    {"0 && defined FOO", 0, NO_NAMES, {}},
    {"1 || defined BAR", 1, NO_NAMES, {}},
    {"0 ? defined FOO : 3", 3, NO_NAMES, {}},
    {"0 && defined FOO || 1", 1, NO_NAMES, {}},
    {"0 && (0 ? defined X : 1)", 0, NO_NAMES, {}},
    // A zero divisor that may stand for an unknown name is not reported.
    {"X / 0", 0, UNDECIDED, {}},
    {"1 % X", 0, UNDECIDED, {}},
    {"X + 1 / 0", 0, UNDECIDED, {}},
    {"FOO / 0", 0, UNDECIDED, {"E:Division by zero"}},
    {"defined FOO % BAR", 0, UNDECIDED, {"E:Division by zero"}},
    // A function-like macro without its ( is no call: an unknown name.
    {"F", 0, UNDECIDED, {}},
    {"F + 1", 1, UNDECIDED, {}},
    {"defined F", 1, DECIDED, {}},
    // Syntax errors of `defined`, reported in non-evaluated parts too.
    {"defined 3", 0, UNDECIDED, {ILLEGAL_DEFINED}},
    {"defined", 0, UNDECIDED, {ILLEGAL_DEFINED}},
    {"defined ( FOO", 0, UNDECIDED, {ILLEGAL_DEFINED}},
    {"defined ( FOO + 1", 0, UNDECIDED, {ILLEGAL_DEFINED}},
    {"defined ( )", 0, UNDECIDED, {ILLEGAL_DEFINED}},
    {"defined FOO )", 0, UNDECIDED, {"E:Excessive \")\""}},
    {"0 && defined (", 0, UNDECIDED, {ILLEGAL_DEFINED}},
    {"1 ? 1 : defined 3", 0, UNDECIDED, {ILLEGAL_DEFINED}},
    {"defined FOO defined BAR", 0, UNDECIDED, {"E:Misplaced constant \"BAR\""}},
};

INSTANTIATE_TEST_SUITE_P(Defined, NamesAndDefined, ::testing::ValuesIn(DEFINED_CASES));

const NameCase UNUSABLE_CASES[] = {
    {"\"abc\"", 0, UNDECIDED, {"E:Can't use a string literal \"abc\""}},
    {"1 == L\"x\"", 0, UNDECIDED, {"E:Can't use a string literal L\"x\""}},
    {"1 = 1", 0, UNDECIDED, {"E:Can't use a operator \"=\""}},
    {"1 , 2", 0, UNDECIDED, {"E:Can't use a operator \",\""}},
    {"# 1", 0, UNDECIDED, {"E:Can't use a operator \"#\""}},
    {"1 += 2", 0, UNDECIDED, {"E:Can't use a operator \"+=\""}},
    {"1 <<= 2", 0, UNDECIDED, {"E:Can't use a operator \"<<=\""}},
    {"[1]", 0, UNDECIDED, {"E:Can't use a operator \"[\""}},
    {"1 ... 2", 0, UNDECIDED, {"E:Can't use a operator \"...\""}},
    {"@", 0, UNDECIDED, {"E:Can't use a character 0x40"}},
    {"1 + $", 0, UNDECIDED, {"E:Can't use a character 0x24"}},
    {"\\ 1", 0, UNDECIDED, {"E:Can't use a character 0x5c"}},
    {"\x80", 0, UNDECIDED, {"E:Can't use a character 0xffffff80"}},
    {"1 + \xFF", 0, UNDECIDED, {"E:Can't use a character 0xffffffff"}},
    {"0 && \"s\"", 0, UNDECIDED, {"E:Can't use a string literal \"s\""}},
};

INSTANTIATE_TEST_SUITE_P(Unusable, NamesAndDefined, ::testing::ValuesIn(UNUSABLE_CASES));

// A name of the directive's own line is looked up where it stands: the messages that quote
// the token still show it, and a name the line does not hold whole, or that a quote
// follows, or that may spell an operator, reads as the tokenizer reads it.
const NameCase NAMES_WHERE_THEY_STAND[] = {
    {"1 X", 0, UNDECIDED, {"E:Misplaced constant \"X\""}},
    {"1 BAR", 0, UNDECIDED, {"E:Misplaced constant \"BAR\""}},
    {"1 FOO", 0, UNDECIDED, {"E:Misplaced constant \"1\""}},  // the constant's digits
    {"1 defined(X)", 0, UNDECIDED, {"E:Misplaced constant \"X\""}},
    {"FOOD || FO", 0, UNDECIDED, {}},
    // A universal character name goes on the name: FOO\u00C0 is not FOO.
    {"FOO\\u00C0", 0, UNDECIDED, {}},
    {"X\\u00C0 + 2", 2, UNDECIDED, {}},
    {"defined FOO\\u00C0", 0, UNDECIDED, {}},
    {"defined(BAR\\u00C0)", 0, UNDECIDED, {}},
    // A quote right after the name: a prefix, or a literal of its own.
    {"L'a' == 97", 1, NO_NAMES, {}},
    {"X'a'", 0, UNDECIDED, {"E:Misplaced constant \"'a'\""}},
    {"R\"(x)\"", 0, UNDECIDED, {"E:Can't use a string literal R\"(x)\""}},
    // Spellings of operators and feature tests, and names that only start like them.
    {"1 and not 0", 1, NO_NAMES, {}},
    {"notX || abc", 0, UNDECIDED, {}},
    {"__has_include(<a.h>) || BAR", 0, UNDECIDED, {}},
    {"_X || defined _X", 0, UNDECIDED, {}},
};

INSTANTIATE_TEST_SUITE_P(WhereTheyStand, NamesAndDefined, ::testing::ValuesIn(NAMES_WHERE_THEY_STAND));

TEST_F(KnownNames, ReadOperandGivesOneCodePerToken) {
    start_directive_line("( 1 + defined FOO ) ~");
    EXPECT_EQ(R().read_operand(), OP_LPAREN);
    EXPECT_EQ(R().read_operand(), OP_VALUE);
    EXPECT_EQ(R().current_operand.value_bits, 1u);
    EXPECT_EQ(R().read_operand(), OP_ADD) << "the evaluator decides whether + is unary";
    EXPECT_EQ(R().read_operand(), OP_VALUE);
    EXPECT_EQ(R().current_operand.value_bits, 1u);
    EXPECT_EQ(R().current_operand.sign, 1);
    EXPECT_EQ(R().read_operand(), OP_RPAREN);
    EXPECT_EQ(R().read_operand(), OP_COMPL);
    EXPECT_EQ(R().read_operand(), OP_END);
    EXPECT_EQ(rest_of_line(), "\n") << "the newline is put back";
    EXPECT_EQ(R().read_operand(), OP_END) << "and yields the end again";
}

TEST_F(KnownNames, UnknownNameAfterANumberKeepsTheNumbersSign) {
    start_directive_line("4294967295 X");
    EXPECT_EQ(R().read_operand(), OP_VALUE);
    EXPECT_EQ(R().current_operand.sign, 0);
    EXPECT_EQ(R().read_operand(), OP_VALUE);
    EXPECT_EQ(R().current_operand.value_bits, 0u);
    EXPECT_EQ(R().current_operand.sign, 1) << "a name reads as the signed value 0";
}

TEST_F(KnownNames, NameAfterDefinedIsNotExpanded) {
    R().install_macro("ALIAS", OBJECT_LIKE, "", "UNKNOWN_NAME");
    Evaluation e = evaluate_line("defined ALIAS");
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(e.status, DECIDED);
}

// ---- macro calls on the directive line --------------------------------------------

const NameCase MACRO_CASES[] = {
    {"FOO", 1, DECIDED, {}},
    {"FOO + FOO", 2, DECIDED, {}},
    {"TWO * 3", 6, DECIDED, {}},
    {"ONE_PLUS 2", 3, DECIDED, {}},
    {"SUM(2, 3)", 5, DECIDED, {}},
    {"EMPTY + 1", 1, DECIDED, {"W:Macro \"EMPTY\" is expanded to 0"}},
    {"EMPTY", 0, UNDECIDED, {"W:Macro \"EMPTY\" is expanded to 0", "E:Unterminated expression"}},
    {"TO_UNKNOWN", 0, UNDECIDED, {}},
    {"IS_BAR", 0, DECIDED, {"W:Macro \"IS_BAR\" is expanded to \"defined\""}},
    {"IS_BAR_PAREN", 0, DECIDED, {"W:Macro \"IS_BAR_PAREN\" is expanded to \"defined\""}},
    {"0 && IS_BAR", 0, DECIDED, {}},
    // The `defined` comes from a replacement text begun during an earlier operand read.
    // Macros in a replacement text are expanded before `defined` sees them.
    {"IS_FOO", 0, UNDECIDED, {"W:Macro \"IS_FOO\" is expanded to \"defined\"", "E:Illegal defined syntax"}},
    {"LATER_DEFINED", 1, DECIDED, {"W:Macro \"LATER_DEFINED\" is expanded to \"defined\""}},
    {"FOO || X", 1, UNDECIDED, {}},
    {"FOO ? 1 : defined X", 1, DECIDED, {}},
};

class MacroOperands : public KnownNames, public ::testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override {
        KnownNames::SetUp();
        R().install_macro("TWO", OBJECT_LIKE, "", "2");
        R().install_macro("ONE_PLUS", OBJECT_LIKE, "", "1 +");
        R().install_macro("SUM", 2, "a,b", "\x7F\x01+\x7F\x02");
        R().install_macro("EMPTY", OBJECT_LIKE, "", "");
        R().install_macro("TO_UNKNOWN", OBJECT_LIKE, "", "UNKNOWN_NAME");
        R().install_macro("IS_BAR", OBJECT_LIKE, "", "defined BAR");
        R().install_macro("IS_FOO", OBJECT_LIKE, "", "defined FOO");
        R().install_macro("IS_BAR_PAREN", OBJECT_LIKE, "", "defined(BAR)");
        R().install_macro("LATER_DEFINED", OBJECT_LIKE, "", "1 + defined BAR");
    }
};

TEST_P(MacroOperands, EvaluateToThis) {
    const NameCase &c = GetParam();
    Evaluation e = evaluate_line(c.line);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Expansion, MacroOperands, ::testing::ValuesIn(MACRO_CASES));

TEST_F(MacroOperands, ExpansionWarningsNeedTheirClass) {
    O().warning_classes = 0;
    Evaluation e = evaluate_line("EMPTY + IS_BAR");
    EXPECT_EQ(e.status, DECIDED);
    EXPECT_EQ(e.value, 0);
    EXPECT_TRUE(e.messages.empty());
}

TEST_F(MacroOperands, FailedExpansionFailsTheEvaluation) {
    for (const char *line : {"SUM(1, 2", "FOO + SUM(1", "SUM((1), 2 + FOO"}) {
        Evaluation e = evaluate_line(line);
        EXPECT_EQ(e.status, UNDECIDED) << line;
        EXPECT_EQ(e.value, 0) << line;
        EXPECT_FALSE(e.messages.empty()) << line << ": the expansion reports why";
        EXPECT_EQ(R().macro_call_line, -1) << line;
    }
}

}  // namespace

// Macros read again and again in one run: a configured constant (-DA=5) is read as the
// operand itself, and conditions decide as they did when its text was rescanned, messages
// and the log's chain of sources included; calls that take the run's kept sources and
// buffers again and again expand the same every time.
#include <string>
#include <vector>

#include "plugin/module_messages.h"
#include "tests/macros/macro_fixture.h"

namespace {

struct FilterCase {
    const char *input;
    const char *output;
};

const char *const CONSTANTS = "-DA=5 -DZ=0 -DNINE=123456789 -DTEN=1234567890 -DOCT=010 -DHEX=0x10 -DNEG=-1 -UU";

// Every case worked out by hand from the configuration above.
TEST(PlainConstants, DecideConditionsAsTheirExpansionDoes) {
    const FilterCase cases[] = {
        {"#if A == 5\nyes\n#else\nno\n#endif\n", "yes\n"},
        {"#if Z\nyes\n#else\nno\n#endif\n", "no\n"},
        {"#if A + 1 == 6 && NINE > 100000000\nyes\n#endif\n", "yes\n"},
        {"#if A*A == 25 && !Z && (A) == 5\nyes\n#endif\n", "yes\n"},
        // Not plain: expanded and rescanned as ever.
        {"#if OCT == 8 && HEX == 16 && NEG < 0\nyes\n#endif\n", "yes\n"},
        {"#if TEN == 1234567890\nyes\n#endif\n", "yes\n"},
        // Names of both kinds next to the constants.
        {"#if defined A && A > U\nyes\n#endif\n", "yes\n"},
        {"#if A > X\nkept\n#endif\n", "#if A > X\nkept\n#endif\n"},
        // The constant and what follows the name on the line stay apart: 5 (1) and
        // 5 .1 are no expressions, and the conditions stay.
        {"#if A(1)\nkept\n#endif\n", "#if A(1)\nkept\n#endif\n"},
        {"#if A.1\nkept\n#endif\n", "#if A.1\nkept\n#endif\n"},
        {"#if 1 A\nkept\n#endif\n", "#if 1 A\nkept\n#endif\n"},
        // #elif reads them as #if does.
        {"#if Z\nz\n#elif A == 4\nfour\n#elif A == 5\nfive\n#endif\n", "five\n"},
    };
    for (const FilterCase &c : cases) {
        FilterResult r = run_filter(c.input, CONSTANTS);
        EXPECT_EQ(r.output, c.output) << c.input;
        EXPECT_TRUE(r.messages.empty()) << c.input;
    }
}

TEST(PlainConstants, AMisplacedConstantIsReportedAsBefore) {
    FilterResult r = run_filter("#if 1 A\n#endif\n", std::string("-E ") + CONSTANTS);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Error in line1|Misplaced constant \"5\""});
}

class PlainConstantLog : public MacroTest {};

/// Evaluates `line` with the log open (-Q) and returns what the log got.
std::string logged_evaluation(const std::string &line) {
    std::string module = temp_file("", ".PPP");
    EXPECT_EQ(open_log_file(module.c_str()), 1);
    O().log_to_file = 1;
    start_directive_line(line);
    EvalStatus status = EVAL_DECIDED;
    R().eval_expression(&status);
    EXPECT_EQ(status, EVAL_UNDECIDED) << line;
    pop_all_sources();
    R().current_line = 1;
    close_log_file();
    O().log_to_file = 0;
    return read_file_bytes(module.substr(0, module.size() - 4) + ".err");
}

// In the log, a message right after the operand names the macro whose text the constant
// came from, as the chain of sources always did (`#if 1 A`: "in macro A").
TEST_F(PlainConstantLog, TheChainOfSourcesStillNamesTheMacro) {
    R().install_macro("A", OBJECT_LIKE, "", "5");
    EXPECT_EQ(logged_evaluation("1 A"),
              "A: 1: Error: Misplaced constant \"5\"\n"
              "    in macro A\n"
              "    from line: 1:    1 A\n");
}

// The calls of one run take the kept text sources, argument blocks and working buffers
// again and again, nested and not: every one expands as the first did.
TEST(RepeatedExpansion, EveryCallOfARunExpandsTheSame) {
    const std::string load = temp_file(
        "#define F(x, y) ((x) + (y))\n"
        "#define G(x) F(x, 1)\n"
        "#define H(x) G(G(x)) * TWO\n"
        "#define TWO 2\n"
        "#define LONG_TEXT (1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1)\n",
        ".h");
    std::string input;
    std::string output;
    for (int i = 0; i < 60; ++i) {
        input += "#if F(1, 2) == 3 && G(F(2, 3)) == 6 && H(LONG_TEXT) == 36\nyes\n#else\nno\n#endif\n";
        input += "#if LONG_TEXT == 16 && TWO == 2 && F(TWO, G(TWO)) == 5\nalso\n#endif\n";
        input += "#if F(1,\nkept\n#endif\n";  // unterminated: the call fails, the line stays
        output += "yes\nalso\n#if F(1,\nkept\n#endif\n";
    }
    FilterResult r = run_filter(input, "-l " + load);
    EXPECT_EQ(r.output, output);
}

}  // namespace

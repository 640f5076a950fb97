// An evaluation that fails while it reads a macro's expansion leaves the rest of that
// expansion unread. The directive stays, and the pass must read on in the edited file:
// the following lines come out as usual and the next condition is decided as usual.
// (Found by the repeated-runs test: the leftover expansion was taken for the file, and
// the next line read gave a fatal "Too long line".)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/limits/limits_fixture.h"

namespace limits_test {
namespace {

struct StoppedCase {
    const char *name;
    const char *condition;
    const char *error;
};

void PrintTo(const StoppedCase &c, std::ostream *os) { *os << c.name; }

const char DEFINITIONS[] =
    "#define S(x) #x\n"
    "#define QUOTIENT 1/0+2\n"
    "#define ASSIGN = 1\n"
    "#define AT @ 1\n"
    "#define PARENS ((((1\n";

class StoppedEvaluation : public ::testing::TestWithParam<StoppedCase> {};

TEST_P(StoppedEvaluation, LeavesTheFileToReadOn) {
    const StoppedCase &c = GetParam();
    const std::string kept = std::string("#if ") + c.condition + "\nkept\n#else\nother\n#endif\n";
    const std::string input = kept + "after\n#ifdef K\nk\n#endif\nlast\n";
    expect_outcome(input, "-E -DK" + load_file(DEFINITIONS),
                   accepted(kept + "after\nk\nlast\n", {std::string("Error in line1|") + c.error}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StoppedEvaluation,
    ::testing::Values(StoppedCase{"StringLiteral", "S(a) && 1", "Can't use a string literal \"a\""},
                      StoppedCase{"DivisionByZero", "QUOTIENT", "Division by zero"},
                      StoppedCase{"Operator", "ASSIGN", "Can't use a operator \"=\""},
                      StoppedCase{"Character", "AT", "Can't use a character 0x40"},
                      StoppedCase{"OpenParens", "PARENS", "Missing \")\""}),
    [](const ::testing::TestParamInfo<StoppedCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace limits_test

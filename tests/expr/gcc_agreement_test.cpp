// -A 64 decides as a compiler does: random conditions of constants (signed and unsigned,
// 32 and 64 bits, every operator) decided by the filter with -A 64 -N and by `gcc -E`. A
// condition gcc says anything about (an overflow, a division by zero, a constant too large
// for its type) is left out: there the filter keeps the directive by its own rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

/// Random conditions of constants. Shift counts are literals from 0 to 63: beyond that the
/// filter shifts by the count modulo the width, as it always has at 32 bits, where gcc
/// gives 0.
class ConditionMaker {
public:
    explicit ConditionMaker(unsigned seed) : random(seed) {}

    std::string condition() { return expression(5); }

private:
    std::mt19937 random;

    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

    std::string constant() {
        static const char *const DIGITS[] = {
            "0",          "1",          "2",          "3",          "7",          "10",
            "255",        "1000",       "65536",      "0x7fffffff", "0x80000000", "0xffffffff",
            "4294967296", "0x100000000", "017",       "0b1011",     "123456789012",
            "0x7fffffffffffffff", "9223372036854775807", "0x8000000000000000", "0xffffffffffffffff",
        };
        static const char *const SUFFIXES[] = {"", "", "", "u", "U", "LL", "ULL", "l", "ul"};
        std::string digits = DIGITS[below(sizeof DIGITS / sizeof DIGITS[0])];
        return digits + SUFFIXES[below(sizeof SUFFIXES / sizeof SUFFIXES[0])];
    }

    std::string expression(int depth) {
        if (depth == 0 || below(4) == 0) return constant();
        static const char *const BINARY[] = {"+", "-", "*", "/", "%", "<", "<=", ">", ">=", "==",
                                              "!=", "&", "^", "|", "&&", "||"};
        static const char *const UNARY[] = {"-", "~", "!", "+"};
        switch (below(8)) {
        case 0: return std::string(UNARY[below(4)]) + "(" + expression(depth - 1) + ")";
        case 1: return "(" + expression(depth - 1) + " ? " + expression(depth - 1) + " : " + expression(depth - 1) + ")";
        case 2: return "(" + expression(depth - 1) + (below(2) ? " << " : " >> ") + std::to_string(below(64)) + ")";
        case 3:  // without parentheses: the precedence decides
            return expression(depth - 1) + " " + BINARY[below(16)] + " " + constant();
        default: return "(" + expression(depth - 1) + " " + BINARY[below(16)] + " " + expression(depth - 1) + ")";
        }
    }
};

/// Each condition as its own section: line 5i+1 holds the #if of condition i.
std::string sections_of(const std::vector<std::string> &conditions) {
    std::string text;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const std::string n = std::to_string(i);
        text += "#if " + conditions[i] + "\nyes" + n + "\n#else\nno" + n + "\n#endif\n";
    }
    return text;
}

std::set<std::string> lines_of(const std::string &text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

bool gcc_is_there() { return std::system("gcc --version >/dev/null 2>&1") == 0; }

TEST(GccAgreement, RandomConditionsAt64BitsAreDecidedAsGccDecidesThem) {
    if (!gcc_is_there()) GTEST_SKIP() << "no gcc on this machine";
    for (unsigned seed : {1u, 2u, 3u}) {
        ConditionMaker maker(seed);
        std::vector<std::string> conditions;
        for (int i = 0; i < 300; ++i) conditions.push_back(maker.condition());
        const std::string text = sections_of(conditions);

        const std::string source = temp_file(text, ".c");
        const std::string out = temp_file("", ".out");
        const std::string err = temp_file("", ".err");
        const int status = std::system(("gcc -E -P -x c " + source + " >" + out + " 2>" + err).c_str());
        ASSERT_NE(status, -1) << "gcc could not be run";
        const std::set<std::string> gcc_lines = lines_of(read_file_bytes(out));
        // Every condition gcc says something about, by the line of its #if.
        std::set<size_t> said;
        const std::string messages = read_file_bytes(err);
        const std::regex at_line(":([0-9]+):[0-9]+: ");
        for (std::sregex_iterator it(messages.begin(), messages.end(), at_line), end; it != end; ++it)
            said.insert((std::stoul((*it)[1].str()) - 1) / 5);

        const std::set<std::string> lines = lines_of(run_filter(text, "-A 64 -N").output);
        int compared = 0;
        for (size_t i = 0; i < conditions.size(); ++i) {
            if (said.count(i)) continue;
            ++compared;
            const std::string yes = "yes" + std::to_string(i), no = "no" + std::to_string(i);
            const bool gcc_true = gcc_lines.count(yes) != 0;
            EXPECT_NE(lines.count(yes) != 0, lines.count(no) != 0) << "kept: #if " << conditions[i];
            EXPECT_EQ(lines.count(yes) != 0, gcc_true) << "#if " << conditions[i] << " (seed " << seed << ")";
        }
        // Most conditions are compared: a maker that only made what gcc warns about tests nothing.
        EXPECT_GT(compared, 150) << "seed " << seed;
    }
}

}  // namespace

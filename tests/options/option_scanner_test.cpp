// The option scanner over an argument list: letters sharing an argument, attached and
// detached option arguments, unknown letters, and where the options end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/configuration.h"
#include "tests/support/test_support.h"

namespace {

struct Step {
    int letter;
    const char *arg;  // expected argument, null for none
};

struct ScanCase {
    std::vector<std::string> args;  // argv[1..]
    std::vector<Step> steps;        // results up to and including the first -1
    int final_index;                // the scanner's index after the last step
};

TEST(OptionScanner, ScansLettersAndArguments) {
    const ScanCase cases[] = {
        {{"-EC", "-D", "X"}, {{'E', nullptr}, {'C', nullptr}, {'D', "X"}, {-1, nullptr}}, 4},
        {{"-CDNAME"}, {{'C', nullptr}, {'D', "NAME"}, {-1, nullptr}}, 2},
        {{"-D\nX"}, {{'D', "X"}, {-1, nullptr}}, 2},
        {{"-D\x82X"}, {{'D', "X"}, {-1, nullptr}}, 2},
        // Skippable bytes alone, or followed by "-", are left as they are.
        {{"-D\x01-X"}, {{'D', "\x01-X"}, {-1, nullptr}}, 2},
        {{"-D \x01"}, {{'D', " \x01"}, {-1, nullptr}}, 2},
        // A detached argument is the next argument whatever it begins with.
        {{"-D", "-E"}, {{'D', "-E"}, {-1, nullptr}}, 3},
        {{"-D"}, {{'?', nullptr}, {-1, nullptr}}, 2},
        {{"-x", "-E"}, {{'?', nullptr}, {'E', nullptr}, {-1, nullptr}}, 3},
        {{"-:E"}, {{'?', nullptr}, {'E', nullptr}, {-1, nullptr}}, 2},
        {{"-E", "--", "-C"}, {{'E', nullptr}, {-1, nullptr}}, 3},
        {{"-E", "-", "-C"}, {{'E', nullptr}, {-1, nullptr}}, 2},
        {{"-E", "word", "-C"}, {{'E', nullptr}, {-1, nullptr}}, 2},
        {{"-E", "", "-C"}, {{'E', nullptr}, {-1, nullptr}}, 2},
        {{"-Wall", "-l", "f.c"}, {{'W', "all"}, {'l', "f.c"}, {-1, nullptr}}, 4},
        {{}, {{-1, nullptr}}, 1},
    };
    for (const ScanCase &c : cases) {
        start_clean_run();
        std::vector<std::vector<char>> storage;
        std::vector<char *> argv{nullptr};
        for (const std::string &a : c.args) storage.emplace_back(a.begin(), a.end());
        for (auto &s : storage) s.push_back(0);
        for (auto &s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(c.args.size()) + 1;
        std::string trace;
        for (const std::string &a : c.args) trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        OptionScanner scanner;
        for (const Step &step : c.steps) {
            scanner.arg = nullptr;
            int letter = scanner.next(argc, argv.data(), OPTION_LETTERS);
            ASSERT_EQ(letter, step.letter);
            if (letter == -1) break;
            if (step.arg) {
                EXPECT_STREQ(scanner.arg, step.arg);
            } else if (letter != '?') {
                EXPECT_EQ(scanner.arg, nullptr);
            }
        }
        EXPECT_EQ(scanner.index, c.final_index);
    }
}

TEST(OptionScanner, MacroNameArguments) {
    struct Case { const char *arg; int valid; };
    const Case cases[] = {
        {"X", 1}, {"_x9", 1}, {"X=1", 1}, {"X=a b-", 1}, {"X=", 1},
        {"9X", 0}, {"=1", 0}, {"", 0}, {"X.Y", 0}, {"X-Y=1", 0}, {"\x82X", 0}, {"X\x82", 0},
        {"-DX", 0}, {"X Y", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(is_macro_name_arg(c.arg), c.valid) << c.arg;
}

}  // namespace

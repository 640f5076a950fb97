// What -S promises, checked against a compiler: for every way of completing the names the
// configuration leaves open (undefined, or defined to a value), the compiler reads a file
// and its -S output alike. The inputs are random conditions over configured names (A
// defined 1 or 2, Z defined 0, U undefined) and open ones (X, Y), with comments, splices
// and #elif chains, and headers of the machine; each is preprocessed by g++ (gcc for the
// C headers) with X and Y undefined, 0, 1 or 2 and the configured names as configured,
// and the token streams are compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

bool have(const char *compiler) {
    return std::system((std::string(compiler) + " --version >/dev/null 2>&1").c_str()) == 0;
}

/// The compiler's preprocessed tokens of the file at `path`, then the number of errors it
/// gave (each division by zero it evaluates is one) and its exit status.
std::vector<std::string> preprocessed(const std::string &command, const std::string &path) {
    std::vector<std::string> words;
    const std::string errors = path + ".errors";
    FILE *pipe = popen((command + " " + path + " 2>" + errors).c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return words;
    }
    std::string text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = pclose(pipe);
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    std::istringstream said(read_file_bytes(errors));
    std::remove(errors.c_str());
    int error_lines = 0;
    for (std::string line; std::getline(said, line);) error_lines += line.find("error:") != std::string::npos;
    words.push_back("errors=" + std::to_string(error_lines));
    words.push_back("status=" + std::to_string(status));
    return words;
}

/// Random conditions, from parts the configured names settle, parts they leave open,
/// parts below the logical levels, and parts that may fail in the compiler.
class ConditionMaker {
public:
    explicit ConditionMaker(unsigned seed) : rng(seed) {}

    std::string condition(int depth) {
        static const char *const ATOMS[] = {
            "defined(A)", "defined Z",  "defined(U)", "defined(X)", "defined Y",   "A",           "Z",
            "U",          "X",          "Y",          "X > 1",      "A + X > 2",   "Y == 2",      "1",
            "0",          "!defined(X)", "!A",        "Z || X",     "(A)",         "U + 1",       "X and A",
            "not defined(Y)", "A or Y", "4 / X > 1",  "Y % 2",      "A / (Z + 1)", "-X",          "~Z",
        };
        if (depth <= 0 || pick(4) == 0) return ATOMS[pick(sizeof ATOMS / sizeof ATOMS[0])];
        switch (pick(8)) {
        case 0: return "(" + condition(depth - 1) + ")";
        case 1: return "!(" + condition(depth - 1) + ")";
        case 2:
        case 3: return condition(depth - 1) + gap() + "&&" + gap() + condition(depth - 1);
        case 4:
        case 5: return condition(depth - 1) + gap() + "||" + gap() + condition(depth - 1);
        case 6:
            return "(" + condition(depth - 1) + gap() + "?" + gap() + condition(depth - 1) + gap() + ":" + gap() +
                   condition(depth - 1) + ")";
        default: return condition(depth - 1) + " ? " + condition(depth - 1) + " : " + condition(depth - 1);
        }
    }

    /// `count` sections, each an #if with #else or an #elif chain, their groups named.
    std::string file(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            if (pick(10) < 6) {
                text += "#if " + condition(3) + "\nT" + n + "\n#else\nF" + n + "\n#endif\n";
            } else {
                text += "  #if " + condition(2) + " // first\na" + n + "\n#elif " + condition(3) + "\nb" + n +
                        "\n#elif " + condition(2) + "\nc" + n + "\n#else\nd" + n + "\n#endif\n";
            }
        }
        return text;
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    std::string gap() {
        static const char *const GAPS[] = {" ", " ", " ", "", "  ", " /* c */ ", " \\\n "};
        return GAPS[pick(sizeof GAPS / sizeof GAPS[0])];
    }
    std::mt19937 rng;
};

struct Configured {
    const char *filter_options;   ///< for the filter, with -S added
    const char *compiler_options; ///< the same names for the compiler
};

TEST(SettledEquivalence, RandomConditionsReadAlikeForEveryCompletion) {
    if (!have("g++")) GTEST_SKIP() << "no g++ on this machine";
    const Configured configurations[] = {
        {"-DA=1 -DZ=0 -UU", "-DA=1 -DZ=0 -UU"},
        {"-DA=2 -DZ=0 -UU -N", "-DA=2 -DZ=0 -UU"},
    };
    unsigned seed = 17;
    for (const Configured &configured : configurations) {
        ConditionMaker maker(seed++);
        const std::string input = maker.file(180);
        const FilterResult filtered = run_filter(input, std::string("-S ") + configured.filter_options);
        ASSERT_EQ(filtered.status, 0);
        // The output settled a good share of the conditions.
        ASSERT_LT(filtered.output.size(), input.size() * 3 / 4) << configured.filter_options;
        const std::string in_path = temp_file(input);
        const std::string out_path = temp_file(filtered.output);
        for (const char *x : {"", "-DX=0", "-DX=1", "-DX=2"}) {
            for (const char *y : {"", "-DY=0", "-DY=1", "-DY=2"}) {
                const std::string command =
                    std::string("g++ -E -P -x c++ -std=c++2b ") + configured.compiler_options + " " + x + " " + y;
                EXPECT_EQ(preprocessed(command, in_path), preprocessed(command, out_path))
                    << command << "\ninput " << in_path << "\noutput " << out_path;
            }
        }
        if (HasFailure()) break;
    }
}

TEST(SettledEquivalence, HeadersOfTheMachineReadAlike) {
    if (!have("gcc")) GTEST_SKIP() << "no gcc on this machine";
    // Names the headers test but never define themselves.
    const std::string names = "-U__cplusplus -D_GNU_SOURCE -U__STRICT_ANSI__ -U_WIN32 -U__OPTIMIZE__ -U_LIBC";
    const char *const headers[] = {
        "stdio.h", "stdlib.h", "string.h", "unistd.h", "signal.h", "pthread.h", "features.h", "math.h",
        "fcntl.h", "time.h", "wchar.h", "stdint.h", "limits.h", "netdb.h", "x86_64-linux-gnu/sys/cdefs.h",
        "x86_64-linux-gnu/sys/types.h", "x86_64-linux-gnu/sys/stat.h",
    };
    int found = 0;
    size_t changed = 0;
    for (const char *header : headers) {
        const std::string path = std::string("/usr/include/") + header;
        const std::string input = read_file_bytes(path);
        if (input.empty()) continue;
        ++found;
        const FilterResult filtered = run_filter(input, "-S " + names);
        ASSERT_EQ(filtered.status, 0) << header;
        if (filtered.output != input) ++changed;
        const std::string in_path = temp_file(input, ".h");
        const std::string out_path = temp_file(filtered.output, ".h");
        const std::string dir = path.substr(0, path.rfind('/'));
        for (const char *completion : {"", "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -D_REENTRANT -D__OPTIMIZE_SIZE__"}) {
            const std::string command = "gcc -E -P -x c -iquote " + dir + " " + names + " " + completion;
            EXPECT_EQ(preprocessed(command, in_path), preprocessed(command, out_path)) << header << " " << completion;
        }
    }
    if (found < 3) GTEST_SKIP() << "too few headers under /usr/include";
    EXPECT_GT(changed, 0u) << "no header had a condition to settle";
}

}  // namespace

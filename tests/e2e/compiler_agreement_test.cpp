// The filter changes no program: for random sources built of nested conditionals, raw
// strings, digit separators, comments and plain code, the machine's C++ compiler
// preprocesses the input and the filtered output to the same tokens when it is given
// the same names. The names the filter does not know stay unknown to it and are left
// alone for the compiler, which then decides them the same way in both texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

/// What `command` prints on its standard output; `ok` false when it failed.
std::string output_of(const std::string &command, bool *ok) {
    std::string text;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *ok = false;
        return text;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    *ok = pclose(pipe) == 0;
    return text;
}

bool compiler_available() {
    static const bool available = std::system("g++ --version >/dev/null 2>&1") == 0;
    return available;
}

/// The tokens the compiler's preprocessor makes of `source`, one blank between each.
std::string preprocessed(const std::string &source, const std::string &names, bool *ok) {
    const std::string path = temp_file(source, ".cpp");
    std::string text = output_of("g++ -E -P -x c++ -std=c++2b " + names + " " + path + " 2>/dev/null", ok);
    std::istringstream words(text);
    std::string word, joined;
    while (words >> word) joined += word + " ";
    return joined;
}

/// A random source of nested conditionals over A (defined), B (undefined), D (2) and the
/// unknown U, and of text that hides directive-like lines in raw strings and comments.
class SourceMaker {
public:
    explicit SourceMaker(unsigned seed) : rng_(seed) {}

    std::string make() {
        std::string text;
        group(text, 0);
        return text;
    }

private:
    std::mt19937 rng_;

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    void text_line(std::string &out) {
        static const char *const LINES[] = {
            "int a1 = 1;\n",
            "s = R\"(\n#ifdef A\n#else\n)\";\n",
            "s = u8R\"x(a )\" \\\n#endif\n)x\";\n",
            "n = 1'000'000 + 0x7f'ff; c = '#';\n",
            "/* a\n#ifdef B\n*/ int b1;\n",
            "// #endif\n",
            "c = L'x' + u8'y';\n",
            "int r = sizeof(R\"d(\"#if\")d\");\n",
            // (The compiler ends a directive at the line end even inside a raw string.)
            "#define M R\"(#endif /* )\" 1'0\n",
            "k = M;\n",
        };
        out += LINES[pick(sizeof LINES / sizeof LINES[0])];
    }

    void group(std::string &out, int depth) {
        const size_t items = 1 + pick(4);
        for (size_t i = 0; i < items; ++i) {
            if (depth < 3 && pick(2) == 0) conditional(out, depth + 1);
            else text_line(out);
        }
    }

    void conditional(std::string &out, int depth) {
        static const char *const OPENERS[] = {"#ifdef A\n", "#ifndef B\n", "#ifdef U\n", "#if D == 2 && U\n",
                                              "#if defined(A) and not defined(B)\n", "#if 1'0 == 10 && A\n",
                                              "#if U || defined(B)\n", "  #  if A\n"};
        static const char *const ELIFS[] = {"#elif A\n", "#elifdef B\n", "#elifndef A\n", "#elif U\n",
                                            "#elifdef U\n", "#elif D > 1\n"};
        out += OPENERS[pick(sizeof OPENERS / sizeof OPENERS[0])];
        group(out, depth);
        for (size_t n = pick(3); n > 0; --n) {
            out += ELIFS[pick(sizeof ELIFS / sizeof ELIFS[0])];
            group(out, depth);
        }
        if (pick(2)) {
            out += "#else\n";
            group(out, depth);
        }
        out += "#endif\n";
    }
};

TEST(CompilerAgreement, RandomSourcesPreprocessAlike) {
    if (!compiler_available()) GTEST_SKIP() << "no g++ on this machine";
    const std::string names = "-DA -UB -DD=2";
    int changed = 0;  // the property says nothing of inputs the filter leaves alone
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const std::string input = SourceMaker(seed).make();
        const FilterResult result = run_filter(input, names);
        ASSERT_EQ(result.status, 0);
        changed += result.output != input;
        bool ok_in = false, ok_out = false;
        const std::string before = preprocessed(input, "-DA -DD=2", &ok_in);
        const std::string after = preprocessed(result.output, "-DA -DD=2", &ok_out);
        ASSERT_TRUE(ok_in) << "the compiler rejects the input of seed " << seed << ":\n" << input;
        EXPECT_TRUE(ok_out) << "the compiler rejects the output of seed " << seed;
        EXPECT_EQ(before, after) << "seed " << seed << "\ninput:\n" << input << "\noutput:\n" << result.output;
        // Whatever the unknown U turns out to be.
        EXPECT_EQ(preprocessed(input, "-DA -DD=2 -DU=1", &ok_in), preprocessed(result.output, "-DA -DD=2 -DU=1", &ok_out))
            << "seed " << seed;
        if (HasFailure()) break;
    }
    EXPECT_GT(changed, 30);
}

}  // namespace

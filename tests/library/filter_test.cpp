// The library's filter through its public header only: the text the options give, the
// diagnostics with their file, line and severity, the counts of --stats, fatal errors, load
// files read once, and configurations used one after the other or from several threads at once.
#include <gtest/gtest.h>
#include <vnsift/vnsift.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace vnsift {
void PrintTo(const Diagnostic &d, std::ostream *os) {
    static const char *const NAMES[] = {"warning", "error", "fatal"};
    *os << "{" << d.file << ", " << d.line << ", " << NAMES[static_cast<int>(d.severity)] << ", \"" << d.text
        << "\"}";
}
}  // namespace vnsift

namespace library_test {
namespace {

using vnsift::Configuration;
using vnsift::Diagnostic;
using vnsift::Result;
using vnsift::Severity;

/// Names each case of a table after its `name`.
constexpr auto CASE_NAME = [](const auto &info) { return std::string(info.param.name); };

Result filter_with(const std::vector<std::string> &options, const std::string &input, const std::string &name = "-") {
    return vnsift::filter(Configuration::from_options(options), input, name);
}

TEST(Library, ReadmeExample) {
    Configuration config = Configuration::from_options({"-DRELEASE", "-UDEBUG"});
    Result result = vnsift::filter(config, "#ifdef DEBUG\nlog();\n#endif\nrun();\n");
    EXPECT_EQ(result.text, "run();\n");
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(result.resolved, 2);
    EXPECT_EQ(result.kept, 0);
    EXPECT_EQ(result.lines_removed, 3);
}

TEST(Library, NoOptionsGiveTheTextBack) {
    const std::string input = "#ifdef A\na\r\n#else\nb\n#endif\n#if 0\nz\n#endif";
    EXPECT_EQ(vnsift::filter(Configuration(), input).text, input);
    EXPECT_EQ(vnsift::filter(Configuration::from_options({}), input).text, input);
    EXPECT_EQ(vnsift::filter(Configuration(), "").text, "");
}

// A Configuration that was moved from filters as one without options.
TEST(Library, MovedFromConfigurationHasNoOptions) {
    Configuration config = Configuration::from_options({"-DA"});
    Configuration taken = std::move(config);
    const std::string input = "#ifdef A\na\n#endif\n";
    EXPECT_EQ(vnsift::filter(taken, input).text, "a\n");
    EXPECT_EQ(vnsift::filter(config, input).text, input);  // NOLINT(bugprone-use-after-move)
}

// ---- what each option does ----------------------------------------------------------------

struct OptionCase {
    const char *name;
    std::vector<std::string> options;
    std::string input;
    std::string output;
};

void PrintTo(const OptionCase &c, std::ostream *os) { *os << c.name; }

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, GiveTheToolsText) {
    const OptionCase &c = GetParam();
    Result result = filter_with(c.options, c.input);
    EXPECT_EQ(result.text, c.output);
    EXPECT_TRUE(result.ok());
}

INSTANTIATE_TEST_SUITE_P(
    Library, Options,
    ::testing::Values(
        OptionCase{"DefineWithValue", {"-DLEVEL=2"}, "#if LEVEL == 2\ntwo\n#else\nother\n#endif\n", "two\n"},
        OptionCase{"ArgumentsInTheirOwnWords",
                   {"-D", "X", "-U", "Y"},
                   "#ifdef X\nx\n#endif\n#ifdef Y\ny\n#endif\n#ifdef Z\nz\n#endif\n",
                   "x\n#ifdef Z\nz\n#endif\n"},
        // A value may start with "-": the argument is the whole rest of the word.
        OptionCase{"NegativeValue", {"-DX=-1"}, "#if X < 0\nneg\n#endif\n", "neg\n"},
        OptionCase{"LaterOptionWins", {"-DX", "-UX"}, "#ifdef X\nx\n#else\nnot\n#endif\n", "not\n"},
        // Grouped letters; the letter taking an argument takes the rest of the word.
        OptionCase{"GroupedLetters", {"-NDX"}, "#if 0\na\n#endif\n#ifdef X\nx\n#endif\n", "x\n"},
        OptionCase{"ConstantsUndecidedWithoutN", {"-DX"}, "#if 0\na\n#endif\n", "#if 0\na\n#endif\n"},
        OptionCase{"RcsKeywords", {"-$"}, "/* $Id: x $ */\n", "/* %Id: x $ */\n"},
        OptionCase{"IgnoreDirectives", {"-DX", "-I"}, "#ifdef X\nx\n#endif\n", "#ifdef X\nx\n#endif\n"},
        // The plug-in's -Q and -f are accepted and do nothing, as in the tool.
        OptionCase{"PluginOptionsDoNothing", {"-Q", "-f", "-DX"}, "#ifdef X\nx\n#endif\n", "x\n"},
        // The input's own #define is copied, not run: only the options decide.
        OptionCase{"InputsDefinesDoNotDecide", {"-UB"}, "#define A\n#ifdef A\na\n#endif\n#ifndef B\nb\n#endif\n",
                   "#define A\n#ifdef A\na\n#endif\nb\n"}),
    CASE_NAME);

TEST(Library, LoadFileDefinesAndUndefines) {
    const std::string defs = temp_file("#define FROM_FILE 3\n#define GONE 1\n#undef GONE\n", ".h");
    Result result = filter_with({"-l", defs}, "#if FROM_FILE == 3\nthree\n#endif\n#ifdef GONE\ngone\n#endif\nend\n");
    EXPECT_EQ(result.text, "three\nend\n");
    EXPECT_TRUE(result.diagnostics.empty());
}

// ---- diagnostics -----------------------------------------------------------------------------

struct DiagnosticCase {
    const char *name;
    std::vector<std::string> options;
    std::string input;
    std::vector<Diagnostic> diagnostics;  // with the input named "src/main.c"
};

void PrintTo(const DiagnosticCase &c, std::ostream *os) { *os << c.name; }

class Diagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(Diagnostics, AreReportedAsTheOptionsSay) {
    const DiagnosticCase &c = GetParam();
    Result result = filter_with(c.options, c.input, "src/main.c");
    EXPECT_EQ(result.diagnostics, c.diagnostics);
    // Errors and warnings leave the text as it is.
    EXPECT_EQ(result.text, c.input);
    EXPECT_TRUE(result.ok());
}

const std::string STRAY_ENDIF = "a\n#endif\nb\n";
const std::string NESTED_COMMENT = "a\n/* x /* y */\nb\n";
const std::string EMPTY_IFDEF = "a\n#ifdef\nb\n";

INSTANTIATE_TEST_SUITE_P(
    Library, Diagnostics,
    ::testing::Values(
        DiagnosticCase{"ErrorWithE",
                       {"-E"},
                       STRAY_ENDIF,
                       {{"src/main.c", 2, Severity::error, "Not in a #if (#ifdef) section"}}},
        DiagnosticCase{"ErrorHiddenWithoutE", {"-Wall"}, STRAY_ENDIF, {}},
        // In the order raised: the #ifdef without a name still opens a section, which the
        // end of the input finds open.
        DiagnosticCase{"ErrorsInOrder",
                       {"-E"},
                       EMPTY_IFDEF,
                       {{"src/main.c", 2, Severity::error, "No argument"},
                        {"src/main.c", 3, Severity::error, "End of input within #if (#ifdef) section started at line 2"}}},
        DiagnosticCase{"WarningWithWAll",
                       {"-W", "all"},
                       NESTED_COMMENT,
                       {{"src/main.c", 2, Severity::warning, "\"/*\" appears in a comment"}}},
        DiagnosticCase{"WarningWithWComment",
                       {"-Wcomment"},
                       NESTED_COMMENT,
                       {{"src/main.c", 2, Severity::warning, "\"/*\" appears in a comment"}}},
        DiagnosticCase{"WarningHiddenWithoutW", {"-E"}, NESTED_COMMENT, {}}),
    CASE_NAME);

TEST(Library, DefaultInputNameIsDash) {
    Result result = filter_with({"-E"}, STRAY_ENDIF);
    EXPECT_EQ(result.diagnostics, (std::vector<Diagnostic>{{"-", 2, Severity::error, "Not in a #if (#ifdef) section"}}));
}

TEST(Library, DiagnosticOfALoadFileNamesIt) {
    const std::string defs = temp_file("#define A 1\n#undef\n", ".h");
    Result result = filter_with({"-E", "-l", defs}, "#if A\na\n#endif\n", "in.c");
    EXPECT_EQ(result.diagnostics, (std::vector<Diagnostic>{{defs, 2, Severity::error, "No identifier"}}));
    EXPECT_EQ(result.text, "a\n");
}

// The load files speak once, when from_options reads them; every result starts with what
// they said, then has its own run's diagnostics, and nothing piles up from call to call.
TEST(Library, LoadFileDiagnosticsLeadEveryResult) {
    const std::string defs = temp_file("#define A 1\n#undef\n", ".h");
    Configuration config = Configuration::from_options({"-E", "-l", defs});
    const Diagnostic from_load{defs, 2, Severity::error, "No identifier"};
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        Result result = vnsift::filter(config, "#if A\na\n#endif\n#endif\n", "in.c");
        EXPECT_EQ(result.diagnostics,
                  (std::vector<Diagnostic>{from_load, {"in.c", 4, Severity::error, "Not in a #if (#ifdef) section"}}));
        EXPECT_EQ(result.text, "a\n#endif\n");
        EXPECT_TRUE(result.ok());
    }
}

// -Q does nothing: the messages stay as the message box shows them, also those of a load
// file, where a log line would leave out the control byte of the call's text.
TEST(Library, LogOptionKeepsTheMessageBoxText) {
    const std::string defs = temp_file("#define TWO(a, b) a\n#if TWO(\x1c)\n#endif\n", ".h");
    const std::string message = "Less than necessary 2 argument(s) in macro call \"TWO(\x1c)\"";
    Result result = filter_with({"-QE", "-l", defs}, "#if TWO(\x1c)\n#endif\n", "in.c");
    ASSERT_EQ(result.diagnostics.size(), 4u);
    EXPECT_EQ(result.diagnostics[0], (Diagnostic{defs, 2, Severity::error, message}));
    EXPECT_EQ(result.diagnostics[2], (Diagnostic{"in.c", 1, Severity::error, message}));
}

// Inside a macro's replacement text the diagnostic still names the file and its line (the
// log line of the tool names the macro there).
TEST(Library, DiagnosticInsideAMacroNamesTheFile) {
    const std::string defs = temp_file("#define ONE TWO(1)\n#define TWO(a, b) a\n", ".h");
    Result result = filter_with({"-E", "-l", defs}, "x\n#if ONE\n#endif\n", "in.c");
    EXPECT_EQ(result.diagnostics,
              (std::vector<Diagnostic>{
                  {"in.c", 2, Severity::error, "Less than necessary 2 argument(s) in macro call \"TWO(1)\""}}));
}

// ---- counts --------------------------------------------------------------------------------

struct CountCase {
    const char *name;
    std::vector<std::string> options;
    std::string input;
    std::string output;
    long resolved, kept, lines_removed;
};

void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class Counts : public ::testing::TestWithParam<CountCase> {};

TEST_P(Counts, AreThoseOfStats) {
    const CountCase &c = GetParam();
    Result result = filter_with(c.options, c.input);
    EXPECT_EQ(result.text, c.output);
    EXPECT_EQ(result.resolved, c.resolved);
    EXPECT_EQ(result.kept, c.kept);
    EXPECT_EQ(result.lines_removed, c.lines_removed);
}

INSTANTIATE_TEST_SUITE_P(
    Library, Counts,
    ::testing::Values(
        CountCase{"IfdefElseEndif", {"-DA"}, "#ifdef A\na\n#else\nb\n#endif\n", "a\n", 3, 0, 4},
        // "#elif B" opens the section now ("#if   B"); the #endif goes with it.
        CountCase{"ElifRewritten", {"-UA"}, "#if A\na\n#elif B\nb\n#endif\n", "#if   B\nb\n#endif\n", 2, 1, 2},
        // Directives in a dropped group go with it, but no option resolved them.
        CountCase{"InsideADroppedGroup",
                  {"-UA"},
                  "#ifdef A\n#define X 1\n#ifdef B\n#endif\n#endif\n#define Y\n",
                  "#define Y\n",
                  2,
                  4,
                  5},
        CountCase{"Undecided", {"-DA"}, "#ifdef U\nu\n#endif\n#include <u.h>\n", "#ifdef U\nu\n#endif\n#include <u.h>\n",
                  0, 3, 0},
        // The last line without line end is a line of its own.
        CountCase{"LastLineWithoutLineEnd", {"-UA"}, "x\n#ifdef A\na\n#endif", "x\n", 2, 0, 3},
        CountCase{"NoDirectivesWithI", {"-DA", "-I"}, "#ifdef A\na\n#endif\n", "#ifdef A\na\n#endif\n", 0, 0, 0}),
    CASE_NAME);

// ---- load files are read once, by from_options ---------------------------------------------

TEST(Library, LoadFileIsReadOnceByFromOptions) {
    const std::string defs = temp_file("#define FROM_FILE 1\n", ".h");
    Configuration config = Configuration::from_options({"-l", defs});
    const std::string input = "#ifdef FROM_FILE\nf\n#endif\n#ifdef LATER\nl\n#endif\n";
    const std::string output = "f\n#ifdef LATER\nl\n#endif\n";
    EXPECT_EQ(vnsift::filter(config, input).text, output);
    // What the file says now, or that it is gone, changes nothing for the configuration.
    write_file_bytes(defs, "#define LATER 1\n");
    EXPECT_EQ(vnsift::filter(config, input).text, output);
    ASSERT_EQ(std::remove(defs.c_str()), 0);
    Result result = vnsift::filter(config, input);
    EXPECT_EQ(result.text, output);
    EXPECT_TRUE(result.diagnostics.empty());
}

TEST(Library, CountsLeaveTheLoadFilesOut) {
    const std::string defs = temp_file("#ifdef A\n#define B 1\n#endif\n", ".h");
    Result result = filter_with({"-DA", "-l", defs}, "#ifdef B\nb\n#endif\n");
    EXPECT_EQ(result.text, "b\n");
    EXPECT_EQ(result.resolved, 2);
    EXPECT_EQ(result.kept, 0);
}

// ---- fatal errors ----------------------------------------------------------------------------

/// A physical line of 70,000 bytes: past the 65,535 bytes a line may have.
const std::string TOO_LONG = std::string(70000, 'a') + "\n";

TEST(Library, FatalErrorEndsTheRun) {
    // Shown without -E: a fatal error always is.
    Result result = filter_with({}, "x\n" + TOO_LONG + "y\n", "big.c");
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.diagnostics, (std::vector<Diagnostic>{{"big.c", 2, Severity::fatal, "Too long line"}}));
}

TEST(Library, FatalErrorInALoadFileAbandonsIt) {
    const std::string defs = temp_file("#define EARLY 1\n" + TOO_LONG + "#define LATE 1\n", ".h");
    Result result = filter_with({"-DA", "-l", defs}, "#ifdef A\na\n#endif\n#ifdef EARLY\ne\n#endif\n#ifdef LATE\nl\n#endif\n");
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.diagnostics, (std::vector<Diagnostic>{{defs, 2, Severity::fatal, "Too long line"}}));
    // The run itself goes on with what the load file defined before its fatal error.
    EXPECT_EQ(result.text, "a\ne\n#ifdef LATE\nl\n#endif\n");
}

TEST(Library, CallAfterAFatalErrorStartsClean) {
    Configuration config = Configuration::from_options({"-DA"});
    ASSERT_FALSE(vnsift::filter(config, "#ifdef A\n" + TOO_LONG).ok());
    Result result = vnsift::filter(config, "#ifdef A\na\n#endif\n");
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.text, "a\n");
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_EQ(result.resolved, 2);
}

// ---- configurations do not leak into each other ------------------------------------------------

/// Two configurations whose results differ in every part: names, a load file, -E.
struct TwoConfigurations {
    std::string defs = temp_file("#define FROM_LOAD 1\n", ".h");
    Configuration first = Configuration::from_options({"-DA", "-E", "-l", defs});
    Configuration second = Configuration::from_options({"-UB"});
    std::string input = "#ifdef A\na\n#endif\n#ifdef FROM_LOAD\nf\n#endif\n#ifdef B\nb\n#endif\nx\n#endif\n";
    std::string first_text = "a\nf\n#ifdef B\nb\n#endif\nx\n#endif\n";
    std::vector<Diagnostic> first_diagnostics{{"-", 11, Severity::error, "Not in a #if (#ifdef) section"}};
    std::string second_text = "#ifdef A\na\n#endif\n#ifdef FROM_LOAD\nf\n#endif\nx\n#endif\n";

    void expect_first(const Result &r) const {
        EXPECT_EQ(r.text, first_text);
        EXPECT_EQ(r.diagnostics, first_diagnostics);
        EXPECT_EQ(r.resolved, 4);
        EXPECT_EQ(r.kept, 3);
    }
    void expect_second(const Result &r) const {
        EXPECT_EQ(r.text, second_text);
        EXPECT_TRUE(r.diagnostics.empty());
        EXPECT_EQ(r.resolved, 2);
        EXPECT_EQ(r.kept, 5);
    }
};

TEST(Library, ConfigurationsOneAfterTheOtherDoNotLeak) {
    TwoConfigurations two;
    two.expect_first(vnsift::filter(two.first, two.input));
    two.expect_second(vnsift::filter(two.second, two.input));
    two.expect_first(vnsift::filter(two.first, two.input));
    // A copy shares the options it was made from.
    Configuration copy = two.second;
    two.expect_second(vnsift::filter(copy, two.input));
}

// Each call is a run of its own: calls with two configurations from several threads at once
// each get their own configuration's result.
TEST(Library, CallsFromSeveralThreads) {
    TwoConfigurations two;
    std::vector<std::vector<Result>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&two, &mine = results[t], t] {
            for (int i = 0; i < 20; ++i)
                mine.push_back(vnsift::filter((i + t) % 2 ? two.second : two.first, two.input));
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (size_t t = 0; t < results.size(); ++t) {
        for (size_t i = 0; i < results[t].size(); ++i) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", call " + std::to_string(i));
            if ((i + t) % 2)
                two.expect_second(results[t][i]);
            else
                two.expect_first(results[t][i]);
        }
    }
}

// One configuration shared by threads that filter at the same time, each its own input:
// every result is exactly that input's, text, diagnostics and counts (the ThreadSanitizer
// stage runs this too).
TEST(Library, ThreadsShareOneConfiguration) {
    const std::string defs = temp_file("#define LEVEL 2\n", ".h");
    const Configuration config = Configuration::from_options({"-DON", "-UOFF", "-E", "-l", defs});
    constexpr int THREADS = 6;
    constexpr int CALLS = 25;
    /// Thread t's input: t kept lines, the decided groups, and t stray #endif lines.
    const auto input_of = [](int t) {
        std::string in = "#ifdef ON\non " + std::to_string(t) + "\n#else\nelse\n#endif\n";
        for (int i = 0; i < t; ++i) in += "#ifdef U" + std::to_string(i) + "\nu\n#endif\n";
        in += "#if LEVEL == 2\ntwo\n#endif\n#ifdef OFF\noff\n#endif\n";
        for (int i = 0; i < t; ++i) in += "#endif\n";
        return in;
    };
    const auto output_of = [](int t) {
        std::string out = "on " + std::to_string(t) + "\n";
        for (int i = 0; i < t; ++i) out += "#ifdef U" + std::to_string(i) + "\nu\n#endif\n";
        out += "two\n";
        for (int i = 0; i < t; ++i) out += "#endif\n";
        return out;
    };
    std::vector<std::vector<Result>> results(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const std::string input = input_of(t);
            const std::string name = "thread" + std::to_string(t) + ".c";
            for (int i = 0; i < CALLS; ++i) results[t].push_back(vnsift::filter(config, input, name));
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) {
        std::vector<Diagnostic> diagnostics;
        // The stray #endif lines follow the 11 lines of the decided groups and the 3 of each
        // undecided one.
        for (int i = 0; i < t; ++i)
            diagnostics.push_back({"thread" + std::to_string(t) + ".c", 11 + 3 * t + 1 + i, Severity::error,
                                   "Not in a #if (#ifdef) section"});
        ASSERT_EQ(results[t].size(), static_cast<size_t>(CALLS));
        for (int i = 0; i < CALLS; ++i) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", call " + std::to_string(i));
            const Result &r = results[t][i];
            EXPECT_EQ(r.text, output_of(t));
            EXPECT_EQ(r.diagnostics, diagnostics);
            EXPECT_EQ(r.resolved, 7);
            EXPECT_EQ(r.kept, 3 * t);
            EXPECT_EQ(r.lines_removed, 9);
        }
    }
}

// ---- errors counted, and streamed text that stops being text ----------------------------

TEST(Library, ErrorsAreCountedWhetherShownOrNot) {
    const std::string defs = temp_file("#define A 1\n#endif\n", ".h");
    struct Case {
        std::vector<std::string> options;
        std::string input;
        long errors;
        size_t shown;
    } cases[] = {
        {{}, "x\n", 0, 0},
        {{}, "#endif\n#else\n", 2, 0},
        {{"-E"}, "#endif\n#else\n", 2, 2},
        // A warning is shown and is no error.
        {{"-W", "all"}, "/* a /* b */\n", 0, 1},
        // The load file's errors count in every result of its configuration.
        {{"-l", defs}, "#endif\n", 2, 0},
    };
    for (const Case &c : cases) {
        Result r = filter_with(c.options, c.input);
        EXPECT_EQ(r.errors, c.errors) << c.input;
        EXPECT_EQ(r.diagnostics.size(), c.shown) << c.input;
    }
}

TEST(Library, FromANulByteTheTextComesBackAsItIs) {
    const std::string nul(1, '\0');
    const std::string input = "#ifdef A\na\n#endif\nb" + nul + "#ifdef A\nc\n#endif\n";
    Result r = filter_with({"-DA", "-E"}, input, "in.c");
    EXPECT_EQ(r.text, "a\nb" + nul + "#ifdef A\nc\n#endif\n");
    EXPECT_EQ(r.diagnostics,
              (std::vector<Diagnostic>{{"in.c", 4, Severity::error, "NUL byte: the rest of the input is copied unchanged"}}));
    EXPECT_EQ(r.errors, 1);
    EXPECT_TRUE(r.ok());
    // UTF-16 from its mark on: nothing is filtered.
    const std::string utf16 = std::string("\xFF\xFE#\0i\0f\0", 8) + "\nx";
    Result u = filter_with({"-DA"}, utf16);
    EXPECT_EQ(u.text, utf16);
    EXPECT_EQ(u.errors, 1);
    EXPECT_EQ(u.lines_removed, 0);
}

}  // namespace
}  // namespace library_test

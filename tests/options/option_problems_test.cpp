// Words of a configuration that cannot be applied as written: each is noted as a problem
// naming the word and, in a configuration file, its line, while the options go on exactly
// as before (the module passes over such a word, and so must go on doing).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "api/configuration.h"
#include "macros/name_tables.h"
#include "platform/platform_files.h"
#include "tests/support/test_support.h"

namespace {

/// A problem as the tests write it: "LINE: TEXT" (the file is VNSIFT.cfg throughout).
std::vector<std::string> problems_seen() {
    std::vector<std::string> seen;
    for (const OptionProblem &p : option_problems()) {
        EXPECT_EQ(p.file, "VNSIFT.cfg") << p.text;
        seen.push_back(std::to_string(p.line) + ": " + p.text);
    }
    return seen;
}

struct ProblemCase {
    const char *name;
    std::string config;
    std::vector<std::string> problems;  // "LINE: TEXT", in the order noted
    std::vector<std::string> defined;   // names the options still define
    std::vector<std::string> absent;    // names they do not
};

void PrintTo(const ProblemCase &c, std::ostream *os) { *os << c.name; }

class ConfigProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ConfigProblems, AreNotedAndTheRestIsAppliedAsBefore) {
    const ProblemCase &c = GetParam();
    start_clean_run();
    apply_config_text(c.config);
    EXPECT_EQ(problems_seen(), c.problems);
    for (const std::string &name : c.defined) EXPECT_NE(R().find_macro(name.c_str()), nullptr) << name;
    for (const std::string &name : c.absent) EXPECT_EQ(R().find_macro(name.c_str()), nullptr) << name;
    // Nothing of it is shown: without -E the module says nothing, and the others say it
    // their own way.
    EXPECT_EQ(captured_messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Options, ConfigProblems,
    ::testing::Values(
        // Text before the first "-" belongs to no argument.
        ProblemCase{"WordBeforeTheFirstOption", "DA\n-DB\n", {"1: not an option: DA"}, {"B"}, {"DA", "A"}},
        ProblemCase{"WordsAfterACommentBeforeTheFirstOption", "# the names\n\n  DA DB \n-DC\n",
                    {"3: not an option: DA DB"}, {"C"}, {}},
        // A line without "-" goes on the argument before it and makes its value no name.
        ProblemCase{"LineWithoutDashAfterAnOption", "-DA\nDB\n-DC\n", {"2: not an option: DB"}, {"C"}, {"A", "DB"}},
        // The module defines A all the same, the line ends and DB in its value.
        ProblemCase{"LineWithoutDashAfterCrLf", "-DA=1\r\n\r\nDB\r\n-DC\r\n", {"3: not an option: DB"}, {"A", "C"}, {}},
        ProblemCase{"LineWithoutDashAfterLetters", "-EC\nzz\n-DC", {"2: not an option: zz"}, {"C"}, {}},
        ProblemCase{"NamesThatAreNone", "-D-A\n-D 1X -DB\n-U A=3\n-D=1\n",
                    {"1: -D: not a name: -A", "2: -D: not a name: 1X", "3: -U: not a name: A=3", "4: -D: not a name: =1"},
                    {"B"}, {"A", "1X"}},
        ProblemCase{"OptionWithoutItsArgumentAtTheEnd", "-DA\n-D\n", {"2: -D needs a name"}, {"A"}, {}},
        ProblemCase{"WarningWordMissingAtTheEnd", "-DA\n-W\n", {"2: -W needs a word"}, {"A"}, {}},
        ProblemCase{"LoadFileMissingAtTheEnd", "-DA -l", {"1: -l needs a file"}, {"A"}, {}},
        ProblemCase{"UnknownLetters", "-x -N: -DA", {"1: unknown option -x", "1: unknown option -:"}, {"A"}, {}},
        ProblemCase{"LoneDashStopsTheOptions", "-DA - -DB", {"1: not an option: -"}, {"A"}, {"B"}},
        ProblemCase{"DoubleDashStopsTheOptions", "-DA\n--\n-DB", {"3: not read after --: -DB"}, {"A"}, {"B"}},
        ProblemCase{"UnreadableLoadFile", "-DA\n-l /nonexistent-vnsift/defs.h\n",
                    {"2: -l /nonexistent-vnsift/defs.h: cannot read: cannot be opened"}, {"A"}, {}},
        ProblemCase{"DirectoryAsLoadFile", "-l /tmp", {"1: -l /tmp: cannot read: cannot be opened"}, {}, {}},
        // What is fine says nothing: values with "-" and blanks, comments, quotes, an
        // option letter on one line and its argument on the next, a UTF-8 mark in front.
        ProblemCase{"GoodOptions",
                    "# release\n-DX=-1 -DY=a-b  # two\n-DG=\"hello world\"\n-D\nZ\n-UDEBUG -W all -e cp932 -NC$\n",
                    {}, {"X", "Y", "G", "Z"}, {"DEBUG"}},
        ProblemCase{"Utf8MarkInFront", "\xEF\xBB\xBF-DA\n", {}, {"A"}, {}},
        ProblemCase{"Empty", "", {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConfigProblems, OnlyTheFirstProblemOfAnArgumentIsNoted) {
    // "-EC" then a line "a b c": the line end and every byte after it are unknown
    // letters to the scanner; the word is what went wrong, said once.
    start_clean_run();
    apply_config_text("-EC\na b c\n");
    EXPECT_EQ(problems_seen(), std::vector<std::string>{"2: not an option: abc"});
}

TEST(ConfigProblems, TheLimitsAndTheReadingAreProblemsOfTheirOwnKind) {
    // The module has always said these itself, whatever -E says: they are kept apart so
    // that it does not say them twice.
    start_clean_run();
    const std::string defs = temp_file("#define L 1\n", ".h");
    std::string config = "-e sjis\n";
    for (int i = 0; i <= MAX_LOAD_FILES; ++i) config += "-l " + defs + "\n";
    apply_config_text(config);
    ASSERT_EQ(option_problems().size(), 2u);
    EXPECT_EQ(option_problems()[0].kind, OptionProblem::READING);
    EXPECT_EQ(option_problems()[0].text, "-e: unknown reading sjis (auto, cp932 or bytes)");
    EXPECT_EQ(option_problems()[0].line, 1);
    EXPECT_EQ(option_problems()[1].kind, OptionProblem::LIMIT);
    EXPECT_EQ(option_problems()[1].text, "more than 100 load files");
    EXPECT_EQ(option_problems()[1].line, 102);
    EXPECT_EQ(captured_messages,
              std::vector<std::string>{"Error in line0|Unknown reading \"sjis\" for -e (auto, cp932 or bytes)"});
    EXPECT_NE(R().find_macro("L"), nullptr);
}

TEST(ConfigProblems, ACommandLineNamesTheArgumentAndNoLine) {
    CapturingSink sink;
    plat::FileOpener files;
    ConfigurationBuilder builder(sink, files);
    builder.module_messages = false;
    std::vector<std::string> words = {"-DA", "-D-B", "-U", "C=1", "-D", "", "-k", "-l/nonexistent-vnsift.h", "-DE\tF"};
    std::vector<char *> argv{nullptr};
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    builder.process_options(static_cast<int>(argv.size() - 1), argv.data());
    std::vector<std::string> seen;
    for (const OptionProblem &p : builder.problems()) {
        EXPECT_EQ(p.file, "") << p.text;
        EXPECT_EQ(p.line, 0) << p.text;
        seen.push_back(p.text);
    }
    // A control byte in a shell word is shown readably, so that the message keeps its line.
    const std::vector<std::string> expected = {"-D: not a name: -B", "-U: not a name: C=1", "-D needs a name",
                                               "unknown option -k", "-D: not a name: E\\x09F",
                                               "-l /nonexistent-vnsift.h: cannot read: cannot be opened"};
    EXPECT_EQ(seen, expected);
    EXPECT_NE(builder.configuration().names.find_macro("A"), nullptr);
}

}  // namespace

// Load files named with -l: run with output off after every option is applied, their
// #define and #undef lines fill the tables, and a fatal error abandons only that file.
#include <gtest/gtest.h>

#include <string>

#include "directives/dispatcher.h"
#include "macros/name_tables.h"
#include "plugin/handoff.h"
#include "api/configuration.h"
#include "lex/sources.h"
#include "tests/support/test_support.h"

namespace {

/// A -l option naming `path`, quoted: temporary paths hold a "-".
std::string load(const std::string &path) { return " -l \"" + path + "\"\n"; }

const char *const DEFS =
    "#ifdef A\n"
    "#define B 1\n"
    "#else\n"
    "#define C 1\n"
    "#endif\n"
    "#undef D\n";

class LoadFiles : public ::testing::Test {
protected:
    void SetUp() override { start_clean_run(); }
};

TEST_F(LoadFiles, DefinitionsFollowTheConfiguredNames) {
    std::string defs = temp_file(DEFS, ".h");
    apply_config_text("-DA -DD" + load(defs));
    EXPECT_NE(R().find_macro("B"), nullptr);
    EXPECT_EQ(R().find_macro("C"), nullptr);
    EXPECT_EQ(R().find_macro("D"), nullptr);
    EXPECT_NE(R().find_undefined("D"), nullptr);
    EXPECT_EQ(R().output_on, 1);
    EXPECT_EQ(R().source_top, nullptr);
    EXPECT_EQ(R().current_line, 0);
    EXPECT_EQ(R().cond_top, R().cond_stack);
}

TEST_F(LoadFiles, OptionsAfterTheLoadFileStillComeFirst) {
    std::string defs = temp_file(DEFS, ".h");
    apply_config_text(load(defs) + "-UA");
    EXPECT_EQ(R().find_macro("B"), nullptr);
    EXPECT_NE(R().find_macro("C"), nullptr);
}

TEST_F(LoadFiles, BothGroupsOfAnUndecidedSectionDefine) {
    std::string defs = temp_file(DEFS, ".h");
    apply_config_text(load(defs));
    EXPECT_NE(R().find_macro("B"), nullptr);
    EXPECT_NE(R().find_macro("C"), nullptr);
}

TEST_F(LoadFiles, IgnoredDirectivesDefineNothing) {
    std::string defs = temp_file(DEFS, ".h");
    apply_config_text("-I" + load(defs));
    EXPECT_EQ(R().find_macro("B"), nullptr);
    EXPECT_EQ(R().find_macro("C"), nullptr);
}

TEST_F(LoadFiles, LaterLoadFilesSeeEarlierDefinitions) {
    std::string first = temp_file("#define FIRST 1\n", ".h");
    std::string second = temp_file("#ifdef FIRST\n#define SECOND 1\n#endif\n", ".h");
    apply_config_text(load("/nonexistent/none.h") + load(first) + load(second));
    EXPECT_NE(R().find_macro("FIRST"), nullptr);
    EXPECT_NE(R().find_macro("SECOND"), nullptr);
}

TEST_F(LoadFiles, ASectionLeftOpenEndsWithItsFile) {
    // The section is reported (with -E) and closed at the load file's end, so what is
    // read after it is read: neither a later load file nor the edited file is ruled out.
    std::string defs = temp_file("#ifdef A\n#define IN 1\n", ".h");
    std::string more = temp_file("#define LATER 1\n", ".h");
    apply_config_text("-E -UA" + load(defs) + load(more));
    EXPECT_EQ(R().cond_top - R().cond_stack, 0);
    EXPECT_EQ(R().group_active, 1);
    EXPECT_EQ(R().find_macro("IN"), nullptr);
    EXPECT_NE(R().find_macro("LATER"), nullptr);
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Error in line2|End of input within #if (#ifdef) section started at line 1");
    EXPECT_EQ(run_filter("#ifndef A\nkept\n#endif\n", "-UA" + load(defs)).output, "kept\n");
}

TEST_F(LoadFiles, EachLoadFileCountsItsLinesFromOne) {
    // The second file's stray #endif is on its line 2, whatever came before it: a first
    // load file read whole, or one a fatal error abandoned at its line 257.
    std::string three = temp_file("#define ONE 1\n#define TWO 2\n#define THREE 3\n", ".h");
    std::string deep;
    for (int i = 0; i < MAX_OPEN_SECTIONS + 1; ++i) deep += "#ifdef UNKNOWN\n";
    std::string abandoned = temp_file(deep, ".h");
    std::string stray = temp_file("#define X 1\n#endif\n#ifdef Y\n", ".h");
    struct Case {
        std::string first;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {three,
         {"Error in line2|Not in a #if (#ifdef) section",
          "Error in line3|End of input within #if (#ifdef) section started at line 3"}},
        {abandoned,
         {"Error in line257|Too many nestings", "Error in line2|Not in a #if (#ifdef) section",
          "Error in line3|End of input within #if (#ifdef) section started at line 3"}},
    };
    for (const Case &c : cases) {
        start_clean_run();
        apply_config_text("-E" + load(c.first) + load(stray));
        EXPECT_EQ(captured_messages, c.expected);
        EXPECT_EQ(R().current_line, 0);
    }
}

TEST_F(LoadFiles, AJapaneseCommentHidesNoDefinition) {
    // `機能` ends in 0x5C: read byte by byte it splices the next #define into the comment.
    std::string defs = temp_file("#define A 1 // \x8b\x40\x94\x5c\n#define B 2\n", ".h");
    struct Case {
        const char *reading;
        bool b_defined;
    };
    for (const Case &c : {Case{"", true}, Case{"-e auto", true}, Case{"-e cp932", true}, Case{"-e bytes", false}}) {
        start_clean_run();
        apply_config_text(std::string(c.reading) + load(defs));
        EXPECT_NE(R().find_macro("A"), nullptr) << c.reading;
        EXPECT_EQ(R().find_macro("B") != nullptr, c.b_defined) << c.reading;
    }
}

TEST_F(LoadFiles, TheHundredAndFirstIsRefused) {
    std::string config;
    for (int i = 0; i <= MAX_LOAD_FILES; ++i)
        config += load(temp_file("#define L" + std::to_string(i) + " 1\n", ".h"));
    testing::internal::CaptureStderr();
    apply_config_text(config);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Too many load files (>100).\n");
    EXPECT_NE(R().find_macro("L0"), nullptr);
    EXPECT_NE(R().find_macro("L99"), nullptr);
    EXPECT_EQ(R().find_macro("L100"), nullptr);
}

// 257 open sections are fatal; the message is shown, the load file is abandoned whole
// (closed, its sections gone) and the next load file still runs.
TEST_F(LoadFiles, AFatalErrorAbandonsOnlyThatLoadFile) {
    std::string deep = "#define BEFORE 1\n";
    for (int i = 0; i < MAX_OPEN_SECTIONS + 1; ++i) deep += "#ifdef UNKNOWN\n";
    deep += "#define AFTER_FATAL 1\n";
    std::string first = temp_file(deep, ".h");
    std::string second = temp_file("#define NEXT 1\n", ".h");
    apply_config_text("-E" + load(first) + load(second));
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Error in line258|Too many nestings");
    EXPECT_NE(R().find_macro("BEFORE"), nullptr);
    EXPECT_EQ(R().find_macro("AFTER_FATAL"), nullptr);
    EXPECT_NE(R().find_macro("NEXT"), nullptr);
    EXPECT_EQ(R().source_top, nullptr);
    EXPECT_EQ(R().output_on, 1);
    EXPECT_EQ(R().cond_top, R().cond_stack);
    EXPECT_EQ(R().group_active, 1);
    EXPECT_EQ(R().read_status, 0);
    EXPECT_EQ(R().current_line, 0);
}

// After an abandoned load file the edited file is filtered as usual.
TEST_F(LoadFiles, TheRunGoesOnAfterAnAbandonedLoadFile) {
    std::string deep;
    for (int i = 0; i < MAX_OPEN_SECTIONS + 1; ++i) deep += "#ifdef UNKNOWN\n";
    std::string first = temp_file(deep, ".h");
    FilterResult r = run_filter("#ifdef T\nyes\n#else\nno\n#endif\n", "-DT" + load(first));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "yes\n");
}

}  // namespace

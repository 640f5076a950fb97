// The line layer: physical lines and their end markers, the line-end style, line numbers,
// the text blocks of a directive's further lines, "/*" comments in the source and in kept
// lines, and what the end of the input reports.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "directives/dispatcher.h"
#include "macros/macro_expansion.h"
#include "macros/name_tables.h"
#include "base/diagnostics.h"
#include "plugin/handoff.h"
#include "tests/text/text_fixture.h"
#include "lex/physical_lines.h"

namespace {

/// The bytes of a line in its block, through its end marker (LF, or NUL then LF).
std::string held(const char *line) {
    std::string bytes;
    for (const char *p = line;; ++p) {
        bytes += *p;
        if (*p == '\n') return bytes;
        if (*p == 0 && p[1] == '\n') return bytes + '\n';
    }
}

TEST(FetchLine, EachLineKeepsItsLineEndAndALastLineGetsTheEndMarker) {
    LoadedFile f("one\r\ntwo\n\nlast");
    EXPECT_EQ(held(R().fetch_line(0)), "one\r\n");
    EXPECT_EQ(R().last_line_crlf, 1);
    EXPECT_EQ(held(R().fetch_line(0)), "two\n");
    EXPECT_EQ(R().last_line_crlf, 0);
    R().last_line_crlf = 1;
    EXPECT_EQ(held(R().fetch_line(0)), "\n");  // a bare LF ends in LF
    EXPECT_EQ(R().last_line_crlf, 0);
    R().last_line_crlf = 1;
    EXPECT_EQ(held(R().fetch_line(0)), std::string("last\0\n", 6));
    EXPECT_EQ(R().last_line_crlf, 1);  // a line without line end leaves it
    EXPECT_EQ(R().current_line, 4);
    EXPECT_EQ(R().fetch_line(0), nullptr);
    EXPECT_EQ(R().current_line, 4);
    EXPECT_EQ(R().input_exhausted, 1);
    EXPECT_EQ(R().read_status, 0);  // output off: no end-of-input handling
}

TEST(FetchLine, ALineOfJustCrLfEndsInCrLf) {
    LoadedFile f("\r\nx\r\n");
    R().fetch_line(0);
    EXPECT_EQ(R().last_line_crlf, 1);
}

TEST(FetchLine, PassingTheLineNumberLimitWarnsOnce) {
    LoadedFile f("a\nb\nc\nd\n");
    O().max_line_number = 2;
    O().warning_classes = WARN_BASIC;
    while (R().fetch_line(0)) {
    }
    EXPECT_EQ(captured_messages, std::vector<std::string>{"Warning in line3|Line number \"3\" surpassed the range"});
}

TEST(FetchLine, NoLineNumberWarningWithoutTheWarningClass) {
    LoadedFile f("a\nb\nc\n");
    O().max_line_number = 1;
    while (R().fetch_line(0)) {
    }
    EXPECT_TRUE(captured_messages.empty());
}

/// Blocks in the chain while each directive is dispatched.
std::vector<int> &blocks_at_dispatch() {
    static std::vector<int> counts;
    return counts;
}
void count_blocks(const char *text) {
    collect_directive_text(text);
    int n = 0;
    for (TextBlock *b = R().source_top->blocks; b; b = b->next) ++n;
    blocks_at_dispatch().push_back(n);
}

TEST(TextBlocks, ADirectivesFurtherLinesAreKeptUntilTheNextDirectiveWithFurtherLines) {
    const std::string input =
        "#define A 1 \\\n 2 \\\n /* x\n y\n z */\n"
        "#define C 3\n"
        "#define B /*\n*/ 1\nq\n";
    collected_directives().clear();
    blocks_at_dispatch().clear();
    watch_directives(count_blocks);
    {
        LoadedFile f(input);
        R().run_text_pass();
        // A: its first line, three lines kept and the last one in the reading block. C
        // has no further line and leaves them be; B lets them go and uses the reading
        // block again.
        EXPECT_EQ(blocks_at_dispatch(), (std::vector<int>{5, 5, 2}));
        EXPECT_EQ(R().source_top->buffer, R().source_top->blocks->text);
    }
    watch_directives(nullptr);
    EXPECT_EQ(collected_directives(), (std::vector<std::string>{"define A 1 2\n", "define C 3\n", "define B 1\n"}));
    // Written out, the kept lines give back every line as it was.
    EXPECT_EQ(run_filter(input).output, input);
}

/// Bytes the heap holds when the directive is dispatched, all its lines kept.
size_t &heap_at_dispatch() {
    static size_t bytes;
    return bytes;
}
void note_heap(const char *) { heap_at_dispatch() = mallinfo2().uordblks; }

TEST(TextBlocks, ALongDirectiveHoldsWhatItsLinesTake) {
    // A comment of 20,000 lines inside a kept directive: its lines are kept at their own
    // size (about 40 bytes each), not at the 64 KiB a line may take.
    std::string input = "#if A /* start\n";
    for (int i = 0; i < 20000; ++i) input += " * line " + std::to_string(i) + " of the comment\n";
    input += " */\nint x;\n#endif\n";
    const size_t before = mallinfo2().uordblks;
    watch_directives(note_heap);
    FilterResult run = run_filter(input);
    watch_directives(nullptr);
    EXPECT_EQ(run.output, input);
    EXPECT_LT(heap_at_dispatch() - before, size_t{16} << 20) << "heap grew by " << (heap_at_dispatch() - before);
}

TEST(TextBlocks, ALoadFileDefinesThroughThePass) {
    {
        LoadedFile f("#define A 1\n#if 1\n#undef A\n#define B (2)\n#endif\n");
        R().run_text_pass();
        EXPECT_EQ(R().find_macro("A"), nullptr);
        EXPECT_NE(R().find_macro("B"), nullptr);
    }
}

// ---- "/*" comments --------------------------------------------------------------------

struct CommentCase {
    const char *name;
    std::string input;
    std::string stripped;  // the output with -C
    int warnings;          // "/*" inside the comment, with -W all
};

void PrintTo(const CommentCase &c, std::ostream *os) { *os << c.name; }

class CommentEnd : public ::testing::TestWithParam<CommentCase> {};

TEST_P(CommentEnd, ClosesWhereItShould) {
    const CommentCase &c = GetParam();
    FilterResult copied = run_filter(c.input, "-W all");
    EXPECT_EQ(copied.output, c.input);
    FilterResult stripped = run_filter(c.input, "-C -W all");
    EXPECT_EQ(stripped.output, c.stripped);
    std::vector<std::string> warnings(static_cast<size_t>(c.warnings),
                                      "Warning in line1|\"/*\" appears in a comment");
    EXPECT_EQ(stripped.messages, warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Comments, CommentEnd,
    ::testing::Values(CommentCase{"Plain", "a/* x */b\n", "a b\n", 0},
                      CommentCase{"Empty", "/**/b\n", "b\n", 0},
                      CommentCase{"SlashStarSlashCloses", "/* a /*/b\n", "b\n", 1},
                      CommentCase{"TwoStarsThenSlash", "/* x **/y\n", "y\n", 0},
                      CommentCase{"StarBlankSlashDoesNot", "/* x * / y */z\n", "z\n", 0},
                      CommentCase{"SlashRightAfterOpening", "/*/ x */y\n", "y\n", 0},
                      CommentCase{"NestedOpening", "/* a /* b */c\n", "c\n", 1},
                      // The input is read as text up to its NUL byte, the rest copied as it is:
                      // only "/* a" is a comment, and it is all that -C removes.
                      CommentCase{"NulByteInside", std::string("/* a\0b */c\n", 11), std::string("\0b */c\n", 7), 0}));

TEST(PassComment, KeywordsInACopiedCommentAreGuarded) {
    EXPECT_EQ(run_filter("/* $Id$\n $Log */\n", "-$").output, "/* %Id$\n %Log */\n");
}

TEST(PassComment, AnUnterminatedCommentOnALastLineWithoutLineEndAddsNone) {
    FilterResult result = run_filter("x\n/* a", "-E");
    EXPECT_EQ(result.output, "x\n/* a");
    EXPECT_EQ(result.messages,
              std::vector<std::string>{"Error in line2|End of input with unterminated comment, skipped the line"});
}

// ---- skip_kept_comment ----------------------------------------------------------------

TEST(SkipKeptComment, FollowsTheCommentIntoTheNextKeptLine) {
    LoadedFile f("#x /* a\n b */ c\n");
    char *first = R().fetch_line(0);
    R().open_next_raw_line();
    R().fetch_line(0);
    TextBlock *block = R().source_top->blocks;
    int continued = -1;
    char *end = R().skip_kept_comment(first + 5, &block, &continued);
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(block, R().source_top->blocks->next);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(end), " c\n");
}

TEST(SkipKeptComment, BeyondTheLastKeptLineReadsOnInTheFirstBlock) {
    LoadedFile f("#x /* a\nrest */ more\n");
    char *first = R().fetch_line(0);
    TextBlock *block = R().source_top->blocks;
    int continued = 0;
    char *end = R().skip_kept_comment(first + 5, &block, &continued);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(block, R().source_top->blocks);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(end), " more\n");
    EXPECT_EQ(R().current_line, 2);
}

TEST(SkipKeptComment, AKeptLineThatWasNeverReadEndsIt) {
    LoadedFile f("#x /* a\n");
    char *first = R().fetch_line(0);
    R().open_next_raw_line();
    EXPECT_EQ(R().fetch_line(0), nullptr);
    TextBlock *block = R().source_top->blocks;
    int continued = 0;
    EXPECT_EQ(R().skip_kept_comment(first + 5, &block, &continued), nullptr);
    EXPECT_EQ(continued, 0);
}

// ---- the end of the input -------------------------------------------------------------

TEST(EndOfInput, ReportsCommentSectionAndMacroCallAndCutsTheStackBack) {
    LoadedFile f("x\n");
    O().errors_suppressed = 0;
    R().source_top->section_level = 0;
    R().cond_stack[0].if_line = 12;
    R().cond_stack[1].if_line = 15;
    R().cond_top = R().cond_stack + 2;
    R().macro_call_line = 7;
    R().check_end_of_input(1);
    EXPECT_EQ(captured_messages, (std::vector<std::string>{
                                     "Error in line0|End of input with unterminated comment, skipped the line",
                                     "Error in line0|End of input within #if (#ifdef) section started at line 12",
                                     "Error in line0|End of input within macro call started at line 7"}));
    EXPECT_EQ(R().cond_top, R().cond_stack);
    EXPECT_EQ(R().macro_call_line, -1);
}

TEST(EndOfInput, SectionsBelowTheSourcesLevelAreNotItsOwn) {
    LoadedFile f("x\n");
    O().errors_suppressed = 0;
    R().cond_top = R().cond_stack + 1;
    R().source_top->section_level = R().open_sections();
    R().macro_call_line = -1;
    R().check_end_of_input(0);
    EXPECT_TRUE(captured_messages.empty());
    EXPECT_EQ(R().cond_top, R().cond_stack + 1);
}

TEST(EndOfInput, ASourceWithAParentIsAFile) {
    LoadedFile f("x\n");
    O().errors_suppressed = 0;
    R().source_push_text("", nullptr);
    R().check_end_of_input(1);
    EXPECT_EQ(captured_messages,
              std::vector<std::string>{"Error in line0|End of file with unterminated comment, skipped the line"});
}

}  // namespace

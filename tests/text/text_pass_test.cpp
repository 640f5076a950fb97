// The main text pass over whole inputs: bytes through unchanged, what each verdict leaves
// in the output, the comment-stripped copy, -I, and the limits of a directive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/handoff.h"
#include "tests/support/test_support.h"
#include "tests/text/text_fixture.h"

namespace {

using Case = FilterCase;

// Shared by the suites below: each row of each table runs through the one test body, and a failing
// row is shown by its name.
class OutputCase : public ::testing::TestWithParam<Case> {};

// Status 0 is expected of every row, including those with an unterminated string or comment, since
// such input does not stop the run. Messages are not compared here; the tests named
// TextPassMessages do that.
TEST_P(OutputCase, IsExactlyAsWorkedOut) {
    const Case &c = GetParam();
    FilterResult result = run_filter(c.input, c.config);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
}

using S = std::string;

// Everything that is not a directive leaves the filter as it came in.
INSTANTIATE_TEST_SUITE_P(
    BytesThrough, OutputCase,
    ::testing::Values(
        Case{"Empty", "", "", ""},
        Case{"LfLines", "", "a\nb\n", "a\nb\n"},
        Case{"CrLfLines", "", "a\r\nb\r\n", "a\r\nb\r\n"},
        Case{"NoLastLineEnd", "", "a\nb", "a\nb"},
        Case{"WhiteSpace", "", "\t\v\f x \r \n", "\t\v\f x \r \n"},
        Case{"HighBytes", "", "\x80\xff\xfe \x81\x5c\n\x82\xa0", "\x80\xff\xfe \x81\x5c\n\x82\xa0"},
        // From a NUL byte on the input is copied as it is.
        Case{"NulStopsTheFiltering", "", S("ab\0cd\nef\n", 9), S("ab\0cd\nef\n", 9)},
        Case{"HashInString", "-DX", "s = \"#if X\";\n", "s = \"#if X\";\n"},
        Case{"HashInCharacter", "-DX", "c = '#'; d = 1;\n", "c = '#'; d = 1;\n"},
        Case{"HashInComment", "-DX", "/* #if X */\n// #if X\n", "/* #if X */\n// #if X\n"},
        Case{"DigraphIsNoDirective", "-DX", "%:if X\n", "%:if X\n"},
        Case{"UnterminatedString", "", "s = \"abc\nx\n", "s = \"abc\nx\n"},
        Case{"StringWithSplice", "", "s = \"a\\\nb\";\n", "s = \"a\\\nb\";\n"},
        Case{"LineCommentContinuedBySplice", "", "// a \\\nb\n", "// a \\\nb\n"},
        Case{"SlashAlone", "", "a / b /\n", "a / b /\n"}));

// What a verdict leaves of the directive's lines.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, OutputCase,
    ::testing::Values(
        Case{"DecidedIfTakesBackIndentation", "-DX", "  #if X\nyes\n#endif\n", "yes\n"},
        Case{"DecidedIfMidLine", "-DX", "a = 1; #if X\nb\n#endif\n", "a = 1;b\n"},
        Case{"DirectiveAfterCommentHoldingHash", "-DX", "/* # */ #if X\nyes\n#endif\n", "/* # */yes\n"},
        Case{"ElseBranch", "-UX", "#if X\nno\n#else\nyes\n#endif\n", "yes\n"},
        Case{"DroppedGroupDropsItsDirectives", "-UX", "#if X\n#if Y\nz\n#endif\nw\n#endif\nend\n", "end\n"},
        Case{"ApostropheInDroppedProse", "-UX", "#if X\ndon't #if Y\n#endif\nafter\n", "after\n"},
        Case{"KeptDefineOverThreeLines", "", "#define LONG 1 \\\n  + 2 \\\n  + 3\nx\n",
             "#define LONG 1 \\\n  + 2 \\\n  + 3\nx\n"},
        Case{"KeptCommentUnchanged", "", "#if Y /* c */\na\n#endif\n", "#if Y /* c */\na\n#endif\n"},
        Case{"KeptLastLineWithoutLineEnd", "", "#if Y\na\n#endif", "#if Y\na\n#endif"},
        Case{"KeptCrLf", "", "#if Y\r\na\r\n#endif\r\n", "#if Y\r\na\r\n#endif\r\n"},
        Case{"ElifBecomesIf", "-UX", "#if X\na\n#elif Y\nb\n#endif\n", "#if   Y\nb\n#endif\n"},
        Case{"ElifBecomesIfCrLf", "-UX", "#if X\r\na\r\n#elif Y\r\nb\r\n#endif\r\n", "#if   Y\r\nb\r\n#endif\r\n"},
        Case{"ElifAfterComment", "-UX", "#if X\na\n# /* c */ elif Y\nb\n#endif\n",
             "# /* c */ if   Y\nb\n#endif\n"},
        Case{"ElifAfterSplice", "-UX", "#if X\na\n#\\\nelif Y\nb\n#endif\n", "#\\\nif   Y\nb\n#endif\n"},
        Case{"ElifSplitBySplice", "-UX", "#if X\na\n#el\\\nif Y\nb\n#endif\n", "#if\\\n   Y\nb\n#endif\n"},
        // The comment, carried on by its splice, takes the name: a lone '#' in the dropped group.
        Case{"ElifAfterLineCommentSplice", "-UX", "#if X\na\n#  // c \\\n elif Y\nb\n#endif\n", ""},
        Case{"ElifStrippedCopy", "-UX -C", "#if X\na\n#/**/elif Y /* c */\nb\n#endif\n",
             "#if   Y \nb\n#endif\n"},
        Case{"TrueElifBecomesElseKeepingIndentation", "-DX", "#if Y\na\n  #elif X\nb\n#endif\n",
             "#if Y\na\n  #else\nb\n#endif\n"},
        Case{"ElseEndsInCrLfAfterCrLfLine", "-DX", "#if Y\r\na\r\n#elif X\r\nb\r\n#endif\r\n",
             "#if Y\r\na\r\n#else\r\nb\r\n#endif\r\n"},
        Case{"ElseTakesTheLineEndOfItsOwnLine", "-DX", "#if Y\na\n#elif X\r\nb\n#endif\n",
             "#if Y\na\n#else\r\nb\n#endif\n"},
        Case{"ElseOnLastLineGetsNoLineEnd", "-DX", "#if Y\na\n#elif X", "#if Y\na\n#else"}));

// Comment stripping (-C), in ordinary text and in kept directive lines.
INSTANTIATE_TEST_SUITE_P(
    StrippedComments, OutputCase,
    ::testing::Values(
        Case{"EmptyCommentLeavesABlank", "-C", "a/**/b\n", "a b\n"},
        Case{"CommentOverLines", "-C", "x /* a\nb */ y\n", "x  y\n"},
        Case{"LineCommentKeepsLineEnd", "-C", "x // c\ny\n", "x \ny\n"},
        Case{"LineCommentKeepsCrLf", "-C", "x // c\r\ny\r\n", "x \r\ny\r\n"},
        Case{"LineCommentOnLastLine", "-C", "x // c", "x "},
        Case{"LineCommentCarriedOnBySplice", "-C", "// a \\\nb\n", "\n\n"},
        Case{"KeptDirectiveLosesComment", "-C", "#if Y /* c */\na\n#endif\n", "#if Y \na\n#endif\n"},
        Case{"EmptyCommentInKeptDirectiveLeavesABlank", "-C", "#if/**/Y\na\n#endif\n", "#if Y\na\n#endif\n"},
        Case{"KeptCommentOverLines", "-C", "#if Y /* a\n b */ || Z\nx\n#endif\n", "#if Y  || Z\nx\n#endif\n"},
        Case{"KeptStringHoldsCommentMarks", "-C", "#define S \"/* x */\" /* c */ 1\n",
             "#define S \"/* x */\"  1\n"},
        Case{"ApostropheLiteralInIf", "-C", "#if Y == '/' /* c */\na\n#endif\n", "#if Y == '/' \na\n#endif\n"},
        Case{"ApostropheIsPlainInError", "-C", "#error don't /* c */\n", "#error don't \n"},
        // Collecting read the rest of the line as a character constant: the copy does not
        // follow a comment that its own lines do not close into the text after it.
        Case{"UnclosedCommentAfterApostrophe", "-C", "#error don't /* c\nint x;\n/* d */\n",
             "#error don't /* c\nint x;\n\n"},
        Case{"StringContinuedBySplice", "-C", "#define S \"a \\\n /* b */ c\"\n", "#define S \"a \\\n /* b */ c\"\n"},
        Case{"LineCommentInDirectiveCarriedOnBySplice", "-C", "#define X 1 // c \\\n  + 2\n", "#define X 1 \n\n"},
        Case{"HeaderNameHoldsSlashes", "-C", "#include <a//b.h> // c\n", "#include <a//b.h> \n"},
        Case{"KeptCommentRunsToTheEnd", "-C", "#if Y /* a\n b\n", "#if Y "},
        Case{"UnterminatedCommentDropped", "-C", "a /* b\nc\n", "a "},
        Case{"CommentsInDroppedGroup", "-C -UX", "#if X\n/* a */ b\n#endif\nc /* d */\n", "c \n"}));

// With -I nothing is a directive or a comment.
INSTANTIATE_TEST_SUITE_P(
    IgnoredDirectives, OutputCase,
    ::testing::Values(
        Case{"DirectivesStay", "-I -DX", "  #if X\na\n#endif\n", "  #if X\na\n#endif\n"},
        Case{"CommentsStay", "-I -C", "a /* b */ c // d\n", "a /* b */ c // d\n"},
        Case{"KeywordsStillGuarded", "-I -$", "#if X /* $Id$ */\n", "#if X /* %Id$ */\n"}));

TEST(TextPassMessages, UnterminatedCommentAtTheEndIsCopiedThenReported) {
    FilterResult result = run_filter("a /* b\nc\n", "-E");
    EXPECT_EQ(result.output, "a /* b\nc\n");
    EXPECT_EQ(result.messages,
              std::vector<std::string>{"Error in line2|End of input with unterminated comment, skipped the line"});
}

// Here the comment is part of the directive's own further lines, so the input ends while the
// directive is still being collected. The lines are written back unchanged, and even with -E there
// is no message, unlike the same open comment in ordinary text.
TEST(TextPassMessages, CommentOpenInADirectiveAtTheEndIsNotReported) {
    FilterResult result = run_filter("#define A /* x\ny\n", "-E");
    EXPECT_EQ(result.output, "#define A /* x\ny\n");
    EXPECT_TRUE(result.messages.empty());
}

// Y is not known, so the #if is kept and its section is still open when the input ends. The
// message holds two line numbers: 3 is the last line read, 2 is the line of the #if. No #endif is
// made up for the output.
TEST(TextPassMessages, SectionOpenAtTheEndIsReported) {
    FilterResult result = run_filter("a\n#if Y\nx\n", "-E");
    EXPECT_EQ(result.output, "a\n#if Y\nx\n");
    EXPECT_EQ(result.messages,
              std::vector<std::string>{"Error in line3|End of input within #if (#ifdef) section started at line 2"});
}

// ---- limits ---------------------------------------------------------------------------

TEST(TextPassLimits, APhysicalLineOf65535BytesWithItsLineEndIsAccepted) {
    // 65,534 letters and the LF make 65,535 bytes, the longest line taken. The short line after it
    // shows that reading goes on normally past such a line.
    std::string line(65534, 'a');
    line += '\n';
    FilterResult result = run_filter(line + "b\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, line + "b\n");
}

// This line has as many bytes as the accepted one above, but no line end among them. A last line
// without one gets an end marker of two bytes, NUL and LF, in its block, so it needs more room
// than its own bytes. The "x" line in front makes the reported line number 2.
TEST(TextPassLimits, APhysicalLineOf65535BytesWithoutLineEndIsFatal) {
    FilterResult result = run_filter("x\n" + std::string(65535, 'a'));
    EXPECT_EQ(result.status, READ_FAILED);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Error in line2|Too long line"});
}

/// A #define whose normalized text is `length` bytes, spread over two physical lines.
std::string define_of_length(int length) {
    // `length` counts the 9 bytes of the head and the two runs of letters, but not the '#', the
    // splice or the last line end. For 65,534 the rest is 65,525: 30,000 'a' and 35,525 'b'. Both
    // physical lines then stay far below the limit of a line, so only the limit of the directive's
    // text can be met. `length` must be at least 30,009, or the count of 'b' turns negative and
    // the cast makes it huge.
    std::string head = "define X ";
    int rest = length - static_cast<int>(head.size());
    return "#" + head + std::string(30000, 'a') + "\\\n" + std::string(static_cast<size_t>(rest - 30000), 'b') + "\n";
}

// The output is the input itself: a kept directive is written from its physical lines, splice
// included, not from the normalized text whose length is measured.
TEST(TextPassLimits, DirectiveTextOf65534BytesIsAccepted) {
    std::string input = define_of_length(65534) + "end\n";
    FilterResult result = run_filter(input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, input);
}

TEST(TextPassLimits, DirectiveTextBeyond65534BytesIsFatal) {
    FilterResult result = run_filter(define_of_length(65535) + "end\n");
    EXPECT_EQ(result.status, READ_FAILED);
    EXPECT_EQ(result.messages, std::vector<std::string>{"Error in line2|Too long line"});
}

// ---- through the plug-in's hand-off ----------------------------------------------------

TEST(TextPassHandOff, DirectivesAcrossInputBlocksComeOutWhole) {
    // Each piece's output is worked out once and repeated, so directives and their
    // continuation lines fall across many 4,096-byte blocks.
    const std::string piece = "  #if X\nyes\n#else\nno\n#endif\n#define L 1 \\\n  2 /* c */\n  \t x;\n";
    // With X defined, the #if goes together with the two blanks before it, and the #else group and
    // the #endif go too. The #define stays with its splice and comment, and so do the blanks and
    // tab before "x;", which no directive follows.
    const std::string piece_out = "yes\n#define L 1 \\\n  2 /* c */\n  \t x;\n";
    std::string input, expected;
    for (int i = 0; i < 300; ++i) {
        input += piece;
        expected += piece_out;
        // The "z" has no line end, so the next piece's #if stands in the middle of a line: "z  #if
        // X" and "yes" come out as "zyes", the blanks taken back as at the start of a line. The
        // last "z" is added at i = 294, so a piece always follows it.
        if (i % 7 == 0) {
            input += "z";  // shifts the following pieces against the block boundaries
            expected += "z";
        }
    }
    // A piece is 61 bytes, so 300 of them and 43 times "z" make 18,343 bytes, more than four input
    // blocks. The expected text is the same for both capacities, and a failure names the one it
    // happened with.
    for (int capacity : {0, 100}) {
        FilterResult result = run_filter_plugin(input, "-DX", capacity);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, expected) << "capacity " << capacity;
    }
}

}  // namespace

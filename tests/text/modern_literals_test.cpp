// Raw string literals and digit separators in whole inputs: a raw string is one literal
// over as many lines as it takes, in ordinary text and in directive lines; an apostrophe
// inside a number opens no character constant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/text/text_fixture.h"

namespace {

using Case = FilterCase;

class ModernLiteral : public ::testing::TestWithParam<Case> {};

TEST_P(ModernLiteral, IsReadAsTheCompilerReadsIt) {
    const Case &c = GetParam();
    FilterResult result = run_filter(c.input, c.config);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    // Through the plug-in's hand-offs the same bytes come out.
    EXPECT_EQ(run_filter_plugin(c.input, c.config).output, c.output);
}

using S = std::string;

INSTANTIATE_TEST_SUITE_P(
    RawStrings, ModernLiteral,
    ::testing::Values(
        // Nothing inside is a directive: the #ifdef lines stay, the one after is decided.
        Case{"DirectivesInsideStay", "-DX -UY",
             "s = R\"(\n#ifdef X\na\n#else\nb\n#endif\n)\";\n#ifdef Y\nc\n#endif\nd\n",
             "s = R\"(\n#ifdef X\na\n#else\nb\n#endif\n)\";\nd\n"},
        Case{"EveryPrefix", "-DX",
             "a = LR\"(\n#ifdef X\n)\"; b = uR\"(\n#ifdef X\n)\"; c = UR\"(\n#ifdef X\n)\"; d = u8R\"(\n#ifdef X\n)\";\n",
             "a = LR\"(\n#ifdef X\n)\"; b = uR\"(\n#ifdef X\n)\"; c = UR\"(\n#ifdef X\n)\"; d = u8R\"(\n#ifdef X\n)\";\n"},
        // Only `)delimiter"` closes it: `)"` and `)de"` inside do not.
        Case{"DelimiterCloses", "-DX",
             "s = R\"del(\n)\"\n#ifdef X\n)de\"\n)del\";\n#ifdef X\nx\n#endif\n",
             "s = R\"del(\n)\"\n#ifdef X\n)de\"\n)del\";\nx\n"},
        Case{"SixteenByteDelimiter", "-DX",
             "s = R\"0123456789abcdef(\n#ifdef X\n)0123456789abcdef\";\n#ifdef X\nx\n#endif\n",
             "s = R\"0123456789abcdef(\n#ifdef X\n)0123456789abcdef\";\nx\n"},
        // Seventeen bytes, a blank or a backslash make no delimiter: an ordinary string
        // that ends at its line, and the next line is text again.
        Case{"TooLongDelimiterIsNoRawString", "-DX",
             "s = R\"0123456789abcdefg(\n#ifdef X\nx\n#endif\n", "s = R\"0123456789abcdefg(\nx\n"},
        Case{"BlankInDelimiterIsNoRawString", "-DX", "s = R\"a b(\n#ifdef X\nx\n#endif\n", "s = R\"a b(\nx\n"},
        // A name that ends in R, a number, a member access of a number: no raw string.
        Case{"NameEndingInRIsNoPrefix", "-DX", "s = FOOR\"(\n#ifdef X\nx\n#endif\n", "s = FOOR\"(\nx\n"},
        Case{"NumberEndingInRIsNoPrefix", "-DX", "s = 1R\"(\n#ifdef X\nx\n#endif\n", "s = 1R\"(\nx\n"},
        Case{"MemberNamedRIsAPrefix", "-DX", "s = a.R\"(\n#ifdef X\n)\";\n", "s = a.R\"(\n#ifdef X\n)\";\n"},
        // Inside, nothing is a comment, an escape or a splice.
        Case{"NoCommentInside", "-C -DX", "s = R\"(/* a */ // b\n/* c\n)\"; /* d */\n",
             "s = R\"(/* a */ // b\n/* c\n)\"; \n"},
        Case{"NoEscapeInside", "-DX", "s = R\"(\\)\";\n#ifdef X\nx\n#endif\n", "s = R\"(\\)\";\nx\n"},
        Case{"NoSpliceInside", "-DX", "s = R\"(a\\\n#ifdef X\n)\";\n", "s = R\"(a\\\n#ifdef X\n)\";\n"},
        Case{"CrLfLines", "-DX", "s = R\"(\r\n#ifdef X\r\n)\";\r\n#ifdef X\r\nx\r\n#endif\r\n",
             "s = R\"(\r\n#ifdef X\r\n)\";\r\nx\r\n"},
        // Keyword marking does not reach inside either.
        Case{"NoKeywordInside", "-$", "s = R\"($Id$\n)\"; $Id$\n", "s = R\"($Id$\n)\"; %Id$\n"},
        // In a group that is dropped, the literal's lines go with it, directives and all.
        Case{"DroppedWithItsGroup", "-UX", "#ifdef X\ns = R\"(\n#endif\n)\";\n#endif\ny\n", "y\n"},
        // An unterminated one runs to the end and loses nothing.
        Case{"UnterminatedRunsToTheEnd", "-DX", "s = R\"(\n#ifdef X\nx\n#endif", "s = R\"(\n#ifdef X\nx\n#endif"},
        // In a directive line: the directive takes the literal's lines; what follows the
        // literal on its last line is still the directive's.
        Case{"InADefine", "-DX", "#define S R\"(\n#endif\n)\" /* c */ + 1\n#ifdef X\nx\n#endif\n",
             "#define S R\"(\n#endif\n)\" /* c */ + 1\nx\n"},
        Case{"InADefineWithoutComments", "-C -DX", "#define S R\"(/* a */\n// b\n)\" /* c */ + 1\n",
             "#define S R\"(/* a */\n// b\n)\"  + 1\n"},
        Case{"InADroppedDefine", "-UX", "#ifdef X\n#define S R\"(\n#else\n)\"\n#endif\ny\n", "y\n"}));

INSTANTIATE_TEST_SUITE_P(
    DigitSeparators, ModernLiteral,
    ::testing::Values(
        // The apostrophes of a number open no character constant: the directive after it
        // is still a directive, the quote later on the line still opens a constant.
        Case{"InText", "-DX", "int n = 1'000'000; char c = '#';\n#ifdef X\nx\n#endif\n",
             "int n = 1'000'000; char c = '#';\nx\n"},
        Case{"Hexadecimal", "-DX", "int n = 0x7f'ff; /* '\n#ifdef X\n*/\n", "int n = 0x7f'ff; /* '\n#ifdef X\n*/\n"},
        Case{"AfterExponent", "-DX", "double d = 1e+1'0; char c = '\"';\n#ifdef X\nx\n#endif\n",
             "double d = 1e+1'0; char c = '\"';\nx\n"},
        // After a name, an apostrophe opens a constant as before.
        Case{"AfterNameOpensConstant", "-DX", "c = x1'a';\n#ifdef X\nx\n#endif\n", "c = x1'a';\nx\n"},
        Case{"PrefixOpensConstant", "-DX", "c = u8'a' + L'b';\n#ifdef X\nx\n#endif\n", "c = u8'a' + L'b';\nx\n"},
        // In a directive line the number stays whole, with -C too.
        Case{"InADefine", "-C -DX", "#define N 1'000 /* ' */\n#ifdef X\nx\n#endif\n", "#define N 1'000 \nx\n"},
        Case{"InADroppedGroup", "-UX", "#ifdef X\nint n = 1'0; /* '\n#endif\n*/\n#endif\ny\n", "y\n"}));

TEST(RawString, UnterminatedIsReportedAtItsFirstLine) {
    FilterResult result = run_filter("a\ns = R\"x(\nb\n#ifdef X\n", "-E -DX");
    EXPECT_EQ(result.output, "a\ns = R\"x(\nb\n#ifdef X\n");
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], "Error in line2|Unterminated raw string literal R\"x(");
    // Without -E, nothing is said.
    EXPECT_TRUE(run_filter("s = R\"(\n", "").messages.empty());
}

TEST(RawString, ClosedOneGivesNoMessage) {
    // An ordinary string with these bytes would be unterminated, twice.
    FilterResult result = run_filter("s = R\"(a\nb\")\";\n", "-E -W all");
    EXPECT_TRUE(result.messages.empty());
}

TEST(RawString, InALoadFileHidesWhatItHolds) {
    // The #define inside the literal defines nothing; the ones around it do, and the
    // literal is the whole value of S (a definition over three lines).
    const std::string load =
        temp_file("#define S R\"(\n#define T 1\n)\" \\\n  + 1\n#define U 2\n// 1'0 '\n#define V 3\n", ".h");
    FilterResult result = run_filter("#ifdef T\nt\n#endif\n#ifdef U\nu\n#endif\n#ifdef V\nv\n#endif\n#ifdef S\ns\n#endif\n",
                                     "-l " + load + " -E");
    EXPECT_EQ(result.output, "#ifdef T\nt\n#endif\nu\nv\ns\n");
    EXPECT_TRUE(result.messages.empty());
}

TEST(RawString, AcrossTheInputBlocks) {
    // Raw strings that hold directives, placed so that their lines meet the ends of the
    // 4,096-byte blocks of the plug-in and the 64 KiB blocks of an inline run.
    for (size_t boundary : {size_t{4096}, size_t{65536}}) {
        for (size_t shift = 0; shift < 12; ++shift) {
            std::string input(boundary - 6 - shift, 'x');
            input += "\ns = R\"q(\n#ifdef X\n)\"\n#endif\n)q\";\n#ifdef X\nyes\n#endif\n";
            std::string expected(boundary - 6 - shift, 'x');
            expected += "\ns = R\"q(\n#ifdef X\n)\"\n#endif\n)q\";\nyes\n";
            EXPECT_EQ(run_filter(input, "-DX").output, expected) << boundary << " " << shift;
            EXPECT_EQ(run_filter_plugin(input, "-DX").output, expected) << boundary << " " << shift;
        }
    }
}

TEST(RawString, LongOneAcrossManyBlocks) {
    // A raw string of 200,000 bytes over many lines, with a directive on each.
    std::string body;
    while (body.size() < 200000) body += "#ifdef X\n/* not a comment\n";
    const std::string input = "s = R\"(" + body + ")\";\n#ifdef X\nyes\n#endif\n";
    const std::string expected = "s = R\"(" + body + ")\";\nyes\n";
    EXPECT_EQ(run_filter(input, "-DX").output, expected);
    EXPECT_EQ(run_filter_plugin(input, "-DX").output, expected);
}

}  // namespace

// A "//" comment whose line ends in a splice goes on in the next physical line, as a
// compiler reads it: in ordinary text, in a directive the dispatcher reads, in a load
// file, and in the -C copy, which removes it with its continuation and keeps the line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/text/text_fixture.h"

namespace {

using Case = FilterCase;

class SplicedLineComment : public ::testing::TestWithParam<Case> {};

TEST_P(SplicedLineComment, IsReadAsTheCompilerReadsIt) {
    const Case &c = GetParam();
    FilterResult result = run_filter(c.input, c.config);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(run_filter_plugin(c.input, c.config).output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Text, SplicedLineComment,
    ::testing::Values(
        // Without -C the text is copied as it is, whatever the comment holds.
        Case{"TextCopied", "", "int a; // c \\\nint b;\nint c;\n", "int a; // c \\\nint b;\nint c;\n"},
        Case{"TextStripped", "-C", "int a; // c \\\nint b;\nint c;\n", "int a; \n\nint c;\n"},
        Case{"TextStrippedCrLf", "-C", "int a; // c \\\r\nint b;\r\nint c;\r\n", "int a; \r\n\r\nint c;\r\n"},
        Case{"SeveralLines", "-C", "x // a \\\n b \\\n c\ny\n", "x \n\n\ny\n"},
        Case{"MixedLineEnds", "-C", "x // a \\\r\n b \\\n c\r\ny\n", "x \r\n\n\r\ny\n"},
        Case{"EndsTheInput", "-C", "a // c \\\n", "a \n"},
        Case{"LastLineWithoutLineEnd", "-C", "a // c \\\nb", "a \n"},
        Case{"BackslashAloneOnTheLastLine", "-C", "a // c \\", "a "},
        // A backslash that is not right before the line end splices nothing.
        Case{"BackslashThenBlank", "-C", "a // c \\ \nb\n", "a \nb\n"},
        // The continuation is no directive: the #ifdef is comment, the #endif is unmatched.
        Case{"DirectiveInTheContinuation", "-DA", "// c \\\n#ifdef A\nx\n#endif\n", "// c \\\n#ifdef A\nx\n#endif\n"},
        Case{"DirectiveInTheContinuationStripped", "-C -DA", "// c \\\n#ifdef A\nx\n#endif\n", "\n\nx\n#endif\n"},
        // In a dropped group a directive in the continuation closes nothing.
        Case{"DroppedGroup", "-UU", "#ifdef U\n// c \\\n#endif\nx\n#endif\ny\n", "y\n"},
        Case{"LiteralInTheContinuation", "-C", "a; // c \\\n\"x /* y\nz;\n", "a; \n\nz;\n"},
        // Read as CP932, a 0x5C that ends a character is no splice (auto reads this line so).
        Case{"DoubleByteCharacterEndsTheLine", "-DA", "// \x94\x5c\n#ifdef A\nx\n#endif\n", "// \x94\x5c\nx\n"},
        Case{"DoubleByteReadAsBytes", "-DA -e bytes", "// \x94\x5c\n#ifdef A\nx\n#endif\n",
             "// \x94\x5c\n#ifdef A\nx\n#endif\n"}));

INSTANTIATE_TEST_SUITE_P(
    Directives, SplicedLineComment,
    ::testing::Values(
        Case{"DefineCopied", "", "#define X 1 // c \\\n  + 2\nX\n", "#define X 1 // c \\\n  + 2\nX\n"},
        Case{"DefineStripped", "-C", "#define X 1 // c \\\n  + 2\nX\n", "#define X 1 \n\nX\n"},
        Case{"DefineStrippedCrLf", "-C", "#define X 1 // c \\\r\n  + 2\r\nX\r\n", "#define X 1 \r\n\r\nX\r\n"},
        Case{"DefineOverThreeLines", "-C", "#define X 1 // c \\\n  + 2 \\\n  + 3\nX\n", "#define X 1 \n\n\nX\n"},
        Case{"SpliceBeforeTheComment", "-C", "#define X 1 \\\n + 2 // c \\\n + 3\nX\n", "#define X 1 \\\n + 2 \n\nX\n"},
        // `A && B` would be false with B undefined: the condition is A alone.
        Case{"IfReadsTheFirstLineOnly", "-DA -UB", "#if A // c \\\n&& B\nyes\n#endif\n", "yes\n"},
        Case{"IfReadsTheFirstLineOnlyCrLf", "-DA -UB", "#if A // c \\\r\n&& B\r\nyes\r\n#endif\r\n", "yes\r\n"},
        Case{"IfFalseAlone", "-UA -DB", "#if A // c \\\n|| B\nyes\n#endif\nno\n", "no\n"},
        Case{"KeptIfCopied", "", "#if Y // c \\\n&& Z\nx\n#endif\n", "#if Y // c \\\n&& Z\nx\n#endif\n"},
        Case{"KeptIfStripped", "-C", "#if Y // c \\\n&& Z\nx\n#endif\n", "#if Y \n\nx\n#endif\n"},
        // The comment takes what would have been the name: a lone '#', kept.
        Case{"CommentBeforeTheName", "-UX", "#if Y\na\n# // c \\\nelse\nb\n#endif\n", "#if Y\na\n# // c \\\nelse\nb\n#endif\n"}));

TEST(SplicedLineComment, TheDispatcherSeesNoContinuation) {
    EXPECT_EQ(directives_of("#define X 1 // c \\\n  + 2 \\\n  + 3\n#if A // c \\\r\n&& B\r\n"),
              (std::vector<std::string>{"define X 1\n", "if A\n"}));
}

TEST(SplicedLineComment, ALoadFileDefinesWhatTheFirstLineSays) {
    // X is 1, not 1 + 2.
    const std::string load = temp_file("#define X 1 // c \\\n  + 2\n#define Y 2 // d \\\r\n  + 3\r\n", ".h");
    FilterResult result = run_filter("#if X == 1 && Y == 2\none\n#else\nother\n#endif\n", "-l \"" + load + "\"");
    EXPECT_EQ(result.output, "one\n");
}

}  // namespace

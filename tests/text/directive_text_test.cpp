// What the dispatcher is handed for each directive: the text after the '#', with white
// space and comments reduced to one blank, splices and "//" comments gone, literals as
// written, and no blank at either end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text/text_fixture.h"

namespace {

struct Collected {
    const char *name;
    std::string config;
    std::string input;
    std::vector<std::string> texts;
};

void PrintTo(const Collected &c, std::ostream *os) { *os << c.name; }

class DirectiveText : public ::testing::TestWithParam<Collected> {};

TEST_P(DirectiveText, IsNormalized) {
    const Collected &c = GetParam();
    EXPECT_EQ(directives_of(c.input, c.config), c.texts);
}

using V = std::vector<std::string>;
using S = std::string;

INSTANTIATE_TEST_SUITE_P(
    Normalization, DirectiveText,
    ::testing::Values(
        Collected{"BlanksAndComment", "", "#  if   A\t/* c */  B  \n", V{"if A B\n"}},
        Collected{"CrLf", "", "#if A\r\n", V{"if A\n"}},
        Collected{"VtFfCr", "", "#if\v\fA\r B\n", V{"if A B\n"}},
        Collected{"Splice", "", "# define X \\\n  1\n", V{"define X 1\n"}},
        Collected{"SpliceJoinsWords", "", "#define X a\\\nb\n", V{"define X ab\n"}},
        Collected{"SpliceWithCrLf", "", "#define X a\\\r\n b\r\n", V{"define X a b\n"}},
        Collected{"SpliceAfterBlankWithCr", "", "#if A \\\r\nB\n", V{"if A B\n"}},
        Collected{"LineComment", "", "#if A // c\n", V{"if A\n"}},
        // A splice carries the "//" comment on: the next line is comment too.
        Collected{"SpliceInLineComment", "", "#if A // c \\\n || B\n", V{"if A\n"}},
        Collected{"SpliceInLineCommentCrLf", "", "#if A // c \\\r\n|| B\r\n", V{"if A\n"}},
        Collected{"CommentOverLines", "", "#if A /* x\n y */ B\n", V{"if A B\n"}},
        Collected{"EmptyCommentIsABlank", "", "#if/**/A\n", V{"if A\n"}},
        Collected{"NoLeadingBlank", "", "#/**/ if A\n", V{"if A\n"}},
        Collected{"LoneHash", "", "#\n#   \n", V{"\n", "\n"}},
        Collected{"SlashAlone", "", "#if A/B\n", V{"if A/B\n"}},
        Collected{"MidLine", "", "x = 1; # pragma  once \n", V{"pragma once\n"}},
        Collected{"StringKeepsCommentMarks", "", "#define S \"a /* b */  c\"\n", V{"define S \"a /* b */  c\"\n"}},
        Collected{"SpliceInString", "", "#define S \"ab\\\ncd\" x\n", V{"define S \"abcd\" x\n"}},
        Collected{"SpliceInCharacter", "", "#if 'a\\\nb' == X\n", V{"if 'ab' == X\n"}},
        Collected{"HashOperators", "", "#define S(x) #x ## y\n", V{"define S(x) #x ## y\n"}},
        Collected{"DollarStays", "", "#if A$B\n", V{"if A$B\n"}},
        Collected{"DollarKeywordStays", "-$", "#define V $Id$ x\n", V{"define V $Id$ x\n"}},
        // Read byte by byte, the second byte 0x5C of a double-byte character is a
        // backslash: here a splice. Read as CP932 (by default: the line is not UTF-8) it
        // ends the character, and the next line is a line of its own.
        Collected{"HighByteBackslashSplices", "-e bytes", "#define S \x81\\\n 1\n", V{"define S \x81 1\n"}},
        Collected{"DoubleByteCharacterEndsInBackslash", "", "#define S \x81\\\n 1\n", V{"define S \x81\\\n"}},
        Collected{"UTF8LineSplices", "", "#define S \xc3\x9f\\\n 1\n", V{"define S \xc3\x9f 1\n"}},
        Collected{"LastLineWithoutLineEnd", "", "#if A\n#endif", V{"if A\n", "endif\n"}},
        Collected{"EndsInsideComment", "", "#if A /* x\ny", V{"if A\n"}},
        // A NUL byte ends what is read as text: the rest, #endif included, is copied as it is.
        Collected{"NulEndsTheDirective", "", S("#if A\0 B\n#endif\n", 16), V{"if A\n"}},
        Collected{"DroppedGroupsAreCollectedToo", "-UX", "#if X\n#if Y\n#endif\n#endif\n",
                  V{"if X\n", "if Y\n", "endif\n", "endif\n"}},
        Collected{"NoneWithIgnoreDirectives", "-I", "#if A\n#endif\n", V{}},
        Collected{"NoneInLiteralsAndComments", "", "\"#a\" '#' /* #b */ // #c\n", V{}}));

}  // namespace

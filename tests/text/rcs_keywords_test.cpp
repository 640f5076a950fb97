// Revision-control keywords with -$: which words get "%" in place of "$", and where the
// guard does not apply.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// The strings carry no line end; the test appends "\n" to both before it compares them.
struct Keyword {
    const char *input;
    const char *output;
};

void PrintTo(const Keyword &k, std::ostream *os) { *os << k.input; }

class KeywordGuard : public ::testing::TestWithParam<Keyword> {};

TEST_P(KeywordGuard, WritesTheLineAsWorkedOut) {
    std::string input = std::string(GetParam().input) + "\n";
    EXPECT_EQ(run_filter(input, "-$").output, std::string(GetParam().output) + "\n");
    EXPECT_EQ(run_filter(input).output, input);  // without -$ every "$" stays
}

// A word matches by its beginning and by case: "$Identifier" is guarded for its "Id" and "$Logger"
// for its "Log", while "$Lock" falls short of "Locker" and "$id" has the wrong case. Only the "$"
// before the word changes, so the closing one in "$Id$" stays, and in "$$Id" the first "$" is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Words, KeywordGuard,
    ::testing::Values(Keyword{"$Revision: 1.2 $", "%Revision: 1.2 $"}, Keyword{"$Id$", "%Id$"},
                      Keyword{"$Identifier", "%Identifier"}, Keyword{"$Author$ $Date$", "%Author$ %Date$"},
                      Keyword{"$Header$ $Name$", "%Header$ %Name$"}, Keyword{"$Log$", "%Log$"},
                      Keyword{"$Logger", "%Logger"}, Keyword{"$Locker$", "%Locker$"},
                      Keyword{"$Lock", "$Lock"}, Keyword{"$Lo", "$Lo"}, Keyword{"$RCSfile$", "%RCSfile$"},
                      Keyword{"$Rev", "$Rev"}, Keyword{"$RCS", "$RCS"}, Keyword{"$State$", "%State$"},
                      Keyword{"$Source$", "%Source$"}, Keyword{"$Sta", "$Sta"}, Keyword{"$So", "$So"},
                      Keyword{"$x $ $$Id", "$x $ $%Id"}, Keyword{"a$", "a$"}, Keyword{"$id", "$id"},
                      Keyword{"// $Id$", "// %Id$"}, Keyword{"/* $Date */", "/* %Date */"}));

TEST(KeywordGuardPlaces, LiteralsKeptDirectivesAndDroppedGroupsAreLeftAlone) {
    EXPECT_EQ(run_filter("s = \"$Id$\"; c = '$';\n", "-$").output, "s = \"$Id$\"; c = '$';\n");
    // Even "$Log" outside the quotes stays, because it stands in a kept directive line.
    EXPECT_EQ(run_filter("#define V \"$Id$\" $Log\n", "-$").output, "#define V \"$Id$\" $Log\n");
    // The first "$Id$" goes with its dropped group; the one after #endif is ordinary text again
    // and is guarded.
    EXPECT_EQ(run_filter("#if X\n$Id$\n#endif\n$Id$\n", "-$ -UX").output, "%Id$\n");
    EXPECT_EQ(run_filter("a // $Id$\n", "-$ -C").output, "a \n");
}

}  // namespace

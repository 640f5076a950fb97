// #define and #undef of load files: the encoded record a definition installs, every
// refusal with its message (and the tables left alone), redefinitions, and the table
// updates of #undef.
#include <string>
#include <vector>

#include "tests/macros/macro_fixture.h"

namespace {

using DefineTest = MacroTest;

constexpr int OBJ = OBJECT_LIKE;

std::string numbered_params(int count) {
    std::string list;
    for (int i = 1; i <= count; ++i) list += (i > 1 ? "," : "") + ("p" + std::to_string(i));
    return list;
}

TEST_F(DefineTest, InstallsTheEncodedRecord) {
    struct Case {
        std::string line;  // the text after "define"
        std::string name;
        Record record;
    };
    const Case cases[] = {
        {"X 1", "X", {OBJ, "", "1"}},
        {"X", "X", {OBJ, "", ""}},
        {"X+1", "X", {OBJ, "", "+1"}},                          // a punctuator may touch the name
        {"X\"s\"", "X", {OBJ, "", "\"s\""}},
        {"F (a)", "F", {OBJ, "", "(a)"}},                       // blank before "(": object-like
        {"F() x", "F", {0, "", "x"}},
        {"F( ) x", "F", {0, "", "x"}},
        {"F(...) __VA_ARGS__", "F", {0x101, "...", "\x7F\x01"}},
        {"F(x,...) x __VA_ARGS__", "F", {0x102, "x,...", "\x7F\x01 \x7F\x02"}},
        {"F(a, ...) #__VA_ARGS__", "F", {0x102, "a,...", "\x1D\x7F\x02"}},
        {"S(x) # x", "S", {1, "x", "\x1D \x7F\x01"}},
        {"S(x) #x", "S", {1, "x", "\x1D\x7F\x01"}},
        {"R R+1", "R", {OBJ, "", "\x1CR+1"}},
        {"F(a) F(a)", "F", {1, "a", "\x1C" "F(\x7F\x01)"}},
        {"F(F) F", "F", {1, "F", "\x7F\x01"}},                  // the parameter comes first
        {"C(a,b) a ## b", "C", {2, "a,b", "\x7F\x01 \x1E \x7F\x02"}},
        {"C(a,b) a##b", "C", {2, "a,b", "\x7F\x01\x1E\x7F\x02"}},
        {"F( a , b ) ( a ) * b", "F", {2, "a,b", "( \x7F\x01 ) * \x7F\x02"}},
        {"F(ab,a) a ab", "F", {2, "ab,a", "\x7F\x02 \x7F\x01"}},
        {"F(x) __VA_ARGS__", "F", {1, "x", "__VA_ARGS__"}},     // only a variadic macro has it
        {"F(x) \"x\" 'x' x1", "F", {1, "x", "\"x\" 'x' x1"}},
        {"O # x", "O", {OBJ, "", "# x"}},                       // # stays in an object-like macro
        {"O a ## b", "O", {OBJ, "", "a \x1E b"}},
        {"L L'a'", "L", {OBJ, "", "L'a'"}},
        {"X \x80\xFF", "X", {OBJ, "", "\x80\xFF"}},
    };
    for (const Case &c : cases) {
        C().names.clear();
        LineResult r = run_define(c.line);
        EXPECT_TRUE(r.accepted) << c.line;
        EXPECT_EQ(r.messages, Messages{}) << c.line;
        EXPECT_EQ(record_of(c.name.c_str()), c.record) << c.line;
        EXPECT_EQ(r.rest, "\n") << c.line;
    }
}

// Parameter 31's index byte is 0x1F and parameter 32's is 0x20: bytes that look like
// white space but belong to the parameter mark.
TEST_F(DefineTest, TwoHundredFiftyFiveParametersAreTheMost) {
    LineResult r = run_define("F(" + numbered_params(255) + ") p31 p32 p255");
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(record_of("F"), (Record{255, numbered_params(255), "\x7F\x1F \x7F\x20 \x7F\xFF"}));

    r = run_define("V(" + numbered_params(254) + ",...) __VA_ARGS__");
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(record_of("V"), (Record{0x1FF, numbered_params(254) + ",...", "\x7F\xFF"}));

    r = run_define("G(" + numbered_params(256) + ") 1");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.messages, Messages{"E:More than 255 parameters"});
    EXPECT_EQ(R().find_macro("G"), nullptr);
}

TEST_F(DefineTest, RefusedDefinitionsReportAndInstallNothing) {
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"", "E:No identifier"},
        {"3 x", "E:Not an identifier \"3\""},
        {"\"s\" x", "E:Not an identifier \"\"s\"\""},
        {"defined 1", "E:\"defined\" shouldn't be defined"},
        {"__VA_ARGS__ 1", "E:\"__VA_ARGS__\" shouldn't be defined"},
        {"F(a,a) a", "E:Duplicate parameter name \"a\""},
        {"F(a,b,a) a", "E:Duplicate parameter name \"a\""},
        {"F(a,) a", "E:Empty parameter"},
        {"F(,a) a", "E:Empty parameter"},
        {"F(...,a) a", "E:\"...\" isn't the last parameter"},
        {"F(a,... b) a", "E:\"...\" isn't the last parameter"},
        {"F(1) a", "E:Illegal parameter \"1\""},
        {"F(a+) a", "E:Unterminated parameter list \"(a\""},
        {"F(a b) a", "E:Unterminated parameter list \"(a\""},
        {"F(a", "E:Unterminated parameter list \"(a\""},
        {"F(a,", "E:Unterminated parameter list \"(a,\""},
        {"F(", "E:Unterminated parameter list \"(\""},
        {"X$ 1", "E:No space before repl-text beginning with non-basic character '$'"},
        {"X\\ 1", "E:No space before repl-text beginning with non-basic character '\\'"},
        {"X\xA0 1", "E:No space before repl-text beginning with non-basic character '\xA0'"},
        {"F(x) #y", "E:Not a formal parameter \"y\""},
        {"F(x) # 1", "E:Not a formal parameter \"1\""},
        {"F(x) x #", "E:Not a formal parameter \"\""},
        {"X ## a", "E:No token before ##"},
        {"F(x) ## x", "E:No token before ##"},
        {"X a ## ## b", "E:## after ##"},
        {"X a ##", "E:No token after ##"},
        {"F(x) x##", "E:No token after ##"},
    };
    for (const Case &c : cases) {
        C().names.clear();
        LineResult r = run_define(c.line);
        EXPECT_FALSE(r.accepted) << c.line;
        EXPECT_EQ(r.messages, Messages{c.message}) << c.line;
        EXPECT_EQ(C().names.macro_count(), 0u) << c.line;
    }
}

// The byte glued to the name is not consumed: whoever reads the line on meets it.
TEST_F(DefineTest, NonBasicByteAfterTheNameStaysOnTheLine) {
    LineResult r = run_define("X@ 1");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.rest, "@ 1\n");
    EXPECT_EQ(R().find_macro("X"), nullptr);
}

TEST_F(DefineTest, PortabilityWarningsAcceptTheDefinition) {
    LineResult r = run_define("F(x) x ## #x");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.messages, Messages{"W:Macro with mixing of ## and # operators isn't portable"});
    EXPECT_EQ(record_of("F"), (Record{1, "x", "\x7F\x01 \x1E \x1D\x7F\x01"}));

    r = run_define("X a ## b ## c");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.messages, Messages{"W:Macro with multiple ## operators isn't portable"});
    EXPECT_EQ(record_of("X"), (Record{OBJ, "", "a \x1E b \x1E c"}));

    r = run_define("Y a ## b c ## d");  // two pastes, not chained
    EXPECT_EQ(r.messages, Messages{});

    O().warning_classes = 0;
    r = run_define("Z a ## b ## c");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.messages, Messages{});
}

TEST_F(DefineTest, RedefinitionMustEncodeTheSame) {
    define_all({"F(a) a+1", "X 1"});
    const MacroDefinition *first = R().find_macro("F");

    LineResult r = run_define("F(a) a+1");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.messages, Messages{});
    EXPECT_EQ(R().find_macro("F"), first);  // no change at all

    struct Case {
        std::string line;
    };
    const Case refused[] = {
        {"F(b) b+1"},  // a renamed parameter
        {"F(a) a+2"},
        {"F(a) a +1"},
        {"F(a,b) a+1"},
        {"F a+1"},
        {"X 2"},
        {"X() 1"},
    };
    for (const Case &c : refused) {
        r = run_define(c.line);
        EXPECT_FALSE(r.accepted) << c.line;
        EXPECT_EQ(r.messages, Messages{"E:Invalid redefinition"}) << c.line;
    }
    EXPECT_EQ(R().find_macro("F"), first);
    EXPECT_EQ(record_of("F"), (Record{1, "a", "\x7F\x01+1"}));
    EXPECT_EQ(record_of("X"), (Record{OBJ, "", "1"}));
}

// -D stores its value without encoding: "1" matches, "a##b" no longer does once encoded.
TEST_F(DefineTest, RedefiningAConfiguredMacro) {
    R().install_macro("ONE", OBJECT_LIKE, "", "1");
    R().install_macro("CAT", OBJECT_LIKE, "", "a##b");
    EXPECT_TRUE(run_define("ONE 1").accepted);
    LineResult r = run_define("CAT a##b");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.messages, Messages{"E:Invalid redefinition"});
    EXPECT_STREQ(R().find_macro("CAT")->replacement, "a##b");
}

// A redefinition of "defined" is refused as such only while it is no macro.
TEST_F(DefineTest, ReservedNamesAlreadyDefinedAreComparedInstead) {
    R().install_macro("__VA_ARGS__", OBJECT_LIKE, "", "1");
    LineResult r = run_define("__VA_ARGS__ 1");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.messages, Messages{});
}

TEST_F(DefineTest, UndefRemovesTheMacroAndMarksTheName) {
    define_all({"X 1"});
    LineResult r = run_undef("X");
    EXPECT_EQ(r.messages, Messages{});
    EXPECT_EQ(R().find_macro("X"), nullptr);
    EXPECT_NE(R().find_undefined("X"), nullptr);
    EXPECT_EQ(r.rest, "\n");

    // A second #undef leaves the one entry it has.
    run_undef("X");
    EXPECT_EQ(C().names.undefined_count(), 1u);
}

// Trailing tokens keep a defined macro (the dispatcher reports them), but a name that
// was no macro is marked all the same.
TEST_F(DefineTest, UndefWithTrailingTokens) {
    define_all({"X 1"});
    LineResult r = run_undef("X Y");
    EXPECT_EQ(r.messages, Messages{});
    EXPECT_NE(R().find_macro("X"), nullptr);
    EXPECT_EQ(R().find_undefined("X"), nullptr);
    EXPECT_EQ(r.rest, "Y\n");

    r = run_undef("Y Z");
    EXPECT_NE(R().find_undefined("Y"), nullptr);
    EXPECT_EQ(R().find_undefined("Z"), nullptr);
}

TEST_F(DefineTest, UndefOfNoName) {
    LineResult r = run_undef("");
    EXPECT_EQ(r.messages, Messages{"E:No identifier"});
    EXPECT_EQ(r.rest, "\n");

    r = run_undef("3 X");
    EXPECT_EQ(r.messages, Messages{"E:Not an identifier \"3\""});
    EXPECT_EQ(r.rest, "\n");  // the rest is dropped, the line end stays
    EXPECT_EQ(R().find_undefined("X"), nullptr);
}

// Definitions are built in fixed buffers: each one-letter parameter use grows by a byte
// in the encoding, so a line that fits can still encode too long. That is the fatal
// "Buffer overflowed", never a write past the end.
TEST_F(DefineTest, OverlongReplacementIsFatal) {
    std::string line = "F(x)";
    for (int i = 0; i < 32000; ++i) line += " x";
    start_directive_line(line);
    R().parsing_definition = 1;
    captured_messages.clear();
    int fatal = ends_in_fatal([] { R().parse_define(); });
    R().parsing_definition = 0;
    EXPECT_EQ(fatal, 1);
    EXPECT_EQ(compact_messages(), Messages{"E:Buffer overflowed"});
    EXPECT_EQ(R().find_macro("F"), nullptr);
}

}  // namespace

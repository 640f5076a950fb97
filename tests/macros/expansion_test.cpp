// Macro expansion of a call read from an #if line: argument collection, # and ##,
// rescanning and its protection, the messages, the partial-mode marks, and the bounds
// (128 rescans, nested calls, working buffers, 32 KiB of argument texts).
// In expected texts every separator the expansion put around a substitution is a blank.
#include <string>
#include <vector>

#include "tests/macros/macro_fixture.h"

namespace {

class ExpandTest : public MacroTest {};

struct Case {
    std::vector<std::string> definitions;  // #define lines, after "define"
    std::string line;                      // the #if text, starting with the call
    std::string text;                      // expected expansion
    std::string rest;                      // expected rest of the line
    Messages messages;
};

void run_cases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        C().names.clear();
        for (const std::string &d : c.definitions) {
            LineResult r = run_define(d);
            ASSERT_TRUE(r.accepted) << d;
        }
        Expansion e = expand_line(c.line);
        EXPECT_TRUE(e.called) << c.line;
        EXPECT_EQ(e.text, c.text) << c.line;
        EXPECT_EQ(e.rest, c.rest) << c.line;
        EXPECT_EQ(e.messages, c.messages) << c.line;
        EXPECT_EQ(e.call_line, 0) << c.line;
        EXPECT_EQ(e.status, EVAL_DECIDED) << c.line;
        EXPECT_TRUE(e.on_line) << c.line;
    }
}

TEST_F(ExpandTest, ObjectLikeMacros) {
    run_cases({
        {{"X 1"}, "X", " 1 ", "\n", {}},
        {{"X 1"}, "X + 2", " 1 ", " + 2\n", {}},
        {{"X"}, "X", "  ", "\n", {}},
        {{"X Y", "Y 2"}, "X", "  2  ", "\n", {}},
        {{"X Y"}, "X", " Y ", "\n", {}},  // Y stays for the operand reader to judge
        {{"R R+1"}, "R", " R+1 ", "\n", {}},
        {{"A B", "B A"}, "A", "  A  ", "\n", {}},
        {{"X a ## b"}, "X", " ab  ", "\n", {}},
        {{"X a ## 1"}, "X", " a1  ", "\n", {}},
    });
}

TEST_F(ExpandTest, ConfiguredValuesAreNotEncoded) {
    R().install_macro("X", OBJECT_LIKE, "", "1");
    R().install_macro("CAT", OBJECT_LIKE, "", "a##b");
    R().install_macro("HASH", OBJECT_LIKE, "", "#x");
    EXPECT_EQ(expand_line("X").text, " 1 ");
    EXPECT_EQ(expand_line("CAT").text, " a##b ");
    EXPECT_EQ(expand_line("HASH").text, " #x ");
}

TEST_F(ExpandTest, FunctionLikeCalls) {
    run_cases({
        {{"F(x) (x)"}, "F(2)", " (2) ", "\n", {}},
        {{"F(x) (x)"}, "F (2) + 1", " (2) ", " + 1\n", {}},
        {{"F(x) (x)"}, "F( 2 + 3 )", " (2 + 3) ", "\n", {}},
        {{"F() 7"}, "F()", " 7 ", "\n", {}},
        {{"F(a,b) a-b"}, "F(3,1)", " 3-1 ", "\n", {}},
        {{"F(a,b) b"}, "F((1,2),\"x,)\")", " \"x,)\" ", "\n", {}},
        {{"F(a,b) b"}, "F(')',(')'))", " (')') ", "\n", {}},
        {{"F(x) x", "G(y) F(y)"}, "G(G(1))", "  1  ", "\n", {}},
        {{"F(x) x", "ONE 1"}, "F(ONE)", "  1  ", "\n", {}},
        {{"F(x) G(x)", "G(x) F(x)"}, "F(1)", "  F(1)  ", "\n", {}},
        {{"F(x) x+F(x)"}, "F(1)", " 1+F(1) ", "\n", {}},
        {{"F(...) __VA_ARGS__"}, "F(1, 2)", " 1, 2 ", "\n", {}},
        {{"F(x,...) __VA_ARGS__"}, "F(1,(2,3),4)", " (2,3),4 ", "\n", {}},
        {{"F(x,...) x"}, "F(1,)", " 1 ", "\n", {"W:Empty argument in macro call \"F(1,)\""}},
        {{"F(x,...) __VA_ARGS__"}, "F(1,,2)", " ,2 ", "\n", {"W:Empty argument in macro call \"F(1,,\""}},
        {{"F(x,y) y"}, "F(,2)", " 2 ", "\n", {"W:Empty argument in macro call \"F(,\""}},
        {{"F(x) [x]"}, "F()", " [] ", "\n", {"W:Empty argument in macro call \"F()\""}},
    });
}

TEST_F(ExpandTest, WrongArgumentCountsExpandAnyway) {
    run_cases({
        {{"F(x) x"}, "F(1,2)", " 1 ", "\n", {"E:More than necessary 1 argument(s) in macro call \"F(1,2)\""}},
        {{"F(x) x"}, "F( 1 , 2 )", " 1 ", "\n",
         {"E:More than necessary 1 argument(s) in macro call \"F( 1 , 2 )\""}},
        {{"F(a,b) a b"}, "F(1)", " 1  ", "\n", {"E:Less than necessary 2 argument(s) in macro call \"F(1)\""}},
        {{"F() 0"}, "F(1)", " 0 ", "\n", {"E:More than necessary 0 argument(s) in macro call \"F(1)\""}},
        {{"F(x,...) x"}, "F(1)", " 1 ", "\n", {"E:Less than necessary 2 argument(s) in macro call \"F(1)\""}},
    });
}

TEST_F(ExpandTest, FunctionLikeNameWithoutParenthesisIsNoCall) {
    define_all({"F(x) x"});
    Expansion e = expand_line("F + 1");
    EXPECT_FALSE(e.called);
    EXPECT_EQ(e.rest, "+ 1\n");
    EXPECT_EQ(e.status, EVAL_NO_NAMES);
    e = expand_line("F");
    EXPECT_FALSE(e.called);
    EXPECT_EQ(e.rest, "\n");
    EXPECT_FALSE(expand_line("G(1)").called);
}

TEST_F(ExpandTest, Stringizing) {
    run_cases({
        {{"S(x) #x"}, "S(a + b)", " \"a + b\" ", "\n", {}},
        {{"S(x) #x"}, "S()", " \"\" ", "\n", {"W:Empty argument in macro call \"S()\""}},
        {{"S(x) # x"}, R"(S(a "b\"c" 'd' L"e"))", R"( "a \"b\\\"c\" 'd' L\"e\"" )", "\n", {}},
        {{"S(x) #x"}, R"(S('\''))", R"( "'\\''" )", "\n", {}},
        {{"S(x) #x"}, R"(S(\\))", R"( "\\" )", "\n", {}},
        {{"S(x) #x"}, R"(S(\))", R"( "\" )", "\n", {R"(E:Not a valid string literal "\")"}},
        {{"S(...) #__VA_ARGS__"}, "S(1, 2)", " \"1, 2\" ", "\n", {}},
        {{"S(x) #x", "X 1"}, "S(X)", " \"X\" ", "\n", {}},  // as written, not expanded
        // The separators of an expanded argument are no blanks: "m+m", not "m + m".
        {{"STR(x) #x", "XSTR(x) STR(x)", "M m"}, "XSTR(M+M)", "  \"m+m\"  ", "\n", {}},
    });
}

TEST_F(ExpandTest, Pasting) {
    run_cases({
        {{"C(a,b) a ## b"}, "C(x, y)", " xy  ", "\n", {}},
        {{"C(a,b) a##b", "xy 7"}, "C(x,y)", "  7   ", "\n", {}},
        {{"C(a,b) a ## b", "X 1"}, "C(X, 2)", " X2  ", "\n", {}},  // operands as written
        {{"C(a,b) a ## b"}, "C(1 2, 3 4)", " 1 23  4 ", "\n", {}},
        {{"C(a,b) a ## b"}, "C(,y)", " y  ", "\n", {"W:Empty argument in macro call \"C(,\""}},
        {{"C(a,b) a ## b"}, "C(x,)", " x  ", "\n", {"W:Empty argument in macro call \"C(x,)\""}},
        {{"C(a,b) a ## b"}, "C(,)", "   ", "\n",
         {"W:Empty argument in macro call \"C(,\"", "W:Empty argument in macro call \"C(,)\""}},
        {{"C(a,b) a ## b"}, "C(+, -)", " +-  ", "\n", {"E:Not a valid preprocessing token \"+-\""}},
        {{"C(a,b,c) a ## b ## c"}, "C(1,2,3)", " 123  ", "\n", {}},
        {{"C(a,b) x ## a ## b"}, "C(,)", " x  ", "\n",
         {"W:Empty argument in macro call \"C(,\"", "W:Empty argument in macro call \"C(,)\""}},
        {{"P(a) a ## _t"}, "P(int)", " int_t  ", "\n", {}},
        {{"Q(a) # a ## _s"}, "Q(v)", " \"v\"_s  ", "\n", {"E:Not a valid preprocessing token \"\"v\"_s\""}},
        {{"Q(a) L ## # a"}, "Q(v)", " L\"v\"  ", "\n", {}},
        // The macro's own name pasted on is a new token, looked up again.
        {{"R(x) R ## x", "R1 5"}, "R(1)", "  5   ", "\n", {}},
        {{"R(x) R ## x"}, "R()", " R ", "\n", {"W:Empty argument in macro call \"R()\""}},
    });
}

// Parameter 31's index byte is 0x1F, a separator's value; the blank before ## goes, the
// index stays.
TEST_F(ExpandTest, PasteKeepsAnIndexByteThatLooksLikeWhiteSpace) {
    std::string params;
    std::string args;
    for (int i = 1; i <= 32; ++i) {
        params += (i > 1 ? ",p" : "p") + std::to_string(i);
        args += (i > 1 ? ",a" : "a") + std::to_string(i);
    }
    define_all({"F(" + params + ") p31 ## p1 p32 ## p2"});
    Expansion e = expand_line("F(" + args + ")");
    EXPECT_EQ(e.text, " a31a1  a32a2  ");
    EXPECT_EQ(e.messages, Messages{});
}

// MINUS(NEG) is F(- -1): the two minus signs come from different texts and must not
// become "--" when F's argument is collected.
TEST_F(ExpandTest, TokensFromDifferentExpansionsStayApartInArguments) {
    define_all({"NEG -1", "POS +1", "F(y) y", "MINUS(x) F(-x)", "PLUS(x) F(+x)"});
    EXPECT_EQ(expand_line("MINUS(NEG)").text, "  - -1  ");
    EXPECT_EQ(expand_line("PLUS(POS)").text, "  + +1  ");
}

// G's replacement ends with F, whose arguments then come from the line after G.
TEST_F(ExpandTest, ReplacementTakingTheFollowingText) {
    define_all({"F(x) x", "G F"});
    Expansion e = expand_line("G(3) + 1");
    EXPECT_EQ(e.text, "  3 ");
    EXPECT_EQ(e.rest, " + 1\n");
    EXPECT_EQ(e.messages,
              Messages{"W:Replacement text \"\x1F" "F\x1F\" of macro \"G\" involved succeding text"});
    EXPECT_EQ(e.call_line, 0);

    O().warning_classes = 0;
    e = expand_line("G(3)");
    EXPECT_EQ(e.text, "  3 ");
    EXPECT_EQ(e.messages, Messages{});
}

// A function-like name at the end of an argument never takes the parentheses after the
// argument: G(F)(2) calls F only when G's own replacement is rescanned.
TEST_F(ExpandTest, NameAtTheEndOfAnArgument) {
    define_all({"F(x) x", "G(y) y"});
    Expansion e = expand_line("G(F)(2)");
    EXPECT_EQ(e.text, "  2 ");
    EXPECT_EQ(e.messages,
              Messages{"W:Replacement text \"\x1F" "F\x1F\" of macro \"G\" involved succeding text"});
}

TEST_F(ExpandTest, UnterminatedCallFails) {
    define_all({"F(x) x", "G F(1"});
    struct Fail {
        std::string line;
        std::string message;
        std::string rest;
    };
    const Fail fails[] = {
        {"F(1", "E:Unterminated macro call \"F(1\"", "\n"},
        {"F(", "E:Unterminated macro call \"F(\"", "\n"},
        {"F((1)", "E:Unterminated macro call \"F((1)\"", "\n"},
        {"F(1,", "E:Unterminated macro call \"F(1,\"", "\n"},
        {"G", "E:Unterminated macro call \"F(1\"", "\n"},
    };
    for (const Fail &f : fails) {
        Expansion e = expand_line(f.line);
        EXPECT_TRUE(e.called) << f.line;
        EXPECT_EQ(e.text, "") << f.line;
        EXPECT_EQ(e.messages, Messages{f.message}) << f.line;
        EXPECT_EQ(e.call_line, -1) << f.line;
        EXPECT_EQ(e.status, EVAL_UNDECIDED) << f.line;
        EXPECT_TRUE(e.on_line) << f.line;  // no text of the failed call is left pushed
        EXPECT_EQ(e.rest, f.rest) << f.line;
    }
}

std::vector<std::string> chain(int length) {
    std::vector<std::string> lines;
    for (int i = 1; i < length; ++i) lines.push_back("M" + std::to_string(i) + " M" + std::to_string(i + 1));
    lines.push_back("M" + std::to_string(length) + " 1");
    return lines;
}

TEST_F(ExpandTest, OneHundredTwentyEightRescansDeep) {
    define_all(chain(128));
    Expansion e = expand_line("M1");
    EXPECT_EQ(e.text, std::string(128, ' ') + "1" + std::string(128, ' '));
    EXPECT_EQ(e.call_line, 0);
    EXPECT_EQ(e.status, EVAL_DECIDED);

    C().names.clear();
    define_all(chain(129));
    e = expand_line("M1 + 1");
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.messages, Messages{"E:Rescanning macro \"M1\" more than 128 times at \"M129\""});
    EXPECT_EQ(e.call_line, -1);
    EXPECT_EQ(e.status, EVAL_UNDECIDED);
    EXPECT_TRUE(e.on_line);
    EXPECT_EQ(e.rest, " + 1\n");
}

std::string nested_calls(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "F(";
    return s + "1" + std::string(static_cast<size_t>(depth), ')');
}

TEST_F(ExpandTest, NestedCallsAreBounded) {
    define_all({"F(x) x"});
    Expansion e = expand_line(nested_calls(200));
    EXPECT_EQ(e.text, std::string(200, ' ') + "1" + std::string(200, ' '));
    EXPECT_EQ(e.messages, Messages{});

    e = expand_line(nested_calls(300));
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.messages, Messages{"E:Macro calls nested more than 256 levels at \"F\""});
    EXPECT_EQ(e.call_line, -1);
    EXPECT_EQ(e.status, EVAL_UNDECIDED);
    EXPECT_TRUE(e.on_line);
}

TEST_F(ExpandTest, ErrorsAndWarningsFollowTheOptions) {
    define_all({"F(x) x"});
    O().errors_suppressed = 1;
    O().warning_classes = 0;
    Expansion e = expand_line("F(1,2)");
    EXPECT_EQ(e.text, " 1 ");
    EXPECT_EQ(e.messages, Messages{});
    e = expand_line("F()");
    EXPECT_EQ(e.messages, Messages{});
    e = expand_line("F(1");
    EXPECT_EQ(e.messages, Messages{});
    EXPECT_EQ(e.call_line, -1);
}

// ---- bounds ------------------------------------------------------------------------------

std::string digits(size_t n) { return std::string(n, '1'); }

// The second X no longer fits in Y's 64 KiB: the rescan of X reports and the call fails.
TEST_F(ExpandTest, RescanOverflowFailsTheCall) {
    R().install_macro("X", OBJECT_LIKE, "", digits(40000).c_str());
    define_all({"Y X X"});
    Expansion e = expand_line("Y");
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.messages, Messages{"E:Buffer overflow expanding macro \"X\" at \"\x1F\""});
    EXPECT_EQ(e.call_line, -1);
    EXPECT_EQ(e.status, EVAL_UNDECIDED);
    EXPECT_TRUE(e.on_line);

    // One X fits.
    C().names.clear();
    R().install_macro("X", OBJECT_LIKE, "", digits(40000).c_str());
    define_all({"Y X"});
    e = expand_line("Y");
    EXPECT_EQ(e.text, "  " + digits(40000) + "  ");
    EXPECT_EQ(e.call_line, 0);
}

TEST_F(ExpandTest, LongStringizedArgumentOverflows) {
    define_all({"S(x) #x #x #x #x", "T(x) #x #x #x"});
    Expansion e = expand_line("S(" + digits(20000) + ")");
    EXPECT_EQ(e.text, "");
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(e.messages[0].rfind("E:Buffer overflow expanding macro \"S\" at \"\x1F\"111", 0), 0u);
    EXPECT_EQ(e.call_line, -1);
    EXPECT_TRUE(e.on_line);

    e = expand_line("T(" + digits(20000) + ")");
    std::string s = "\"" + digits(20000) + "\"";
    EXPECT_EQ(e.text, " " + s + " " + s + " " + s + " ");
    EXPECT_EQ(e.call_line, 0);
}

TEST_F(ExpandTest, LongPastedTokenOverflows) {
    define_all({"P(a,b) a##b a##b a##b"});
    Expansion e = expand_line("P(" + digits(15000) + "," + digits(15000) + ")");
    EXPECT_EQ(e.text, "");
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(e.messages[0].rfind("E:Buffer overflow expanding macro \"P\" at \"\x1F" "111", 0), 0u);
    EXPECT_EQ(e.call_line, -1);
}

// An expansion longer than the caller's buffer is cut there, reported, and marks the
// call as failed; nothing is written beyond the buffer.
TEST_F(ExpandTest, CallerBufferBoundsTheFinalCopy) {
    R().install_macro("X", OBJECT_LIKE, "", "12345");
    start_directive_line("X");
    int c = R().skip_blank_chars();
    char *p = R().token_buffer;
    R().read_token(c, &p, R().token_buffer + TOKEN_BUFFER_SIZE);
    MacroDefinition *macro = R().find_macro_call();
    ASSERT_NE(macro, nullptr);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    captured_messages.clear();
    char *end = R().expand_macro_call(macro, buffer, buffer + 4);
    EXPECT_EQ(end, buffer + 3);
    EXPECT_EQ(std::string(buffer, 8), std::string(" 12\0####", 8));
    EXPECT_EQ(compact_messages(), Messages{"E:Buffer overflow expanding macro \"X\" at \"\x1F" "12345\x1F\""});
    EXPECT_EQ(R().macro_call_line, -1);

    // Exactly the text and its NUL fit.
    pop_all_sources();
    R().current_line = 1;
    start_directive_line("X");
    c = R().skip_blank_chars();
    p = R().token_buffer;
    R().read_token(c, &p, R().token_buffer + TOKEN_BUFFER_SIZE);
    macro = R().find_macro_call();
    std::memset(buffer, '#', sizeof buffer);
    end = R().expand_macro_call(macro, buffer, buffer + 8);
    EXPECT_EQ(std::string(buffer, 8), std::string(" 12345 \0", 8));
    EXPECT_EQ(R().macro_call_line, 0);
}

std::string letters(int count) {
    std::string s = "a";
    for (int i = 1; i < count; ++i) s += " a";
    return s;
}

/// Expands the call at the start of `line`, which must end in a fatal error; returns
/// the messages.
Messages expand_expecting_fatal(const std::string &line) {
    start_directive_line(line);
    captured_messages.clear();
    int fatal = ends_in_fatal([] {
        int c = R().skip_blank_chars();
        char *p = R().token_buffer;
        R().read_token(c, &p, R().token_buffer + TOKEN_BUFFER_SIZE);
        R().expand_macro_call(R().find_macro_call(), R().token_buffer, R().token_buffer + TOKEN_BUFFER_SIZE);
    });
    EXPECT_EQ(fatal, 1) << line.substr(0, 20);
    return compact_messages();
}

// Argument texts share 32 KiB: 16383 one-letter tokens with their blanks, end mark and
// NUL fit; one token more does not, and that is fatal.
TEST_F(ExpandTest, ArgumentTextsAreBounded) {
    define_all({"F(x) x"});
    Expansion e = expand_line("F(" + letters(16383) + ")");
    EXPECT_EQ(e.text, " " + letters(16383) + " ");
    EXPECT_EQ(e.messages, Messages{});

    EXPECT_EQ(expand_expecting_fatal("F(" + letters(16384) + ")"), Messages{"E:Buffer overflowed"});
}

TEST_F(ExpandTest, ArgumentTextsAreBoundedTogether) {
    define_all({"G(x,y) x"});
    EXPECT_EQ(expand_expecting_fatal("G(" + letters(9000) + "," + letters(9000) + ")"),
              Messages{"E:Buffer overflowed"});
}

TEST_F(ExpandTest, ResetFreesWhatAFatalErrorLeft) {
    define_all({"F(x) x"});
    expand_expecting_fatal("F(" + letters(20000) + ")");
    EXPECT_EQ(R().collecting_arguments, 1);
    EXPECT_EQ(R().macro_call_line, 1);
    R().reset_macro_expansion();
    EXPECT_EQ(R().collecting_arguments, 0);
    EXPECT_EQ(R().macro_call_line, 0);
    // A new call works from the reset state (the sanitizer build finds any leak).
    pop_all_sources();
    R().current_line = 1;
    EXPECT_EQ(expand_line("F(2)").text, " 2 ");
}

}  // namespace

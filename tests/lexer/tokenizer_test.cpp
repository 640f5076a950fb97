// The tokenizer over directive text: token kinds, texts and operator codes of whole
// lines, the reading of the source stack, identifiers with universal character names,
// and the fixed limits of the token texts.
#include "tests/lexer/lexer_fixture.h"

#include "base/char_classes.h"

namespace {

// One token as the tests compare it. The defaulted equality covers kind, text and operator code
// together, so a table row fails when any one of them differs.
struct Token {
    int kind;
    std::string text;
    int op;  // operator code for TOKEN_OPERATOR, else 0

    bool operator==(const Token &other) const = default;
};

// googletest finds this overload through the argument's type and uses it for failure output. The
// kind is written as the character of its value, PrintToString escapes control bytes in the text,
// and a zero operator code is left out.
void PrintTo(const Token &t, std::ostream *os) {
    *os << static_cast<char>(t.kind) << "[" << ::testing::PrintToString(t.text) << "]";
    if (t.op) *os << "#" << t.op;
}

/// Reads `line` token by token as the dispatcher does (blanks skipped) until its end.
std::vector<Token> scan_line(const std::string &line) {
    // The helper supplies the line end, so the expected lists need no entry for it and the loop
    // below has a byte to stop at.
    start_directive_line(line);
    std::vector<Token> tokens;
    for (;;) {
        // The byte returned here is already consumed, so it must be handed to read_token as the
        // token's first byte. A 0 means the file source is at its end.
        int c = R().skip_blank_chars();
        if (c == '\n' || c == 0) break;
        // Each token starts again at the front of the buffer; without this reset the texts would
        // run together, as read_token appends at the position it is given.
        R().token_cursor = R().token_buffer;
        char *position = R().token_cursor;
        TokenKind kind = R().read_token(c, &position, R().token_buffer + TOKEN_BUFFER_SIZE);
        EXPECT_EQ(*position, 0) << "the position stays on the token's NUL";
        // The length comes from the moved position, not from a search for the NUL, so a position
        // that stopped short or ran on would show up as a wrong text.
        std::string text(R().token_buffer, static_cast<size_t>(position - R().token_buffer));
        // For tokens that are no operators the code is recorded as 0 without looking at
        // operator_code, so table rows need not care what an earlier operator left there.
        tokens.push_back({kind, text, kind == TOKEN_OPERATOR ? R().operator_code : 0});
    }
    return tokens;
}

// Short names keep the tables below readable. They are ints because Token::kind is one.
constexpr int I = TOKEN_IDENTIFIER, N = TOKEN_NUMBER, S = TOKEN_STRING, WS = TOKEN_WIDE_STRING,
              C = TOKEN_CHAR, WC = TOKEN_WIDE_CHAR, O = TOKEN_OPERATOR, X = TOKEN_OTHER,
              SEP = TOKEN_SEPARATOR;

struct LineCase {
    const char *name;
    std::string line;
    // Expected tokens in reading order, without blanks and without the line end.
    std::vector<Token> tokens;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface is mixed in by itself because LexerTest already brings the googletest Test
// base; TestWithParam would add a second one.
class TokenLines : public LexerTest, public ::testing::WithParamInterface<LineCase> {};

// The global accessor is written `::O()` because plain O is the operator constant in this
// namespace. Suppression is switched off first, so that the check for no messages would catch an
// error. The front() in its failure text is evaluated only on failure, when the list has an
// element.
TEST_P(TokenLines, GiveTheseTokens) {
    ::O().errors_suppressed = 0;
    EXPECT_EQ(scan_line(GetParam().line), GetParam().tokens);
    EXPECT_TRUE(captured_messages.empty()) << captured_messages.front();
}

// Rows pin down where one token stops. In "1e+-2" the plus directly after the exponent letter
// belongs to the number, but the minus does not: "1e+", "-", "2". In "<<<=" no triple fits at the
// start, so "<<" is taken and "<=" remains. String literals are split after some hex escapes, as
// in "\x1c" "a", because the escape would otherwise swallow a following hex digit.
const LineCase LINE_CASES[] = {
    {"WidePrefixOnlyL", "L\"wide\" L'w' Lx L", {{WS, "L\"wide\"", 0}, {WC, "L'w'", 0}, {I, "Lx", 0}, {I, "L", 0}}},
    {"OtherPrefixesAreNames", "u8\"s\" u'c' U\"t\"",
     {{I, "u8", 0}, {S, "\"s\"", 0}, {I, "u", 0}, {C, "'c'", 0}, {I, "U", 0}, {S, "\"t\"", 0}}},
    {"Identifiers", "abc_12 _x9 Z", {{I, "abc_12", 0}, {I, "_x9", 0}, {I, "Z", 0}}},
    {"Numbers", "0x1e+1 1.5e-3 1..2 .5 0x1p-3 12ab 7",
     {{N, "0x1e+1", 0}, {N, "1.5e-3", 0}, {N, "1..2", 0}, {N, ".5", 0}, {N, "0x1p-3", 0}, {N, "12ab", 0}, {N, "7", 0}}},
    {"SignOnlyAfterExponent", "1e+-2 1+2 0xE+1",
     {{N, "1e+", 0}, {O, "-", OP_SUB}, {N, "2", 0}, {N, "1", 0}, {O, "+", OP_ADD}, {N, "2", 0}, {N, "0xE+1", 0}}},
    {"Dots", "... .. .x",
     {{O, "...", OP_ELLIPSIS}, {O, ".", OP_PUNCTUATOR}, {O, ".", OP_PUNCTUATOR}, {O, ".", OP_PUNCTUATOR}, {I, "x", 0}}},
    {"TwoDotsBeforeDigit", "..5", {{O, ".", OP_PUNCTUATOR}, {N, ".5", 0}}},
    {"OneByteOperators", "( ) ? ~ ! * / % + - < > & ^ | : =",
     {{O, "(", OP_LPAREN}, {O, ")", OP_RPAREN}, {O, "?", OP_QUESTION}, {O, "~", OP_COMPL}, {O, "!", OP_NOT},
      {O, "*", OP_MUL}, {O, "/", OP_DIV}, {O, "%", OP_MOD}, {O, "+", OP_ADD}, {O, "-", OP_SUB},
      {O, "<", OP_LT}, {O, ">", OP_GT}, {O, "&", OP_BITAND}, {O, "^", OP_BITXOR}, {O, "|", OP_BITOR},
      {O, ":", OP_COLON}, {O, "=", OP_PUNCTUATOR}}},
    {"Punctuators", ", ; [ ] { } #",
     {{O, ",", OP_PUNCTUATOR}, {O, ";", OP_PUNCTUATOR}, {O, "[", OP_PUNCTUATOR}, {O, "]", OP_PUNCTUATOR},
      {O, "{", OP_PUNCTUATOR}, {O, "}", OP_PUNCTUATOR}, {O, "#", OP_PUNCTUATOR}}},
    {"TwoByteOperators", "<< >> <= >= == != && ||",
     {{O, "<<", OP_SHL}, {O, ">>", OP_SHR}, {O, "<=", OP_LE}, {O, ">=", OP_GE}, {O, "==", OP_EQ},
      {O, "!=", OP_NE}, {O, "&&", OP_AND}, {O, "||", OP_OR}}},
    {"OtherPairs", "++ -- -> += -= *= /= %= &= ^= |=",
     {{O, "++", OP_OTHER_PAIR}, {O, "--", OP_OTHER_PAIR}, {O, "->", OP_OTHER_PAIR}, {O, "+=", OP_OTHER_PAIR},
      {O, "-=", OP_OTHER_PAIR}, {O, "*=", OP_OTHER_PAIR}, {O, "/=", OP_OTHER_PAIR}, {O, "%=", OP_OTHER_PAIR},
      {O, "&=", OP_OTHER_PAIR}, {O, "^=", OP_OTHER_PAIR}, {O, "|=", OP_OTHER_PAIR}}},
    {"TriplesAndLongestMatch", "<<= >>= <<<= a---b",
     {{O, "<<=", OP_OTHER_TRIPLE}, {O, ">>=", OP_OTHER_TRIPLE}, {O, "<<", OP_SHL}, {O, "<=", OP_LE},
      {I, "a", 0}, {O, "--", OP_OTHER_PAIR}, {O, "-", OP_SUB}, {I, "b", 0}}},
    {"NoDigraphs", "<: <% %: %>",
     {{O, "<", OP_LT}, {O, ":", OP_COLON}, {O, "<", OP_LT}, {O, "%", OP_MOD}, {O, "%", OP_MOD},
      {O, ":", OP_COLON}, {O, "%", OP_MOD}, {O, ">", OP_GT}}},
    {"HashOutsideDefinition", "## #x", {{O, "#", OP_PUNCTUATOR}, {O, "#", OP_PUNCTUATOR}, {O, "#", OP_PUNCTUATOR}, {I, "x", 0}}},
    {"Literals", "'a' \"s\\\"q\" '\\'' \"\"",
     {{C, "'a'", 0}, {S, "\"s\\\"q\"", 0}, {C, "'\\''", 0}, {S, "\"\"", 0}}},
    {"LiteralsHoldOperators", "\"a(b,c)\" ')'", {{S, "\"a(b,c)\"", 0}, {C, "')'", 0}}},
    {"BackslashIsOther", "a\\b \\", {{I, "a", 0}, {X, "\\", 0}, {I, "b", 0}, {X, "\\", 0}}},
    {"HighBytesAreOther", "\x82\xa0x\xff", {{X, "\x82", 0}, {X, "\xa0", 0}, {I, "x", 0}, {X, "\xff", 0}}},
    {"OtherBasicBytes", "$@`a$", {{X, "$", 0}, {X, "@", 0}, {X, "`", 0}, {I, "a", 0}, {X, "$", 0}}},
    {"ControlBytesAreOther", "\x01\x7f", {{X, "\x01", 0}, {X, "\x7f", 0}}},
    {"OtherWhiteSpaceSeparates", "a\tb\x0c", {{I, "a", 0}, {SEP, "\t", 0}, {I, "b", 0}, {SEP, "\x0c", 0}}},
    {"MarkersOfReplacementTexts", "\x1c" "a\x1d\x1e\x1f" "b",
     {{I, "\x1c" "a", 0}, {SEP, "\x1d", 0}, {SEP, "\x1e", 0}, {I, "b", 0}}},
    {"UcnContinuesIdentifier", "\\u00C0x a\\U000100FFb",
     {{I, "\\u00C0x", 0}, {I, "a\\U000100FFb", 0}}},
};

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lexer, TokenLines, ::testing::ValuesIn(LINE_CASES),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// ---- # and ## ---------------------------------------------------------------------------

TEST_F(LexerTest, HashOperatorsWhileDefinitionIsParsed) {
    // This flag changes the meaning of the same bytes: without it the table row
    // HashOutsideDefinition gets "##" as two "#" punctuators.
    R().parsing_definition = 1;
    std::vector<Token> expected = {{O, "#", OP_STRINGIZE}, {I, "x", 0}, {O, "##", OP_PASTE},
                                   {O, "#", OP_STRINGIZE}, {O, "##", OP_PASTE}};
    EXPECT_EQ(scan_line("#x ## # ##"), expected);
}

TEST_F(LexerTest, HashOperatorsWhileMacroCallIsOpen) {
    // A nonzero line number is enough to turn "#" and "##" into operators here; this test leaves
    // parsing_definition alone.
    R().macro_call_line = 12;
    std::vector<Token> expected = {{O, "##", OP_PASTE}, {O, "#", OP_STRINGIZE}};
    EXPECT_EQ(scan_line("## #"), expected);
    R().macro_call_line = 0;
}

// ---- token text convention --------------------------------------------------------------

TEST_F(LexerTest, TokenTextsAppendInPlaceAndSourceStopsAfterToken) {
    start_directive_line("abc+=12)rest");
    char area[64];
    // The filler makes stray writes visible: after eight bytes of text and the NUL at index 8,
    // index 9 must still hold 'z'.
    std::memset(area, 'z', sizeof area);
    char *position = area;
    char *limit = area + sizeof area;
    // The four calls share one position, and each token overwrites the NUL of the one before. The
    // position moves 3, 5, 7, 8 for "abc", "+=", "12" and ")".
    EXPECT_EQ(R().read_token(R().next_source_char(), &position, limit), TOKEN_IDENTIFIER);
    EXPECT_EQ(R().read_token(R().next_source_char(), &position, limit), TOKEN_OPERATOR);
    EXPECT_EQ(R().read_token(R().next_source_char(), &position, limit), TOKEN_NUMBER);
    EXPECT_EQ(R().read_token(R().next_source_char(), &position, limit), TOKEN_OPERATOR);
    EXPECT_EQ(std::string(area), "abc+=12)");
    EXPECT_EQ(position, area + 8);
    EXPECT_EQ(area[9], 'z');
    EXPECT_EQ(rest_of_line(), "rest\n");
    // The operator and number tokens that followed have not disturbed the identifier's own copy.
    EXPECT_STREQ(R().identifier_buffer, "abc");
}

TEST_F(LexerTest, UnterminatedLiteralTokenLeavesTheLineEnd) {
    // A literal token never takes the line end, nor splices at a backslash before it.
    for (const char *line : {"'abc", "\"ab\\"}) {
        start_directive_line(line);
        char *position = R().token_buffer;
        // The first byte is kept because it decides the expected kind after the call.
        int first = R().next_source_char();
        TokenKind kind = R().read_token(first, &position, R().token_buffer + TOKEN_BUFFER_SIZE);
        EXPECT_EQ(kind, first == '"' ? TOKEN_STRING : TOKEN_CHAR);
        EXPECT_EQ(std::string(R().token_buffer), line);
        EXPECT_EQ(rest_of_line(), "\n");
        // Removes the finished line's source before the next round starts another one.
        R().source_pop();
    }
    EXPECT_TRUE(captured_messages.empty()) << "read_token gives no literal messages";
}

TEST_F(LexerTest, EmptyCharacterTokenHasNoMessage) {
    // Two quotes with nothing between them still form a character token; the tokenizer does not
    // judge the content.
    EXPECT_EQ(scan_line("''"), (std::vector<Token>{{C, "''", 0}}));
    EXPECT_TRUE(captured_messages.empty());
}

// ---- reading bytes ----------------------------------------------------------------------

TEST_F(LexerTest, NextSourceCharGivesSignedBytesAndStaysAtFileEnd) {
    // The literal is split so that the hex escape does not take the 'a' as a further digit. Byte
    // 0x82 is 130 unsigned, which read as a signed byte gives 130 - 256 = -126.
    start_directive_line("\x82" "a");
    EXPECT_EQ(R().next_source_char(), -126);
    EXPECT_EQ(R().next_source_char(), 'a');
    EXPECT_EQ(R().next_source_char(), '\n');
    // Remembered to show that reading at the end neither pops the file source nor moves read_pos
    // off its NUL, so repeated calls keep giving 0.
    InputSource *file = R().source_top;
    EXPECT_EQ(R().next_source_char(), 0);
    EXPECT_EQ(R().next_source_char(), 0);
    EXPECT_EQ(R().source_top, file);
    EXPECT_EQ(*file->read_pos, 0);
}

TEST_F(LexerTest, NextSourceCharPopsExhaustedTextSources) {
    start_directive_line("z");
    InputSource *file = R().source_top;
    R().source_push_text("y", "INNER");
    R().source_push_text("x", nullptr);
    // An empty source on top must be popped without yielding a byte of its own, so the first read
    // already gives 'x' from the source beneath it.
    R().source_push_text("", nullptr);
    EXPECT_EQ(R().next_source_char(), 'x');
    EXPECT_EQ(R().next_source_char(), 'y');
    EXPECT_EQ(R().next_source_char(), 'z');
    EXPECT_EQ(R().source_top, file);
}

TEST_F(LexerTest, TokenEndsAcrossTextSourceEnd) {
    // Finding the end of "ab" reads past its text source; the byte read ahead goes back
    // into the source below.
    start_directive_line("+c");
    InputSource *file = R().source_top;
    R().source_push_text("ab", nullptr);
    char *position = R().token_buffer;
    EXPECT_EQ(R().read_token(R().next_source_char(), &position, R().token_buffer + TOKEN_BUFFER_SIZE), TOKEN_IDENTIFIER);
    EXPECT_STREQ(R().token_buffer, "ab");
    // The text source is already gone once the token is complete, because looking for the
    // identifier's end popped it.
    EXPECT_EQ(R().source_top, file);
    EXPECT_EQ(R().next_source_char(), '+');
}

TEST_F(LexerTest, BackslashEndingTextSourceIsOther) {
    // The byte after a backslash is only looked at in the backslash's own source.
    start_directive_line("u0041");
    R().source_push_text("a\\", nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        char *position = R().token_buffer;
        R().read_token(R().next_source_char(), &position, R().token_buffer + TOKEN_BUFFER_SIZE);
        texts.push_back(R().token_buffer);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "\\", "u0041"}));
}

TEST_F(LexerTest, SkipBlankCharsSkipsBlanksAndSeparatorsOnly) {
    // Spaces and 0x1F bytes are passed over, while a tab is handed to the caller like any other
    // byte.
    start_directive_line("  \x1f \x1f" "a\t b");
    EXPECT_EQ(R().skip_blank_chars(), 'a');
    EXPECT_EQ(R().skip_blank_chars(), '\t');
    EXPECT_EQ(R().skip_blank_chars(), 'b');
    EXPECT_EQ(R().skip_blank_chars(), '\n');
    EXPECT_EQ(R().skip_blank_chars(), 0);
}

TEST_F(LexerTest, DropRestOfDirectiveLeavesFileAtItsEnd) {
    start_directive_line("undef 1 2 3");
    InputSource *file = R().source_top;
    // Six reads take "undef " with its blank, so the drop starts in the middle of the line with
    // two text sources stacked above the file.
    for (int i = 0; i < 6; ++i) R().next_source_char();
    R().source_push_text("x y", "M");
    R().source_push_text("z", nullptr);
    R().drop_rest_of_directive();
    EXPECT_EQ(R().source_top, file);
    EXPECT_EQ(rest_of_line(), "");
    // The line end is dropped too: the position is 12 bytes in, after the 11 bytes of text and the
    // '\n'.
    EXPECT_EQ(file->read_pos, file->buffer + std::strlen("undef 1 2 3\n"));
}

// ---- identifiers ------------------------------------------------------------------------

struct UcnCase {
    const char *line;
    std::vector<std::string> tokens;
    // Expected messages in the order raised; an empty list demands that there are none.
    std::vector<std::string> messages;
};

// The conversion to std::string makes googletest print the escaped text instead of a pointer
// value.
void PrintTo(const UcnCase &c, std::ostream *os) { *os << ::testing::PrintToString(std::string(c.line)); }

class UcnNames : public LexerTest, public ::testing::WithParamInterface<UcnCase> {};

TEST_P(UcnNames, InFileSource) {
    start_directive_line(GetParam().line);
    std::vector<std::string> texts;
    // Only the line end stops this loop, so each case relies on the '\n' that start_directive_line
    // adds.
    for (int c; (c = R().skip_blank_chars()) != '\n';) {
        char *position = R().token_buffer;
        R().read_token(c, &position, R().token_buffer + TOKEN_BUFFER_SIZE);
        texts.push_back(R().token_buffer);
    }
    EXPECT_EQ(texts, GetParam().tokens);
    EXPECT_EQ(captured_messages, GetParam().messages);
}

const UcnCase UCN_CASES[] = {
    {"\\u0041", {"\\u0041"}, {"Error in line0|UCN cannot specify the value \"00000041\""}},
    {"\\u009F \\u00A0", {"\\u009F", "\\u00A0"}, {"Error in line0|UCN cannot specify the value \"0000009f\""}},
    {"\\uD800 \\uDFFF \\uE000 \\ud7ff",
     {"\\uD800", "\\uDFFF", "\\uE000", "\\ud7ff"},
     {"Error in line0|UCN cannot specify the value \"0000d800\"",
      "Error in line0|UCN cannot specify the value \"0000dfff\""}},
    {"\\U0000d800", {"\\U0000d800"}, {"Error in line0|UCN cannot specify the value \"0000d800\""}},
    {"x\\u00G1", {"x\\u00", "G1"}, {"Error in line0|Illegal UCN sequence."}},
    {"\\U0001234", {"\\U0001234"}, {"Error in line0|Illegal UCN sequence."}},
    {"ab\\x", {"ab", "\\", "x"}, {}},
};

// Without a name generator the cases are numbered from 0 in table order.
INSTANTIATE_TEST_SUITE_P(Lexer, UcnNames, ::testing::ValuesIn(UCN_CASES));

TEST_F(LexerTest, UcnInTextSourceGivesNoError) {
    start_directive_line("");
    // Both spellings give errors when read from a file source; in a text source they are cut the
    // same way but silently.
    R().source_push_text("\\u0041 \\u00G", nullptr);
    R().read_identifier(R().next_source_char());
    EXPECT_STREQ(R().identifier_buffer, "\\u0041");
    // Takes the blank between the two names, since read_identifier expects the first byte of a
    // name.
    R().next_source_char();
    R().read_identifier(R().next_source_char());
    EXPECT_STREQ(R().identifier_buffer, "\\u00");
    EXPECT_TRUE(captured_messages.empty());
}

TEST_F(LexerTest, LongIdentifierIsCutWithWarning) {
    std::string name(1030, 'a');
    // Index 1023 is the last byte kept and 1024 the first one dropped; the two marks would expose
    // a cut that is off by one.
    name[1023] = 'b';
    name[1024] = 'c';
    start_directive_line(name + "+");
    char *position = R().token_buffer;
    EXPECT_EQ(R().read_token(R().next_source_char(), &position, R().token_buffer + TOKEN_BUFFER_SIZE), TOKEN_IDENTIFIER);
    std::string kept = name.substr(0, 1024);
    EXPECT_EQ(std::string(R().identifier_buffer), kept);
    EXPECT_EQ(std::string(R().token_buffer), kept);
    // The six surplus bytes are consumed with the name, so they do not come back as a second
    // identifier.
    EXPECT_EQ(rest_of_line(), "+\n");
    ASSERT_EQ(captured_messages.size(), 1u);
    // The message box holds what fits its 256-byte buffer.
    std::string expected = std::string("Too long identifier stuffed to \"") + kept;
    // 255 characters and the NUL fill the buffer. The fixed wording takes 32 of them, which leaves
    // 223 for the name.
    expected.resize(255);
    EXPECT_EQ(captured_messages[0], "Warning in line0|" + expected);
}

TEST_F(LexerTest, LongIdentifierWarningNeedsWarnBasic) {
    ::O().warning_classes = 0;
    start_directive_line(std::string(1030, 'q'));
    R().read_identifier(R().next_source_char());
    // The warning class governs the message alone; the cut to 1024 bytes happens either way.
    EXPECT_EQ(std::strlen(R().identifier_buffer), 1024u);
    EXPECT_TRUE(captured_messages.empty());
}

TEST_F(LexerTest, IdentifierOfExactlyBufferSizeIsWhole) {
    // The longest name that is kept whole: 1024 bytes are the limit itself and not yet too long.
    std::string name(1024, 'k');
    start_directive_line(name);
    R().read_identifier(R().next_source_char());
    EXPECT_EQ(std::string(R().identifier_buffer), name);
    EXPECT_TRUE(captured_messages.empty());
}

// ---- limits -----------------------------------------------------------------------------

struct LimitCase {
    const char *line;
    int fitting_room;        // bytes of area the token and its NUL just fit into
    const char *message;     // the fatal error of one byte less
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << ::testing::PrintToString(std::string(c.line)); }

class TokenLimits : public LexerTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TokenLimits, FatalBeforeWritingPastLimit) {
    const LimitCase &c = GetParam();
    char area[32];
    // The same token is read twice, once with just enough room and once with one byte less, so
    // both sides of the limit are covered.
    for (int room : {c.fitting_room, c.fitting_room - 1}) {
        captured_messages.clear();
        // Bytes from `room` onward must keep this filler whether or not the call ends in a fatal
        // error.
        std::memset(area, '@', sizeof area);
        start_directive_line(c.line);
        char *position = area;
        int fatal = ends_in_fatal([&] { R().read_token(R().next_source_char(), &position, area + room); });
        for (size_t i = static_cast<size_t>(room); i < sizeof area; ++i)
            ASSERT_EQ(area[i], '@') << "written at " << i << " with room " << room;
        if (room == c.fitting_room) {
            EXPECT_EQ(fatal, 0);
            // The NUL takes the last byte of the room, and the position rests on it.
            EXPECT_EQ(position, area + room - 1);
            EXPECT_TRUE(captured_messages.empty());
        } else {
            EXPECT_EQ(fatal, 1);
            EXPECT_EQ(captured_messages, std::vector<std::string>{std::string("Error in line0|") + c.message});
        }
        // Needed after a fatal end as well, since the abandoned line's source is still to be
        // removed before the next round.
        R().source_pop();
    }
}

// The fitting room is the token's length plus one for the NUL: "12345" needs 6, and "L'a'" needs 5
// with its prefix. Numbers and literals have messages of their own; the other kinds share one.
const LimitCase LIMIT_CASES[] = {
    {"abcd", 5, "Buffer overflowed"},
    {"<<=", 4, "Buffer overflowed"},
    {"+", 2, "Buffer overflowed"},
    {"@", 2, "Buffer overflowed"},
    {"12345", 6, "Too long numeric"},
    {".5e+3", 6, "Too long numeric"},
    {"\"ab\"", 5, "Too long quotation"},
    {"L'a'", 5, "Too long quotation"},
};

INSTANTIATE_TEST_SUITE_P(Lexer, TokenLimits, ::testing::ValuesIn(LIMIT_CASES));

TEST_F(LexerTest, WidePrefixNeedsRoomItself) {
    char area[4];
    std::memset(area, '@', sizeof area);
    start_directive_line("L\"\"");
    char *position = area;
    // A room of one byte could hold the NUL but not "L" as well, so the call must fail before it
    // writes anything.
    EXPECT_EQ(ends_in_fatal([&] { R().read_token(R().next_source_char(), &position, area + 1); }), 1);
    EXPECT_EQ(area[0], '@');
    EXPECT_EQ(captured_messages, std::vector<std::string>{"Error in line0|Buffer overflowed"});
    // Room for "L" alone leaves none for the literal's quote and NUL.
    captured_messages.clear();
    start_directive_line("L\"\"");
    EXPECT_EQ(ends_in_fatal([&] { R().read_token(R().next_source_char(), &position, area + 2); }), 1);
    EXPECT_EQ(area[2], '@');
    EXPECT_EQ(captured_messages, std::vector<std::string>{"Error in line0|Too long quotation"});
}

// ---- character classes ------------------------------------------------------------------

/// The classes as the lexical rules name them, byte by byte.
int expected_class(int b) {
    // 0x1C counts as a letter, which is why the tokenizer can carry that marker inside an
    // identifier.
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b == 0x1C) return CHAR_LETTER;
    if (b >= '0' && b <= '9') return CHAR_DIGIT;
    if (b == '.') return CHAR_DOT;
    // The test for 0 is needed because strchr also finds the string's terminating NUL and would
    // class byte 0 as punctuation.
    if (b != 0 && std::strchr("!#%&()*+,-/:;<=>?[]^{|}~", b)) return CHAR_PUNCT;
    if (b == '"' || b == '\'') return CHAR_QUOTE;
    if ((b >= 0x09 && b <= 0x0D) || b == 0x1F || b == ' ') return CHAR_SPACE;
    // What remains has no class: "$", "@", "`", the backslash, the other control bytes and
    // everything from 0x7F up.
    return 0;
}

TEST(CharClasses, EveryByteHasItsClass) {
    // Compares the table with the rules written out separately above, over all 256 byte values.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(char_class_table[b], expected_class(b)) << "byte " << b;
    // As an unsigned byte -1 is 255, the last entry; used directly as an index it would read
    // before the table.
    EXPECT_EQ(char_class(-1), 0) << "signed bytes index as unsigned";
    EXPECT_EQ(char_class(static_cast<signed char>(0x82)), 0);
}

}  // namespace

// The literal readers: literals stored while a directive is collected, written through
// in ordinary text, followed across line splices, copied from kept lines; their
// messages and the quotation limit.
#include "tests/lexer/lexer_fixture.h"

namespace {

// Checks the two literal readers by feeding them single lines and comparing what was stored or
// written, where reading stopped and which messages came out. One row type serves both suites of
// read_quotation: start_case loads the row's bytes into a source, the reader runs from just after
// the opening quote, and the suite compares the outcome. The collecting_directive flag picks
// between storing into the area and writing to the output, so it has to be set before the reader
// is called. Splices, the length limit and copying from kept lines have their own tests, since
// they need more than one line, a fatal exit or a different entry point.
struct QuoteCase {
    const char *name;
    int quote;
    std::string bytes;        // the current line from the byte after the opening quote
    bool text_source;         // read from a text source instead of the file's line
    std::string result;       // stored text (collecting) or written bytes (ordinary text)
    long consumed;            // bytes read_pos moved
    std::vector<std::string> messages;
};

// Without this, googletest would print a failing row as a dump of its raw bytes.
void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.name; }

// The number counts physical lines read, so a one-line case stays at line0; an error found after a
// splice has pulled in the next line says line1.
const std::string E = "Error in line0|";
const std::string W = "Warning in line0|";
// Follows errors found in a file's line; the same error in a text source comes without it.
const std::string SKIPPED = ", skipped the line";

class QuoteTest : public LexerTest {
protected:
    // Larger than any literal of the tables, so that only the limit tests, which pass a shorter
    // end, run out of room.
    char area[256];

    void start_case(const QuoteCase &c) {
        // The '@' filling shows later which bytes the reader touched: none when it writes through,
        // none past the limit when it stores.
        std::memset(area, '@', sizeof area);
        start_directive_line("");
        // A text source becomes the new top and receives a plain C string, so a row with an
        // embedded NUL has to use the file line, which is copied by length.
        if (c.text_source)
            R().source_push_text(c.bytes.c_str(), nullptr);
        else
            set_line_bytes(c.bytes);
    }
    // Counts from the start of the current block only. A splice moves the buffer on to a new
    // block, so the splice tests compare rest_of_line() instead.
    long consumed() const { return R().source_top->read_pos - R().source_top->buffer; }
};

// ---- stored while a directive is collected ----------------------------------------------

class CollectedQuotes : public QuoteTest, public ::testing::WithParamInterface<QuoteCase> {};

// The stored text includes both quotes and is followed by a NUL, to which the returned pointer
// points; the next piece of a directive can be appended there.
TEST_P(CollectedQuotes, StoreTheLiteral) {
    const QuoteCase &c = GetParam();
    start_case(c);
    char *end = R().read_quotation(c.quote, area, area + sizeof area, 1);
    EXPECT_EQ(std::string(area, static_cast<size_t>(end - area)), c.result);
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(consumed(), c.consumed);
    EXPECT_EQ(captured_messages, c.messages);
    EXPECT_EQ(written(), "") << "nothing is written while collecting";
}

// An unterminated literal consumes the newline without storing it ("abc\n" moves 4), but stops on
// an end marker ("ab\0\n" moves 2). Rows with a NUL give their length, as the string would
// otherwise end there. In HighBytesAreContent 0x82 must not pair with the backslash after it: the
// two backslashes are one escape and the quote closes at byte 4. The literal is split after \x1f
// because the b would otherwise be read as another hex digit.
const QuoteCase COLLECTED[] = {
    {"Closed", '"', "abc\" x\n", false, "\"abc\"", 4, {}},
    {"EscapedQuote", '"', "a\\\"b\" x\n", false, "\"a\\\"b\"", 5, {}},
    {"EscapedBackslashThenClose", '"', "a\\\\\"x\n", false, "\"a\\\\\"", 4, {}},
    {"CharConstant", '\'', "a'\n", false, "'a'", 2, {}},
    {"QuoteOfOtherKindInside", '\'', "\"'\n", false, "'\"'", 2, {}},
    {"EmptyCharConstant", '\'', "' x\n", false, "''", 1, {E + "Empty character constant " + SKIPPED}},
    {"UnterminatedAtLineEnd", '"', "abc\n", false, "\"abc", 4, {E + "Unterminated string literal \"abc" + SKIPPED}},
    {"UnterminatedChar", '\'', "ab\n", false, "'ab", 3, {E + "Unterminated character constant 'ab" + SKIPPED}},
    {"UnterminatedAtEndMarker", '"', std::string("ab\0\n", 4), false, "\"ab", 2,
     {E + "Unterminated string literal \"ab" + SKIPPED}},
    {"BackslashBeforeEndMarker", '"', std::string("ab\\\0\n", 5), false, "\"ab\\", 3,
     {E + "Unterminated string literal \"ab\\" + SKIPPED}},
    {"BackslashCrEscapesNextByte", '"', "a\\\r x\"\n", false, "\"a\\ x\"", 6, {}},
    {"HeaderNameKeepsSpacesOfFile", '<', "std io.h> x\n", false, "<std io.h>", 9, {}},
    {"HeaderNameBackslashIsPlain", '<', "a\\>b\n", false, "<a\\>", 3, {}},
    {"HeaderNameUnterminated", '<', "abc\n", false, "<abc", 4, {E + "Unterminated header name <abc" + SKIPPED}},
    {"ControlBytesWarn", '"', "a\x01\x1f" "b\x7f\"\n", false, "\"a\x01\x1f" "b\x7f\"", 6,
     {W + "Illegal control character(s) 0lx01 in quotation", W + "Illegal control character(s) 0lx7f in quotation"}},
    {"WhiteSpaceDoesNotWarn", '"', "a\tb\x0b\"\n", false, "\"a\tb\x0b\"", 5, {}},
    {"EscapedControlByteWarns", '"', "\\\x02\"\n", false, "\"\\\x02\"", 3,
     {W + "Illegal control character(s) 0lx02 in quotation"}},
    {"HighBytesAreContent", '"', "\x82\\\x5c\"\n", false, "\"\x82\\\x5c\"", 4, {}},
    {"HeaderNameInTextDropsSpaces", '<', "std io .h>", true, "<stdio.h>", 10, {}},
    {"UnterminatedInTextHasNoSuffix", '"', "abc", true, "\"abc", 3, {E + "Unterminated string literal \"abc"}},
    {"TextSourceNeverSplices", '"', "a\\\nb\"", true, "\"a\\", 3, {E + "Unterminated string literal \"a\\"}},
};

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lexer, CollectedQuotes, ::testing::ValuesIn(COLLECTED),
                         [](const ::testing::TestParamInfo<QuoteCase> &info) { return info.param.name; });

// The last argument set to 0 silences all three kinds of report: the unterminated literal, the
// empty character constant and the control byte warning.
TEST_F(QuoteTest, NoMessagesWithoutDiagnose) {
    for (const char *line : {"abc\n", "'\n"}) {
        start_directive_line("");
        set_line_bytes(line);
        R().read_quotation(line[0] == '\'' ? '\'' : '"', area, area + sizeof area, 0);
        R().source_pop();
    }
    start_directive_line("");
    set_line_bytes("\x01\"");
    R().read_quotation('"', area, area + sizeof area, 0);
    EXPECT_TRUE(captured_messages.empty());
}

TEST_F(QuoteTest, WarningsNeedWarnBasicErrorsNeedErrorsOn) {
    O().warning_classes = 0;
    O().errors_suppressed = 1;
    start_directive_line("");
    // This one byte would give both a warning, as a control character, and an error, as the line
    // ends without a closing quote; each is silenced by its own option although the call asks for
    // messages.
    set_line_bytes("\x01");
    R().read_quotation('"', area, area + sizeof area, 1);
    EXPECT_TRUE(captured_messages.empty());
}

// ---- written through in ordinary text ---------------------------------------------------

class WrittenQuotes : public QuoteTest, public ::testing::WithParamInterface<QuoteCase> {};

// The opening quote is missing from the expected bytes because the reader writes only what it
// reads itself. The messages still show it.
TEST_P(WrittenQuotes, WriteEachByteAsRead) {
    const QuoteCase &c = GetParam();
    R().collecting_directive = 0;
    start_case(c);
    char *end = R().read_quotation(c.quote, area, area + sizeof area, 1);
    EXPECT_EQ(end, area) << "nothing is stored";
    EXPECT_EQ(area[0], '@');
    EXPECT_EQ(written(), c.result);
    EXPECT_EQ(consumed(), c.consumed);
    EXPECT_EQ(captured_messages, c.messages);
}

// Bytes go out exactly as read, including those a stored literal drops: the carriage return after
// a backslash, and the line end of an unterminated literal. "abc\r\n" therefore moves and writes 5
// bytes, while its message quotes the text up to the \r.
const QuoteCase WRITTEN[] = {
    {"Closed", '"', "abc\" x\n", false, "abc\"", 4, {}},
    {"EscapedQuote", '"', "a\\\"\" x\n", false, "a\\\"\"", 4, {}},
    {"UnterminatedWritesLineEnd", '"', "abc\r\n", false, "abc\r\n", 5,
     {E + "Unterminated string literal \"abc\r" + SKIPPED}},
    {"EndMarkerStaysUnwritten", '"', std::string("ab\0\n", 4), false, "ab", 2,
     {E + "Unterminated string literal \"ab" + SKIPPED}},
    {"BackslashCrWritten", '"', "a\\\r x\"\n", false, "a\\\r x\"", 6, {}},
    {"EmptyCharConstant", '\'', "' x\n", false, "'", 1, {E + "Empty character constant " + SKIPPED}},
    {"ControlByte", '\'', "\x03'", false, "\x03'", 2, {W + "Illegal control character(s) 0lx03 in quotation"}},
};

INSTANTIATE_TEST_SUITE_P(Lexer, WrittenQuotes, ::testing::ValuesIn(WRITTEN),
                         [](const ::testing::TestParamInfo<QuoteCase> &info) { return info.param.name; });

TEST_F(QuoteTest, NothingWrittenWhileWritingIsOff) {
    R().collecting_directive = 0;
    // Turns off one condition at a time, first group_active and then output_on, to show that
    // either alone stops the writing. The line is still read to its end, 3 bytes, and its error
    // still reported.
    for (int off : {0, 1}) {
        R().group_active = off == 0 ? 0 : 1;
        R().output_on = off == 0 ? 1 : 0;
        captured_messages.clear();
        start_directive_line("");
        set_line_bytes("ab\n");
        R().read_quotation('"', area, area + sizeof area, 1);
        EXPECT_EQ(written(), "");
        EXPECT_EQ(consumed(), 3);
        EXPECT_EQ(captured_messages, std::vector<std::string>{E + "Unterminated string literal \"ab" + SKIPPED});
        R().source_pop();
    }
}

// ---- the quotation limit ----------------------------------------------------------------

TEST_F(QuoteTest, StoredLiteralStopsBeforeLimit) {
    // "abcd" with its quotes and NUL takes 7 bytes.
    for (int room : {7, 6}) {
        captured_messages.clear();
        std::memset(area, '@', sizeof area);
        start_directive_line("");
        set_line_bytes("abcd\"");
        char *end = nullptr;
        // A fatal error leaves the reader before it returns, so end is assigned, and checked, only
        // in the run with room for 7.
        int fatal = ends_in_fatal([&] { end = R().read_quotation('"', area, area + room, 1); });
        // Holds for both runs: even when the literal is too long, nothing may be written at or
        // past the limit.
        for (size_t i = static_cast<size_t>(room); i < sizeof area; ++i) ASSERT_EQ(area[i], '@') << i;
        if (room == 7) {
            EXPECT_EQ(fatal, 0);
            EXPECT_EQ(std::string(area), "\"abcd\"");
            EXPECT_EQ(end, area + 6);
        } else {
            EXPECT_EQ(fatal, 1);
            EXPECT_EQ(captured_messages, std::vector<std::string>{E + "Too long quotation"});
        }
        R().source_pop();
    }
}

// Nothing is stored here, yet the length is counted as if it were: two quotes, four letters and a
// NUL make 7, one more than the 6 allowed.
TEST_F(QuoteTest, WrittenLiteralCountsAgainstTheSameLimit) {
    R().collecting_directive = 0;
    std::memset(area, '@', sizeof area);
    start_directive_line("");
    set_line_bytes("abcd\"");
    EXPECT_EQ(ends_in_fatal([&] { R().read_quotation('"', area, area + 6, 1); }), 1);
    EXPECT_EQ(captured_messages, std::vector<std::string>{E + "Too long quotation"});
    EXPECT_EQ(area[0], '@');
}

TEST_F(QuoteTest, WrittenLiteralWithoutAreaHasDirectiveRoom) {
    R().collecting_directive = 0;
    start_directive_line("");
    // With no area given the limit is DIRECTIVE_TEXT_MAX. That many less 3 letters, plus two
    // quotes and the NUL, fill it exactly; one letter more is fatal.
    set_line_bytes(std::string(DIRECTIVE_TEXT_MAX - 3, 'x') + "\"");
    EXPECT_EQ(ends_in_fatal([&] { R().read_quotation('"', nullptr, nullptr, 1); }), 0);
    start_directive_line("");
    set_line_bytes(std::string(DIRECTIVE_TEXT_MAX - 2, 'x') + "\"");
    EXPECT_EQ(ends_in_fatal([&] { R().read_quotation('"', nullptr, nullptr, 1); }), 1);
}

// ---- line splices -----------------------------------------------------------------------

TEST_F(QuoteTest, SpliceInWrittenLiteralWritesBothLines) {
    R().collecting_directive = 0;
    start_file_lines("ab\\\n", "cd\" x\n");
    char *end = R().read_quotation('"', area, area + sizeof area, 1);
    EXPECT_EQ(end, area);
    // Ordinary text keeps the backslash and newline of the splice, so the output has as many lines
    // as the input.
    EXPECT_EQ(written(), "ab\\\ncd\"");
    EXPECT_EQ(rest_of_line(), " x\n");
    EXPECT_TRUE(captured_messages.empty());
}

// Stored text loses the backslash and newline, but the physical lines stay available: the first
// remains whole in its block, and the next is read into a following block that becomes the current
// buffer.
TEST_F(QuoteTest, SpliceInCollectedLiteralKeepsLinesInBlocks) {
    start_file_lines("ab\\\n", "cd\" x\n");
    char *end = R().read_quotation('"', area, area + sizeof area, 1);
    EXPECT_EQ(std::string(area, static_cast<size_t>(end - area)), "\"abcd\"");
    EXPECT_EQ(rest_of_line(), " x\n");
    ASSERT_NE(R().source_top->blocks->next, nullptr);
    EXPECT_EQ(R().source_top->buffer, R().source_top->blocks->next->text);
    EXPECT_STREQ(R().source_top->blocks->text, "ab\\\n");
    EXPECT_STREQ(R().source_top->buffer, "cd\" x\n");
    EXPECT_TRUE(captured_messages.empty());
}

TEST_F(QuoteTest, SpliceWithCrLf) {
    start_file_lines("ab\\\r\n", "cd\"\r\n");
    char *end = R().read_quotation('"', area, area + sizeof area, 1);
    EXPECT_EQ(std::string(area, static_cast<size_t>(end - area)), "\"abcd\"");
    EXPECT_EQ(rest_of_line(), "\r\n");
}

TEST_F(QuoteTest, ClosingQuoteRightAfterSplice) {
    start_file_lines("ab\\\n", "\" x\n");
    char *end = R().read_quotation('"', area, area + sizeof area, 1);
    EXPECT_EQ(std::string(area, static_cast<size_t>(end - area)), "\"ab\"");
    EXPECT_EQ(rest_of_line(), " x\n");
    EXPECT_TRUE(captured_messages.empty());
}

// The splice does not count as content, so quotes separated only by it are still an empty
// constant. The error names line1 because the second line has been read by then.
TEST_F(QuoteTest, SpliceOnlyCharConstantIsEmpty) {
    start_file_lines("\\\n", "'x\n");
    char *end = R().read_quotation('\'', area, area + sizeof area, 1);
    EXPECT_EQ(std::string(area, static_cast<size_t>(end - area)), "''");
    EXPECT_EQ(captured_messages, std::vector<std::string>{"Error in line1|Empty character constant " + SKIPPED});
}

// There is no next line to join, so the literal ends unterminated. The splice's backslash is not
// stored, unlike one that stands before an end marker.
TEST_F(QuoteTest, SpliceAtEndOfInputIsUnterminated) {
    R().output_on = 0;
    start_file_lines("ab\\\n", "");
    char *end = R().read_quotation('"', area, area + sizeof area, 1);
    EXPECT_EQ(std::string(area, static_cast<size_t>(end - area)), "\"ab");
    EXPECT_EQ(captured_messages, std::vector<std::string>{E + "Unterminated string literal \"ab" + SKIPPED});
}

// ---- copied from kept lines -------------------------------------------------------------

struct KeptCase {
    const char *name;
    int quote;
    std::string line;      // the kept line from the byte after the opening quote
    std::string written;
    long stop;             // offset of the returned position; -1 for none
    bool spliced;
    std::vector<std::string> messages;
};

void PrintTo(const KeptCase &c, std::ostream *os) { *os << c.name; }

class KeptQuotes : public LexerTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptQuotes, CopyTheLiteral) {
    const KeptCase &c = GetParam();
    start_directive_line("kept");
    // The zero filling puts a NUL after the copied bytes, so a row's line has to stay shorter than
    // 64 bytes. Copying by length keeps the NULs inside a row.
    char line[64] = {};
    std::memcpy(line, c.line.data(), c.line.size());
    const char *stop = R().copy_kept_quotation(c.quote, line, 1);
    EXPECT_EQ(written(), c.written);
    EXPECT_EQ(stop ? stop - line : -1, c.stop);
    EXPECT_EQ(R().kept_quotation_spliced, c.spliced ? 1 : 0);
    EXPECT_EQ(captured_messages, c.messages);
}

// The stop tells the endings apart. After a line end it is past the newline (4 for "abc\n"); at a
// NUL followed by a newline it is null; at a NUL with other text behind it, it is the NUL's own
// offset (1 for "a\0b"). A backslash before the line end also stops after the newline, but sets
// the spliced flag instead of reporting. Messages quote the copied bytes alone, without the
// opening quote.
const KeptCase KEPT[] = {
    {"Closed", '"', "abc\" rest\n", "abc\"", 4, false, {}},
    {"EscapedQuote", '"', "a\\\"b\"x\n", "a\\\"b\"", 5, false, {}},
    {"CharConstant", '\'', "a' x\n", "a'", 2, false, {}},
    {"EmptyCharConstant", '\'', "' x\n", "'", 1, false, {E + "Empty character constant " + SKIPPED}},
    {"UnterminatedAtLineEnd", '"', "abc\n", "abc\n", 4, false,
     {E + "Unterminated string literal abc\n" + SKIPPED}},
    {"UnterminatedAtEndMarker", '"', std::string("abc\0\n", 5), "abc", -1, false,
     {E + "Unterminated string literal abc" + SKIPPED}},
    {"BackslashBeforeEndMarker", '"', std::string("ab\\\0\n", 5), "ab\\", -1, false,
     {E + "Unterminated string literal ab\\" + SKIPPED}},
    {"NulInsideLine", '"', std::string("a\0b\"\n", 5), "a", 1, false, {E + "Unterminated string literal a" + SKIPPED}},
    {"SpliceStopsWithoutReport", '"', "ab\\\n", "ab\\\n", 4, true, {}},
    {"SpliceWithCrLf", '"', "ab\\\r\n", "ab\\\r\n", 5, true, {}},
    {"BackslashCrEscapesNextByte", '"', "a\\\r\"\"x", "a\\\r\"\"", 5, false, {}},
    {"HeaderName", '<', "stdio.h> x", "stdio.h>", 8, false, {}},
    {"HeaderNameBackslashIsPlain", '<', "a\\>b", "a\\>", 3, false, {}},
    {"ControlBytesWarn", '"', "\x01\\\x02\"", "\x01\\\x02\"", 4, false,
     {W + "Illegal control character(s) 0lx01 in quotation", W + "Illegal control character(s) 0lx02 in quotation"}},
};

INSTANTIATE_TEST_SUITE_P(Lexer, KeptQuotes, ::testing::ValuesIn(KEPT),
                         [](const ::testing::TestParamInfo<KeptCase> &info) { return info.param.name; });

// The reader never fetches the next kept line itself. While kept_quotation_spliced is 1 the caller
// has to call again with the same quote and the following line; the call that meets the closing
// quote resets the flag.
TEST_F(LexerTest, KeptLiteralGoesOnInNextKeptLine) {
    start_directive_line("kept");
    const char first[] = "ab\\\n";
    const char second[] = "cd\" x\n";
    EXPECT_EQ(R().copy_kept_quotation('"', first, 1), first + 4);
    EXPECT_EQ(R().kept_quotation_spliced, 1);
    EXPECT_EQ(R().copy_kept_quotation('"', second, 1), second + 3);
    EXPECT_EQ(R().kept_quotation_spliced, 0);
    EXPECT_EQ(written(), "ab\\\ncd\"");
    EXPECT_TRUE(captured_messages.empty());
}

// Turning messages off changes nothing in the copying: both the unterminated text with its newline
// and the lone closing quote are written.
TEST_F(LexerTest, KeptLiteralWithoutDiagnoseIsQuiet) {
    start_directive_line("kept");
    const char line[] = "abc\n";
    R().copy_kept_quotation('\'', line, 0);
    R().copy_kept_quotation('\'', "'", 0);
    EXPECT_EQ(written(), "abc\n'");
    EXPECT_TRUE(captured_messages.empty());
}

}  // namespace

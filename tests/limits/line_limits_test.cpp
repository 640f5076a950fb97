// The two line limits of the text pass: a physical line holds at most 65,535 bytes with
// its line end (65,534 bytes of text when the last line has none), and a directive's
// normalized text at most 65,534 bytes however many physical lines it is spliced from.
// One byte more is the fatal "Too long line" (or "Too long quotation" when a literal is
// what passes the limit), and the host gets only the text handed over before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/limits/limits_fixture.h"
#include "lex/physical_lines.h"
#include "pass/text_pass.h"

namespace limits_test {
namespace {

// ---- physical lines -----------------------------------------------------------------------

/// Where the long line stands.
enum LineContext {
    IN_TEXT,       // ordinary text between two short lines
    AS_DIRECTIVE,  // a kept #define (the edited file's #define is copied, never parsed)
    DROPPED,       // inside a group ruled out by -UNO
};

struct PhysicalLineCase {
    const char *name;
    const char *line_end;  // "\n", "\r\n", or "" for a last line without line end
    int length;            // the line's bytes, its line end included
    LineContext context;
    bool fits;
};

void PrintTo(const PhysicalLineCase &c, std::ostream *os) { *os << c.name; }

/// The long line itself: `length` bytes with its line end.
std::string long_line(const PhysicalLineCase &c) {
    const std::string end = c.line_end;
    const size_t text = static_cast<size_t>(c.length) - end.size();
    std::string head = c.context == AS_DIRECTIVE ? "#define L " : "";
    return head + std::string(text - head.size(), c.context == AS_DIRECTIVE ? 'd' : 'a') + end;
}

class PhysicalLineLimit : public ::testing::TestWithParam<PhysicalLineCase> {};

TEST_P(PhysicalLineLimit, EndsAsTheLineLimitSays) {
    const PhysicalLineCase &c = GetParam();
    const bool last = std::string(c.line_end).empty();
    const std::string line = long_line(c);
    std::string input = "x\n";
    std::string config;
    std::string output;
    long line_number = 2;
    if (c.context == DROPPED) {
        config = "-UNO";
        input += "#ifdef NO\n" + line + (last ? "" : "y\n#endif\nz\n");
        output = last ? "x\n" : "x\nz\n";
        line_number = 3;
    } else {
        input += line + (last ? "" : "y\n");
        output = input;
    }
    // The block holding "x\n" is handed over before the long line's further blocks are
    // read; nothing of the long line reaches the host when it is too long.
    expect_outcome(input, config, c.fits ? accepted(output) : fatal("x\n", line_number, "Too long line"));
}

// MAX_PHYSICAL_LINE (65,535) bytes are read per line; when they end without a LF the line
// is too long, so a last line without line end holds at most 65,534 bytes.
INSTANTIATE_TEST_SUITE_P(
    Lengths, PhysicalLineLimit,
    ::testing::Values(
        PhysicalLineCase{"Lf65534", "\n", MAX_PHYSICAL_LINE - 1, IN_TEXT, true},
        PhysicalLineCase{"Lf65535", "\n", MAX_PHYSICAL_LINE, IN_TEXT, true},
        PhysicalLineCase{"Lf65536", "\n", MAX_PHYSICAL_LINE + 1, IN_TEXT, false},
        PhysicalLineCase{"CrLf65534", "\r\n", MAX_PHYSICAL_LINE - 1, IN_TEXT, true},
        PhysicalLineCase{"CrLf65535", "\r\n", MAX_PHYSICAL_LINE, IN_TEXT, true},
        PhysicalLineCase{"CrLf65536", "\r\n", MAX_PHYSICAL_LINE + 1, IN_TEXT, false},
        PhysicalLineCase{"NoEnd65534", "", MAX_PHYSICAL_LINE - 1, IN_TEXT, true},
        PhysicalLineCase{"NoEnd65535", "", MAX_PHYSICAL_LINE, IN_TEXT, false},
        PhysicalLineCase{"NoEnd65536", "", MAX_PHYSICAL_LINE + 1, IN_TEXT, false},
        PhysicalLineCase{"DirectiveLf65535", "\n", MAX_PHYSICAL_LINE, AS_DIRECTIVE, true},
        PhysicalLineCase{"DirectiveLf65536", "\n", MAX_PHYSICAL_LINE + 1, AS_DIRECTIVE, false},
        PhysicalLineCase{"DirectiveCrLf65535", "\r\n", MAX_PHYSICAL_LINE, AS_DIRECTIVE, true},
        PhysicalLineCase{"DirectiveCrLf65536", "\r\n", MAX_PHYSICAL_LINE + 1, AS_DIRECTIVE, false},
        PhysicalLineCase{"DirectiveNoEnd65534", "", MAX_PHYSICAL_LINE - 1, AS_DIRECTIVE, true},
        PhysicalLineCase{"DirectiveNoEnd65535", "", MAX_PHYSICAL_LINE, AS_DIRECTIVE, false},
        PhysicalLineCase{"DroppedLf65535", "\n", MAX_PHYSICAL_LINE, DROPPED, true},
        PhysicalLineCase{"DroppedLf65536", "\n", MAX_PHYSICAL_LINE + 1, DROPPED, false},
        PhysicalLineCase{"DroppedCrLf65535", "\r\n", MAX_PHYSICAL_LINE, DROPPED, true},
        PhysicalLineCase{"DroppedCrLf65536", "\r\n", MAX_PHYSICAL_LINE + 1, DROPPED, false},
        PhysicalLineCase{"DroppedNoEnd65534", "", MAX_PHYSICAL_LINE - 1, DROPPED, true},
        PhysicalLineCase{"DroppedNoEnd65535", "", MAX_PHYSICAL_LINE, DROPPED, false}),
    [](const ::testing::TestParamInfo<PhysicalLineCase> &info) { return std::string(info.param.name); });

// ---- the directive buffer -----------------------------------------------------------------

/// Splits a directive's text into physical lines of at most `piece` bytes joined by
/// backslash-newline; the splices add nothing to the text the dispatcher sees.
std::string spliced(const std::string &text, const std::string &line_end, size_t piece = 30000) {
    std::string out = "#";
    for (size_t at = 0; at < text.size(); at += piece) {
        out += text.substr(at, piece);
        out += at + piece < text.size() ? "\\" + line_end : line_end;
    }
    return out;
}

/// "X||0+0+...": an undecided #if condition whose text is exactly `length` bytes.
std::string if_text(int length) {
    std::string text = "if X||0";
    if ((length - static_cast<int>(text.size())) % 2) text += "0";
    return text + repeat("+0", (length - static_cast<int>(text.size())) / 2);
}

/// "define X 1+1+..." (or "11+1+...") of exactly `length` bytes; *value is its sum.
std::string define_text(int length, int *value) {
    std::string text = "define X 1";
    *value = 1;
    if ((length - static_cast<int>(text.size())) % 2) {
        text += "1";
        *value = 11;
    }
    int pairs = (length - static_cast<int>(text.size())) / 2;
    *value += pairs;
    return text + repeat("+1", pairs);
}

/// `error "qqq..."` of exactly `length` bytes; the literal itself crosses the splices.
std::string error_text(int length) {
    return "error \"" + std::string(static_cast<size_t>(length) - 8, 'q') + "\"";
}

struct DirectiveCase {
    const char *name;
    int length;            // bytes of normalized text after the '#'
    const char *line_end;  // of every physical line of the directive
    bool fits;
};

void PrintTo(const DirectiveCase &c, std::ostream *os) { *os << c.name; }

class DirectiveLimit : public ::testing::TestWithParam<DirectiveCase> {};

// The line of the fatal error: the directive starts on line 2 and its 65,535th byte
// stands on its third physical line.
constexpr long FATAL_LINE = 4;

TEST_P(DirectiveLimit, AKeptIfLine) {
    const DirectiveCase &c = GetParam();
    const std::string input = "x\n" + spliced(if_text(c.length), c.line_end) + "yes\n#endif\n";
    expect_outcome(input, "", c.fits ? accepted(input) : fatal("x\n", FATAL_LINE, "Too long line"));
}

TEST_P(DirectiveLimit, ALiteralInAKeptDirective) {
    const DirectiveCase &c = GetParam();
    const std::string input = "x\n" + spliced(error_text(c.length), c.line_end) + "z\n";
    // Past 65,534 bytes it is the literal that reaches beyond the buffer; with CR LF the
    // literal fits and the blank of the last line's CR is one too many.
    const char *message = c.length > DIRECTIVE_TEXT_MAX ? "Too long quotation" : "Too long line";
    expect_outcome(input, "", c.fits ? accepted(input) : fatal("x\n", FATAL_LINE, message));
}

TEST_P(DirectiveLimit, ADefinitionInALoadFile) {
    const DirectiveCase &c = GetParam();
    int value = 0;
    const std::string definition = spliced(define_text(c.length, &value), c.line_end);
    const std::string input = "#if X == " + std::to_string(value) + "\nyes\n#endif\n";
    const std::string config = load_file(definition);
    if (c.fits) {
        expect_outcome(input, config, accepted("yes\n"));
    } else {
        // The load file ends at its fatal error, on the host's thread: the message is
        // shown, X was never defined, and the edited file is filtered as usual.
        expect_outcome(input, config, accepted(input, {"Error in line3|Too long line"}));
    }
}

// With CR LF line ends the CR of the directive's last line first appends a blank, which
// counts until the directive is completed, so CR LF leaves one byte less.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DirectiveLimit,
    ::testing::Values(DirectiveCase{"Lf65534", DIRECTIVE_TEXT_MAX, "\n", true},
                      DirectiveCase{"Lf65535", DIRECTIVE_TEXT_MAX + 1, "\n", false},
                      DirectiveCase{"CrLf65533", DIRECTIVE_TEXT_MAX - 1, "\r\n", true},
                      DirectiveCase{"CrLf65534", DIRECTIVE_TEXT_MAX, "\r\n", false}),
    [](const ::testing::TestParamInfo<DirectiveCase> &info) { return std::string(info.param.name); });

/// The directive with a blank before its last line end.
std::string with_trailing_blank(const std::string &text) {
    std::string lines = spliced(text, "\n");
    lines.insert(lines.size() - 1, " ");
    return lines;
}

TEST(DirectiveText, ATrailingBlankCountsUntilItIsDropped) {
    // 65,534 bytes of text and a blank before the line end: the blank makes 65,535.
    const std::string input = "x\n" + with_trailing_blank(if_text(DIRECTIVE_TEXT_MAX)) + "yes\n#endif\n";
    expect_outcome(input, "", fatal("x\n", FATAL_LINE, "Too long line"));
    const std::string shorter = "x\n" + with_trailing_blank(if_text(DIRECTIVE_TEXT_MAX - 1)) + "yes\n#endif\n";
    expect_outcome(shorter, "", accepted(shorter));
}

TEST(DirectiveText, ADecidedDirectiveAtTheLimitIsDropped) {
    // The same 65,534 bytes decide the condition once X is known: the directive and the
    // group it rules out vanish.
    const std::string text = if_text(DIRECTIVE_TEXT_MAX);
    expect_outcome("x\n" + spliced(text, "\n") + "yes\n#else\nno\n#endif\n", "-DX=0", accepted("x\nno\n"));
}

}  // namespace
}  // namespace limits_test

// The dispatcher one directive line at a time: names and codes, opening conditions,
// the section rules by state, the messages, and the limit of open sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "directives/dispatcher.h"
#include "macros/macro_definition.h"
#include "macros/macro_expansion.h"
#include "macros/name_tables.h"
#include "base/diagnostics.h"
#include "api/configuration.h"
#include "lex/sources.h"
#include "tests/support/test_support.h"

namespace {

// Preset into `code` before a dispatch, so a test can tell a code that was written from one left
// alone. It has to differ from the codes the tests expect to see written.
constexpr DirectiveCode NO_CODE = -7;

/// T is defined, F declared undefined, B in both tables (counts as defined); U is unknown.
class Dispatcher : public ::testing::Test {
protected:
    // Tests that loop over a table call this again by hand for each case, so a case does not
    // inherit sections, messages or names from the one before. B is installed first and then
    // marked undefined, which leaves it in both tables.
    void SetUp() override {
        start_clean_run();
        O().errors_suppressed = 0;
        R().install_macro("T", OBJECT_LIKE, "", "1");
        R().mark_undefined("F");
        R().install_macro("B", OBJECT_LIKE, "", "1");
        R().mark_undefined("B");
    }

    /// Dispatches one directive line (the text after its "#") read from the same source.
    DirectiveVerdict line(const std::string &text) {
        // Only the first line opens a source. Later lines overwrite the buffer of that source,
        // because a new source records the current depth as its level, and the sections opened so
        // far could then no longer be closed.
        if (!R().source_top) {
            start_directive_line(text);
        } else {
            std::memcpy(R().source_top->buffer, text.c_str(), text.size());
            // Two bytes are copied: the newline that ends the directive line and the terminating
            // null. The text plus these two bytes must fit into the source's buffer.
            std::memcpy(R().source_top->buffer + text.size(), "\n", 2);
            // Without rewinding, the dispatcher would go on reading from where the previous line
            // stopped.
            R().source_top->read_pos = R().source_top->buffer;
        }
        code = NO_CODE;
        return R().dispatch_directive(&code);
    }

    /// Dispatches `text` up to `count` times; returns how many returned before a fatal error.
    int open_until_fatal(const char *text, int count) {
        int accepted = 0;
        // The counter lives outside the lambda, so its value survives the fatal exit. It is raised
        // after the dispatch returns, so the line that ends fatally is not counted: with the stack
        // already full, a count of 1 gives 0.
        ends_in_fatal([&] {
            for (int i = 0; i < count; ++i) {
                line(text);
                ++accepted;
            }
        });
        return accepted;
    }

    /// Dispatches each line and expects no message.
    void lines(const std::vector<std::string> &texts) {
        for (const std::string &t : texts) line(t);
        // The check covers all messages captured so far, so a test that has already provoked one
        // cannot use this helper. A failing ASSERT leaves this function but not the calling test.
        // The index is evaluated on failure alone, when there is a first message.
        ASSERT_TRUE(captured_messages.empty()) << captured_messages[0];
    }

    // cond_top points one past the innermost frame, so at least one section must be open here;
    // tests check depth() first where that is in doubt.
    SectionState top_state() const { return section_state(R().cond_top[-1]); }
    long depth() const { return R().cond_top - R().cond_stack; }

    DirectiveCode code = NO_CODE;
};

// The conditional names are checked through directive_code() alone, since dispatching them would
// open sections or report missing ones. The passive ones are dispatched too, with a tail that is
// no valid definition, so a dispatcher that parsed it would show up in the messages or in the
// unread rest.
TEST_F(Dispatcher, EveryNameHasItsCode) {
    struct Case { const char *name; DirectiveCode code; };
    const Case cases[] = {
        {"if", DIR_IF}, {"ifndef", DIR_IFNDEF}, {"ifdef", DIR_IFDEF}, {"line", DIR_LINE},
        {"elif", DIR_ELIF}, {"warning", DIR_WARNING}, {"else", DIR_ELSE},
        {"include", DIR_INCLUDE}, {"define", DIR_DEFINE}, {"endif", DIR_ENDIF},
        {"error", DIR_ERROR}, {"pragma", DIR_PRAGMA}, {"undef", DIR_UNDEF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(directive_code(c.name), c.code) << c.name;
        // Passive directives show their code and are kept without a message.
        if (c.code == DIR_LINE || c.code == DIR_WARNING || c.code == DIR_INCLUDE ||
            c.code == DIR_ERROR || c.code == DIR_PRAGMA || c.code == DIR_DEFINE || c.code == DIR_UNDEF) {
            EXPECT_EQ(line(std::string(c.name) + " <a-b.h> junk"), KEEP) << c.name;
            EXPECT_EQ(code, c.code) << c.name;
            EXPECT_EQ(rest_of_line(), " <a-b.h> junk\n") << c.name;  // never read further
        }
    }
    EXPECT_TRUE(captured_messages.empty());
    EXPECT_EQ(depth(), 0);
}

// The code is left unwritten when no identifier follows the "#", and is written for any
// identifier, known or not. The row "ifx" yields DIR_IF and is still reported as unknown with no
// section opened, so a code alone does not prove that the name matched.
TEST_F(Dispatcher, NamesThatAreNoDirective) {
    struct Case { const char *text; const char *message; DirectiveCode code; };
    const Case cases[] = {
        {"", nullptr, NO_CODE},
        {"   ", nullptr, NO_CODE},
        {"123 \"file.c\"", "Error in line0|Illegal #directive \"123\"", NO_CODE},
        {"\"str\"", "Error in line0|Illegal #directive \"\"str\"\"", NO_CODE},
        {"ifx Y", "Error in line0|Unknown #directive \"ifx\"", DIR_IF},
        {"foo", "Error in line0|Unknown #directive \"foo\"", directive_code("foo")},
        {"IF T", "Error in line0|Unknown #directive \"IF\"", directive_code("IF")},
    };
    for (const Case &c : cases) {
        // The same line is tried in an active and in a dropped group: verdict, code, group and
        // depth must agree, and the message alone may differ.
        for (int active : {1, 0}) {
            start_clean_run();
            O().errors_suppressed = 0;
            R().group_active = active;
            EXPECT_EQ(line(c.text), KEEP) << c.text;
            EXPECT_EQ(code, c.code) << c.text;
            // In a dropped group malformed and unknown directives pass without a message.
            if (c.message && active) {
                ASSERT_EQ(captured_messages.size(), 1u) << c.text;
                EXPECT_EQ(captured_messages[0], c.message);
            } else {
                EXPECT_TRUE(captured_messages.empty()) << c.text;
            }
            EXPECT_EQ(R().group_active, active);
            EXPECT_EQ(depth(), 0);
        }
    }
}

// A decided condition removes its line: "ifdef T" starts a taken group, while "ifdef F" turns the
// group off and leaves the section open for a later branch. An undecided one is kept. A malformed
// line opens a kept section as well, so that its #endif still finds a partner.
TEST_F(Dispatcher, OpeningConditions) {
    struct Case {
        const char *text;
        DirectiveVerdict verdict;
        int group;
        SectionState state;
        const char *message;
    };
    const Case cases[] = {
        {"ifdef T", REMOVE_TAKEN, 1, SECTION_DECIDED_TAKEN, nullptr},
        {"ifdef F", REMOVE, 0, SECTION_DECIDED_OPEN, nullptr},
        {"ifdef U", KEEP, 1, SECTION_KEPT_OPEN, nullptr},
        {"ifdef B", REMOVE_TAKEN, 1, SECTION_DECIDED_TAKEN, nullptr},
        {"ifndef T", REMOVE, 0, SECTION_DECIDED_OPEN, nullptr},
        {"ifndef F", REMOVE_TAKEN, 1, SECTION_DECIDED_TAKEN, nullptr},
        {"ifndef U", KEEP, 1, SECTION_KEPT_OPEN, nullptr},
        {"ifndef B", REMOVE, 0, SECTION_DECIDED_OPEN, nullptr},
        {"ifdef", KEEP, 1, SECTION_KEPT_OPEN, "Error in line0|No argument"},
        {"if", KEEP, 1, SECTION_KEPT_OPEN, "Error in line0|No argument"},
        {"ifdef 3", KEEP, 1, SECTION_KEPT_OPEN, "Error in line0|Not an identifier \"3\""},
        {"ifndef \"T\"", KEEP, 1, SECTION_KEPT_OPEN, "Error in line0|Not an identifier \"\"T\"\""},
        // Excess tokens are reported; the decision stands.
        {"ifdef T junk", REMOVE_TAKEN, 1, SECTION_DECIDED_TAKEN, "Error in line0|Excessive token sequence \"junk\n\""},
        {"ifndef F (x)", REMOVE_TAKEN, 1, SECTION_DECIDED_TAKEN, "Error in line0|Excessive token sequence \"(x)\n\""},
    };
    for (const Case &c : cases) {
        SetUp();
        R().current_line = 0;
        EXPECT_EQ(line(c.text), c.verdict) << c.text;
        EXPECT_EQ(R().group_active, c.group) << c.text;
        ASSERT_EQ(depth(), 1) << c.text;
        EXPECT_EQ(top_state(), c.state) << c.text;
        EXPECT_EQ(R().cond_top[-1].flags & FRAME_ELSE_SEEN, 0);
        if (c.message) {
            ASSERT_EQ(captured_messages.size(), 1u) << c.text;
            EXPECT_EQ(captured_messages[0], c.message);
        } else {
            EXPECT_TRUE(captured_messages.empty()) << c.text << ": " << captured_messages[0];
        }
    }
}

// Both numbers are copied from current_line when the directive is dispatched. else_line is the one
// quoted later by the "Already seen #else" message.
TEST_F(Dispatcher, OpeningLineRecordsItsLine) {
    R().current_line = 12;
    line("ifdef U");
    EXPECT_EQ(R().cond_top[-1].if_line, 12);
    R().current_line = 14;
    line("else");
    EXPECT_EQ(R().cond_top[-1].else_line, 14);
}

// How to bring the top section into each state from an empty stack, with no message.
struct StateSetup {
    SectionState state;
    std::vector<std::string> lines;
};

// A section is dead when it opens inside a dropped group, hence the outer "ifdef F", which leaves
// two frames instead of one. The last state needs an undecided opening followed by a true #elif,
// which becomes the #else of the kept section.
const StateSetup STATE_SETUPS[] = {
    {SECTION_DEAD, {"ifdef F", "ifdef U"}},
    {SECTION_DECIDED_OPEN, {"ifdef F"}},
    {SECTION_DECIDED_TAKEN, {"ifdef T"}},
    {SECTION_KEPT_OPEN, {"ifdef U"}},
    {SECTION_KEPT_ELSE, {"ifdef U", "elif defined T"}},
};

struct SectionCase {
    SectionState from;
    const char *directive;
    DirectiveVerdict verdict;
    int popped;            // 1: the frame is gone
    SectionState to;       // when not popped
    int group;
};

// The section rules by state and directive: verdict, new state, group_active. #elif
// conditions are "defined T" (true), "defined F" (false) and "defined U" (undecided).
TEST_F(Dispatcher, SectionRulesByStateAndDirective) {
    // What happened to the opening line drives the verdicts. After "ifdef F" was removed, an
    // undecided #elif must become the new #if (KEEP_AS_IF). After "ifdef U" was kept, a true #elif
    // ends the choice and becomes #else. #endif goes the way of the opening line and restores the
    // enclosing group: 0 for the dead section, whose outer "ifdef F" is still dropped, and 1 for
    // the others.
    const SectionCase cases[] = {
        {SECTION_DEAD, "elif defined U", KEEP, 0, SECTION_DEAD, 0},
        {SECTION_DEAD, "elif defined T", KEEP, 0, SECTION_DEAD, 0},
        {SECTION_DEAD, "elif defined F", KEEP, 0, SECTION_DEAD, 0},
        {SECTION_DEAD, "else", REMOVE, 0, SECTION_DEAD, 0},
        {SECTION_DEAD, "endif", KEEP, 1, SECTION_DEAD, 0},
        {SECTION_DECIDED_OPEN, "elif defined U", KEEP_AS_IF, 0, SECTION_KEPT_OPEN, 1},
        {SECTION_DECIDED_OPEN, "elif defined T", REMOVE_TAKEN, 0, SECTION_DECIDED_TAKEN, 1},
        {SECTION_DECIDED_OPEN, "elif defined F", REMOVE, 0, SECTION_DECIDED_OPEN, 0},
        {SECTION_DECIDED_OPEN, "else", REMOVE_TAKEN, 0, SECTION_DECIDED_OPEN, 1},
        {SECTION_DECIDED_OPEN, "endif", REMOVE, 1, SECTION_DEAD, 1},
        {SECTION_DECIDED_TAKEN, "elif defined U", KEEP, 0, SECTION_DECIDED_TAKEN, 0},
        {SECTION_DECIDED_TAKEN, "elif defined T", KEEP, 0, SECTION_DECIDED_TAKEN, 0},
        {SECTION_DECIDED_TAKEN, "elif defined F", KEEP, 0, SECTION_DECIDED_TAKEN, 0},
        {SECTION_DECIDED_TAKEN, "else", REMOVE, 0, SECTION_DECIDED_TAKEN, 0},
        {SECTION_DECIDED_TAKEN, "endif", REMOVE, 1, SECTION_DEAD, 1},
        {SECTION_KEPT_OPEN, "elif defined U", KEEP, 0, SECTION_KEPT_OPEN, 1},
        {SECTION_KEPT_OPEN, "elif defined T", REPLACE_WITH_ELSE, 0, SECTION_KEPT_ELSE, 1},
        {SECTION_KEPT_OPEN, "elif defined F", REMOVE, 0, SECTION_KEPT_OPEN, 0},
        {SECTION_KEPT_OPEN, "else", KEEP, 0, SECTION_KEPT_OPEN, 1},
        {SECTION_KEPT_OPEN, "endif", KEEP, 1, SECTION_DEAD, 1},
        {SECTION_KEPT_ELSE, "elif defined U", KEEP, 0, SECTION_KEPT_ELSE, 0},
        {SECTION_KEPT_ELSE, "elif defined T", KEEP, 0, SECTION_KEPT_ELSE, 0},
        {SECTION_KEPT_ELSE, "elif defined F", KEEP, 0, SECTION_KEPT_ELSE, 0},
        {SECTION_KEPT_ELSE, "else", REMOVE, 0, SECTION_KEPT_ELSE, 0},
        {SECTION_KEPT_ELSE, "endif", KEEP, 1, SECTION_DEAD, 1},
    };
    for (const SectionCase &c : cases) {
        SetUp();
        SCOPED_TRACE("from state " + std::to_string(c.from) + ", #" + c.directive);
        for (const StateSetup &s : STATE_SETUPS)
            if (s.state == c.from) lines(s.lines);
        // Stops the test if the setup did not reach the wanted state, as a failure inside lines()
        // would not.
        ASSERT_EQ(top_state(), c.from);
        // Compared relatively, because the dead setup starts from two open sections and the others
        // from one.
        long before = depth();
        EXPECT_EQ(line(c.directive), c.verdict);
        EXPECT_EQ(R().group_active, c.group);
        EXPECT_TRUE(captured_messages.empty()) << captured_messages[0];
        if (c.popped) {
            EXPECT_EQ(depth(), before - 1);
        } else {
            ASSERT_EQ(depth(), before);
            EXPECT_EQ(top_state(), c.from == SECTION_DEAD ? SECTION_DEAD : c.to);
        }
    }
}

// Where #elif is not evaluated, its line is not read any further.
TEST_F(Dispatcher, UnevaluatedElifLeavesItsLineUnread) {
    for (const StateSetup &s : STATE_SETUPS) {
        // In these two states the condition still decides something, so it has to be read. In the
        // other three the outcome is fixed, and even unbalanced parentheses must pass unnoticed.
        if (s.state == SECTION_DECIDED_OPEN || s.state == SECTION_KEPT_OPEN) continue;
        SetUp();
        lines(s.lines);
        EXPECT_EQ(line("elif (((  junk"), KEEP);
        EXPECT_EQ(rest_of_line(), " (((  junk\n") << s.state;
        EXPECT_TRUE(captured_messages.empty());
    }
}

// The text after "//" counts as excess tokens here, and the message quotes the rest of the line
// with its newline. The verdicts equal those of clean lines in a decided section.
TEST_F(Dispatcher, ElseAndEndifReportTrailingTokensAndKeepTheirVerdict) {
    lines({"ifdef T"});
    EXPECT_EQ(line("else // x"), REMOVE);
    EXPECT_EQ(line("endif T"), REMOVE);
    ASSERT_EQ(captured_messages.size(), 2u);
    EXPECT_EQ(captured_messages[0], "Error in line0|Excessive token sequence \"// x\n\"");
    EXPECT_EQ(captured_messages[1], "Error in line0|Excessive token sequence \"T\n\"");
    EXPECT_EQ(depth(), 0);
}

TEST_F(Dispatcher, SecondElseAndElifAfterElseChangeNothing) {
    lines({"ifdef U"});
    R().current_line = 5;
    EXPECT_EQ(line("else"), KEEP);
    R().current_line = 7;
    EXPECT_EQ(line("else"), KEEP);
    EXPECT_EQ(line("elif defined T"), KEEP);
    ASSERT_EQ(captured_messages.size(), 2u);
    EXPECT_EQ(captured_messages[0], "Error in line7|Already seen #else at line 5");
    EXPECT_EQ(captured_messages[1], "Error in line7|Already seen #else at line 5");
    EXPECT_EQ(top_state(), SECTION_KEPT_OPEN);
    EXPECT_EQ(R().group_active, 1);
    EXPECT_EQ(line("endif"), KEEP);
    EXPECT_EQ(depth(), 0);
}

TEST_F(Dispatcher, SectionDirectivesOutsideASection) {
    for (const char *text : {"elif defined T", "else", "endif"}) {
        SetUp();
        EXPECT_EQ(line(text), KEEP) << text;
        ASSERT_EQ(captured_messages.size(), 1u) << text;
        EXPECT_EQ(captured_messages[0], "Error in line0|Not in a #if (#ifdef) section");
        EXPECT_EQ(R().group_active, 1);
    }
}

// Sections opened below the current source's level are out of its reach.
TEST_F(Dispatcher, SectionsBelowTheSourceLevelCannotBeClosed) {
    lines({"ifdef F"});
    // line() would reuse the source opened at depth 0, whose level lets #endif close the section.
    // The new source starts at depth 1 and finds nothing of its own, and this is reported even
    // though the group is dropped.
    start_directive_line("endif");  // a new source, recorded at the current depth
    code = NO_CODE;
    EXPECT_EQ(R().dispatch_directive(&code), KEEP);
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Error in line0|Not in a #if (#ifdef) section");
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(R().group_active, 0);
}

// A dropped group counts its sections without reading them, even malformed ones, and
// says nothing about what it drops.
TEST_F(Dispatcher, DroppedGroupTracksNestingSilently) {
    // The four opening lines bring the depth to 4; "bogus" adds nothing and "else junk" belongs to
    // the innermost section. The next "if" makes 5, and four #endif lines lead back to 1.
    lines({"ifdef F", "if ((", "ifdef", "ifndef 3", "bogus", "else junk"});
    EXPECT_EQ(depth(), 4);
    EXPECT_EQ(R().group_active, 0);
    EXPECT_EQ(line("if ((("), KEEP);
    EXPECT_EQ(rest_of_line(), " (((\n");
    lines({"endif junk", "endif", "endif", "endif"});
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(R().group_active, 0);
    // The outer section must still be waiting for a branch, untouched by the #else that was
    // dropped inside it.
    EXPECT_EQ(line("else"), REMOVE_TAKEN);
    EXPECT_EQ(R().group_active, 1);
    EXPECT_EQ(line("endif"), REMOVE);
    EXPECT_EQ(depth(), 0);
}

// The group is active here, so both lines pass unparsed: Z is not installed, T stays defined, and
// the excess "junk" is not reported.
TEST_F(Dispatcher, DefinitionsAreActedOnOnlyWhileOutputIsOff) {
    EXPECT_EQ(line("define Z 1"), KEEP);
    EXPECT_EQ(line("undef T junk"), KEEP);
    EXPECT_EQ(R().find_macro("Z"), nullptr);
    EXPECT_NE(R().find_macro("T"), nullptr);
    EXPECT_TRUE(captured_messages.empty());
}

TEST_F(Dispatcher, MacroCallLineIsClearedBeforeActedDirectives) {
    R().macro_call_line = 9;
    R().group_active = 0;
    line("pragma x");
    EXPECT_EQ(R().macro_call_line, 9);  // not acted on
    R().group_active = 1;
    lines({"ifdef U"});
    R().group_active = 0;
    R().macro_call_line = 9;
    line("endif");
    EXPECT_EQ(R().macro_call_line, 0);
    R().macro_call_line = 9;
    line("pragma x");
    EXPECT_EQ(R().macro_call_line, 0);
}

// The 256th open section is accepted, the 257th is fatal, in kept and dropped groups.
TEST_F(Dispatcher, TheStackHoldsTwoHundredFiftySixSections) {
    for (const char *text : {"ifdef U", "if 1"}) {
        SetUp();
        EXPECT_EQ(open_until_fatal(text, MAX_OPEN_SECTIONS), MAX_OPEN_SECTIONS);
        EXPECT_TRUE(captured_messages.empty());
        // No SetUp() in between: this is the 257th section on the full stack. The depth checked
        // below shows that the refused one leaves no frame behind.
        EXPECT_EQ(open_until_fatal(text, 1), 0);
        ASSERT_EQ(captured_messages.size(), 1u);
        EXPECT_EQ(captured_messages[0], "Error in line0|Too many nestings");
        EXPECT_EQ(depth(), MAX_OPEN_SECTIONS);
    }
    SetUp();
    line("ifdef F");  // the rest is dropped, and counted
    // The "ifdef F" already takes one of the 256 places, so 255 more are accepted and the last
    // attempt is fatal.
    EXPECT_EQ(open_until_fatal("ifdef T", MAX_OPEN_SECTIONS), MAX_OPEN_SECTIONS - 1);
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Error in line0|Too many nestings");
}

}  // namespace

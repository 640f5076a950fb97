// Diagnostics: message boxes and their captions, errors hidden without -E, the log file
// with its source chain, and messages cut to their buffers instead of overrunning them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "plugin/handoff.h"
#include "api/configuration.h"
#include "lex/sources.h"
#include "plugin/module_messages.h"
#include "tests/support/test_support.h"

namespace {

// Errors stay hidden while errors_suppressed is nonzero, which is how start_clean_run leaves it.
// The format consumes its three arguments in a fixed order: string, long, string. "%.0ld" prints
// nothing for 0, and the null last string adds nothing to the expected text.
TEST(Diagnostics, ErrorsAreHiddenUntilMinusE) {
    start_clean_run();
    R().diag_error("Unknown #directive \"%s\"%.0ld%s", "foo", 0, nullptr);
    EXPECT_TRUE(captured_messages.empty());
    O().errors_suppressed = 0;
    R().current_line = 12;
    R().diag_error("Unknown #directive \"%s\"%.0ld%s", "foo", 0, nullptr);
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Error in line12|Unknown #directive \"foo\"");
}

TEST(Diagnostics, WarningsHaveTheirOwnCaption) {
    start_clean_run();
    R().current_line = 3;
    // "%.0s" takes the first string argument and prints none of it, so that "%ld" gets the long.
    // Unlike an error, the warning shows without errors_suppressed being cleared.
    R().diag_warning("Line number %.0s\"%ld\" surpassed the range", nullptr, 2147483648L, nullptr);
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Warning in line3|Line number \"2147483648\" surpassed the range");
}

TEST(Diagnostics, AFatalErrorAlwaysShowsAndLandsWithReadFailed) {
    start_clean_run();
    O().log_to_file = 1;  // fatal errors ignore -Q
    // diag_fatal does not return to its caller; ends_in_fatal catches that exit and reports it as
    // 1. The caption says line0 because no current_line was set.
    EXPECT_EQ(ends_in_fatal([] { R().diag_fatal("Too long line", nullptr, 0, nullptr); }), 1);
    EXPECT_EQ(R().read_status, READ_FAILED);
    ASSERT_EQ(captured_messages.size(), 1u);
    EXPECT_EQ(captured_messages[0], "Error in line0|Too long line");
}

TEST(Diagnostics, LongMessagesAreCutToTheirBuffer) {
    start_clean_run();
    O().errors_suppressed = 0;
    std::string huge(5000, 'x');
    R().diag_error("Not a valid preprocessing token \"%s\"", huge.c_str(), 0, nullptr);
    ASSERT_EQ(captured_messages.size(), 1u);
    // A captured message is caption, "|", text; only the text counts against the buffer, whose
    // last byte is kept for the terminating null.
    std::string text = captured_messages[0].substr(captured_messages[0].find('|') + 1);
    EXPECT_EQ(text.size(), static_cast<size_t>(MESSAGE_SIZE - 1));
    EXPECT_EQ(text.rfind("Not a valid preprocessing token \"x", 0), 0u);
}

/// Runs `body` with standard error going to a fresh log file and returns the log.
template <typename Body>
std::string logged(Body body) {
    // The log lies beside the module under the same name, so the 4 characters of ".PPP" are cut
    // and ".err" put in their place. It is closed before it is read, so that everything written is
    // in the file.
    std::string module = temp_file("", ".PPP");
    EXPECT_EQ(open_log_file(module.c_str()), 1);
    O().log_to_file = 1;
    body();
    close_log_file();
    return read_file_bytes(module.substr(0, module.size() - 4) + ".err");
}

TEST(Diagnostics, TheLogNamesFileLineSeverityAndTheChainOfSources) {
    start_clean_run();
    O().errors_suppressed = 0;
    std::string log = logged([] {
        start_directive_line("#if A\n");
        // Kept before the pushes below, which put other sources on top of the file.
        InputSource *file = R().source_top;
        std::strcpy(file->buffer, "#if MAC(1)\n");
        R().current_line = 5;
        R().source_push_text("x + y", "MAC");
        // A source without a name gets no line in the chain: the log shows "in macro MAC" once,
        // though two texts are pushed.
        R().source_push_text("y", nullptr);
        R().diag_error("Rescanning macro \"%s\" more than %ld times at \"%s\"", "MAC", 128, "MAC");
        // Control characters must not break the log line: the inner line feed comes out as a
        // blank, the escape and the final line feed vanish, leaving "E F".
        R().diag_warning("Macro \"%s\" is expanded to 0", "E\nF\x1b\n", 0, nullptr);
    });
    EXPECT_EQ(log,
              "MAC: 5: Error: Rescanning macro \"MAC\" more than 128 times at \"MAC\"\n"
              "    in macro MAC\n"
              "    from line: 5:    #if MAC(1)\n"
              "MAC: 5: Warning: Macro \"E F\" is expanded to 0\n"
              "    in macro MAC\n"
              "    from line: 5:    #if MAC(1)\n");
}

TEST(Diagnostics, WithNoSourceOpenTheLogHasTheMessageAlone) {
    start_clean_run();
    std::string log = logged([] { R().diag_warning("Line number %.0s\"%ld\" surpassed the range", nullptr, 7, nullptr); });
    EXPECT_EQ(log, "Line number \"7\" surpassed the range\n");
}

TEST(Diagnostics, AFileSourceOnTopShowsItsLine) {
    start_clean_run();
    O().errors_suppressed = 0;
    std::string log = logged([] {
        start_directive_line("#bogus\n");
        R().current_line = 2;
        R().diag_error("Unknown #directive \"%s\"%.0ld%s", "bogus", 0, nullptr);
    });
    EXPECT_EQ(log, "line: 2: Error: Unknown #directive \"bogus\"\n    #bogus\n");
}

TEST(Diagnostics, TheLogNeedsADotInTheModulePath) {
    start_clean_run();
    // The directories have no dot either, so there is no extension anywhere to replace with
    // ".err".
    EXPECT_EQ(open_log_file("/tmp/no-dot-here/VNSIFT"), 0);
}

}  // namespace

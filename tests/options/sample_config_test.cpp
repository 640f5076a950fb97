// The sample VNSIFT.cfg that ships in the editor's zip (resources/sample/VNSIFT.cfg): read
// as the module reads it, it gives no message; with every option in it switched on (the
// "#" in front of each option taken away) it gives none either; and it shows every option
// letter the configuration knows, so that a new option cannot be left out of it.
#include <gtest/gtest.h>

#include <string>

#include "api/configuration.h"
#include "tests/support/test_support.h"

namespace {

std::string sample() { return read_file_bytes(source_path("../resources/sample/VNSIFT.cfg")); }

TEST(SampleConfig, IsReadWithoutAMessage) {
    const std::string text = sample();
    ASSERT_FALSE(text.empty());
    start_clean_run();
    apply_config_text("-E -W all\n" + text);
    EXPECT_TRUE(compact_messages().empty());
    EXPECT_TRUE(option_problems().empty());
}

TEST(SampleConfig, EveryOptionInItIsAccepted) {
    // Each line "#-X..." becomes "-X...": all the options at once, as a user may enable
    // them one after another. The load file of the example does not exist here.
    std::string text = sample(), enabled;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        if (line.rfind("#-", 0) == 0) line.erase(0, 1);
        if (line.rfind("-l", 0) == 0) line = "\r\n";
        // -I and -f change what the run reads and names; accepted, they say nothing.
        enabled += line;
        start = end;
    }
    start_clean_run();
    apply_config_text(enabled);
    EXPECT_TRUE(compact_messages().empty());
    for (const OptionProblem &problem : option_problems()) ADD_FAILURE() << problem.line << ": " << problem.text;
}

TEST(SampleConfig, ShowsEveryOptionLetter) {
    const std::string text = sample();
    for (const char *p = OPTION_LETTERS; *p; ++p) {
        if (*p == ':') continue;
        const std::string option = std::string("-") + *p;
        EXPECT_NE(text.find("#" + option), std::string::npos) << option << " is not in the sample";
    }
}

}  // namespace

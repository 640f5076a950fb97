// What the module says about trouble that does not stop the load: words of VNSIFT.cfg it
// cannot apply (an error, shown with -E, logged with -Q, the load going on without the
// word), and an edited file that stops being text the filter reads (a NUL byte, a UTF-16
// or UTF-32 byte-order mark), whose rest the editor receives unchanged.
#include <string>
#include <vector>

#include "tests/plugin/plugin_fixture.h"

namespace plugin_test {
namespace {

using ReportedTrouble = PluginTest;

const std::string TWO_WAYS = "#ifdef B\nyes\n#else\nno\n#endif\n";

/// The message boxes shown so far, as "caption|text".
std::vector<std::string> boxes() {
    std::vector<std::string> shown;
    for (int i = 0; i < vnwin_message_count(); ++i)
        shown.push_back(std::string(vnwin_message_caption(i)) + "|" + vnwin_message_text(i));
    return shown;
}

TEST_F(ReportedTrouble, AWordOfTheConfigurationIsAnErrorShownWithE) {
    const std::string config = "DA\n-DB -f\n-D 1X\n-l " + dir + "/missing.h\n";
    struct Case {
        std::string options;
        std::vector<std::string> boxes;
    } cases[] = {
        {"", {}},
        // The line is the configuration's: the box names the file so that it is not taken
        // for a line of the edited file.
        {"-E\n",
         {"Error in line1|VNSIFT.cfg: not an option: DA", "Error in line3|VNSIFT.cfg: -D: not a name: 1X",
          "Error in line4|VNSIFT.cfg: -l " + dir + "/missing.h: cannot read: cannot be opened"}},
    };
    for (const Case &c : cases) {
        vnwin_clear_messages();
        write_config(config + c.options);
        std::string path = write_file("a.c", TWO_WAYS);
        // The load goes on as without the words: B is defined, the name kept (-f).
        Opened o;
        EXPECT_EQ(load(path, &o), "yes\n") << c.options;
        EXPECT_EQ(o.result, 0) << c.options;
        EXPECT_EQ(boxes(), c.boxes) << c.options;
    }
}

TEST_F(ReportedTrouble, WithQTheWordsAreLoggedWithTheConfigurationsPathAndLine) {
    write_config("# the build\nDC\n-Q -E -f\n-DB\n");
    std::string path = write_file("a.c", TWO_WAYS);
    EXPECT_EQ(load(path), "yes\n");
    EXPECT_EQ(vnwin_message_count(), 0);
    EXPECT_EQ(read_file_bytes(dir + "/VNSIFT.err"), dir + "/VNSIFT.cfg: 2: Error: not an option: DC\n");
}

TEST_F(ReportedTrouble, AnUnknownReadingIsShownOnceAsItAlwaysWas) {
    write_config("-f -e sjis -DB\n");
    std::string path = write_file("a.c", TWO_WAYS);
    EXPECT_EQ(load(path), "yes\n");
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error in line0|Unknown reading \"sjis\" for -e (auto, cp932 or bytes)"});
}

TEST_F(ReportedTrouble, FromANulByteTheEditorReceivesTheFileAsItIs) {
    // Beyond the first 4,096-byte block, so that the blocks before it were filtered and
    // handed over already; the rest arrives in buffers smaller than a block.
    std::string before;
    for (int i = 0; i < 300; ++i) before += "#ifdef B\nkept " + std::to_string(i) + "\n#else\ngone\n#endif\n";
    std::string filtered;
    for (int i = 0; i < 300; ++i) filtered += "kept " + std::to_string(i) + "\n";
    std::string rest = std::string("tail\0", 5) + "\n#ifdef B\nstays\n#endif\n";
    for (int i = 0; i < 2000; ++i) rest += "more " + std::to_string(i) + "\n";
    const long nul_line = 300 * 5 + 1;
    for (const std::string &options : {std::string("-f -DB\n"), std::string("-f -DB -E\n")}) {
        vnwin_clear_messages();
        write_config(options);
        std::string path = write_file("a.c", before + rest);
        open(path);
        plat::File file = plat::open_for_reading(path.c_str());
        std::string text = read_text(file, 1000);
        EXPECT_EQ(VNXPre_close(nullptr), -1);
        plat::close_file(file);
        EXPECT_TRUE(same_text(text, filtered + rest)) << options;
        std::vector<std::string> expected;
        if (options.find("-E") != std::string::npos)
            expected.push_back("Error in line" + std::to_string(nul_line) +
                               "|NUL byte: the rest of the input is copied unchanged");
        EXPECT_EQ(boxes(), expected) << options;
    }
}

TEST_F(ReportedTrouble, AUtf16TextIsReceivedUnchanged) {
    write_config("-f -DB -E\n");
    // "#ifdef B" in UTF-16 with its mark, either byte order; UTF-8's mark is filtered past.
    const std::string little = std::string("\xFF\xFE#\0i\0f\0d\0e\0f\0 \0B\0\n\0", 20);
    const std::string big = std::string("\xFE\xFF\0#\0i\0f\0d\0e\0f\0 \0B\0\n", 20);
    for (const std::string &text : {little, big}) {
        vnwin_clear_messages();
        std::string path = write_file("u.c", text + "x");
        EXPECT_TRUE(same_text(load(path), text + "x"));
        EXPECT_EQ(boxes(), std::vector<std::string>{"Error in line1|Byte-order mark of UTF-16 or UTF-32: the input is "
                                                    "copied unchanged"});
    }
    vnwin_clear_messages();
    std::string path = write_file("u8.c", "\xEF\xBB\xBF" + TWO_WAYS);
    EXPECT_EQ(load(path), "\xEF\xBB\xBFyes\n");
    EXPECT_EQ(vnwin_message_count(), 0);
}

}  // namespace
}  // namespace plugin_test

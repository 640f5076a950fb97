// The module loaded as the editor loads it: vnsift-host opens VNSIFT.PPP (copied with a
// VNSIFT.cfg into a directory of its own), runs a file through the load filter and
// reports what came back: the text, the results, the new path and the marked title.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "plugin/handoff.h"

#include "tests/plugin/plugin_fixture.h"
#include "tests/support/test_support.h"

namespace plugin_test {
namespace {

class HostProgram : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        std::filesystem::copy_file(std::string(VNSIFT_BINARY_DIR) + "/VNSIFT.PPP", dir + "/VNSIFT.PPP");
    }

    /// Runs vnsift-host with `options` on `file`; returns its exit status.
    int run_host(const std::string &options, const std::string &file) {
        std::string command = std::string(VNSIFT_BINARY_DIR) + "/vnsift-host --module '" + dir +
                              "/VNSIFT.PPP' --output '" + dir + "/out.txt' --report '" + dir + "/report.txt' " +
                              options + " '" + file + "' 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() { return read_file_bytes(dir + "/out.txt"); }
    std::string report() { return read_file_bytes(dir + "/report.txt"); }
};

const std::string SAVE_FILTER = "post-open: -1\npost-write: -1\npost-close: -2\npost-end: -1\n";

TEST_F(HostProgram, AFileIsFilteredRenamedAndItsTitleMarked) {
    write_config("-DA\n");
    std::string path = write_file("a.c", "#ifdef A\r\nyes\r\n#else\r\nno\r\n#endif\r\n");
    ASSERT_EQ(run_host("", path), 0);
    EXPECT_EQ(output(), "yes\r\n");
    EXPECT_EQ(report(), "open: 4096\n"
                        "path-guard: intact\n"
                        "path: " + dir + "/a_proc00.c\n"
                        "title: " + dir + "/a_proc00.c" + MARK + "\n"
                        "reads: 1\n"
                        "bytes: 5\n"
                        "buffer-guard: intact\n"
                        "close: -1\n" + SAVE_FILTER);
}

TEST_F(HostProgram, WithOptionFTheFileKeepsItsNameAndTitle) {
    write_config("-f\n");
    std::string path = write_file("a.c", "plain\n");
    ASSERT_EQ(run_host("--title-name --title-tail ' [R]'", path), 0);
    EXPECT_EQ(output(), "plain\n");
    EXPECT_EQ(report(), "open: 0\n"
                        "path-guard: intact\n"
                        "path: " + path + "\n"
                        "title: a.c [R]\n"
                        "reads: 1\n"
                        "bytes: 6\n"
                        "buffer-guard: intact\n"
                        "close: -1\n" + SAVE_FILTER);
}

TEST_F(HostProgram, RunsInARowEachStartFresh) {
    write_config("-UA\n");
    std::string text = "#ifndef A\nkept\n#endif\n";
    std::string path = write_file("a.c", text);
    ASSERT_EQ(run_host("--runs 3 --title-name", path), 0);
    EXPECT_EQ(output(), "kept\nkept\nkept\n");
    std::string one = "open: 4096\n"
                      "path-guard: intact\n"
                      "path: " + dir + "/a_proc00.c\n"
                      "title: a_proc00.c" + MARK + "\n"
                      "reads: 1\n"
                      "bytes: 5\n"
                      "buffer-guard: intact\n"
                      "close: -1\n";
    EXPECT_EQ(report(), "run: 1\n" + one + "run: 2\n" + one + "run: 3\n" + one + SAVE_FILTER);
}

TEST_F(HostProgram, ReadingStoppedEarlyThenAgainFromTheStart) {
    write_config("");
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + "\n";
    std::string path = write_file("big.c", text);
    ASSERT_EQ(run_host("--stop-after 2 --runs 2 --windows none", path), 0);
    std::string got = output();
    // Each run stops after two calls: the same first part of the text, twice.
    ASSERT_EQ(got.size() % 2, 0u);
    std::string first = got.substr(0, got.size() / 2);
    EXPECT_EQ(got.substr(got.size() / 2), first);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(text.compare(0, first.size(), first), 0);
    EXPECT_LT(first.size(), text.size());
}

TEST_F(HostProgram, SmallBuffersStillReceiveEveryByte) {
    write_config("");
    std::string text;
    for (int i = 0; i < 500; ++i) text += "a line that is somewhat long, number " + std::to_string(i) + "\n";
    text += "no line end";
    std::string path = write_file("big.c", text);
    ASSERT_EQ(run_host("--buffer 100 --windows none", path), 0);
    EXPECT_TRUE(same_text(output(), text));
    EXPECT_NE(report().find("buffer-guard: intact\n"), std::string::npos);
}

/// `blocks` blocks of 64 lines of 64 bytes, LF included, with the comment line that
/// warns under -W all at line 10 of each block in `warned`.
std::string warned_blocks(int blocks, const std::vector<int> &warned) {
    std::string text;
    for (int i = 0; i < blocks * 64; ++i) {
        bool warns = i % 64 == 10 && std::find(warned.begin(), warned.end(), i / 64) != warned.end();
        std::string line = warns ? "/* a comment with /* inside */" : "line " + std::to_string(i);
        line.resize(63, ' ');
        text += line + "\n";
    }
    return text;
}

TEST_F(HostProgram, TheTraceShowsEachReadAndTheMessagesBetween) {
    // A box comes while the editor waits for the block it belongs to: after the reads of
    // the blocks before it, the worker ahead of the editor or not (the second lies in the
    // worker's second turn, the third in its fifth).
    write_config("-f -W all\n");
    const std::vector<int> warned = {2, turn_start(1) + 1, turn_start(4) + 2};
    const int blocks = turn_start(4) + 4;
    std::string text = warned_blocks(blocks, warned);
    std::string path = write_file("a.c", text);
    ASSERT_EQ(run_host("--trace --windows none", path), 0);
    EXPECT_TRUE(same_text(output(), text));
    std::string expected = "open: 0\npath-guard: intact\npath: " + path + "\ntitle: (no window)\n";
    for (int block = 0; block < blocks; ++block) {
        if (std::find(warned.begin(), warned.end(), block) != warned.end())
            expected += "message: Warning in line" + std::to_string(block * 64 + 11) + "|\"/*\" appears in a comment\n";
        expected += "read: 4096\n";
    }
    expected += "read: 0\nreads: " + std::to_string(blocks) + "\nbytes: " + std::to_string(blocks * 4096) +
                "\nbuffer-guard: intact\nclose: -1\n" + SAVE_FILTER;
    EXPECT_TRUE(same_text(report(), expected));
}

TEST_F(HostProgram, TheTraceEndsWithAFatalErrorAfterTheBlocksBeforeIt) {
    write_config("-f\n");
    std::string text = warned_blocks(3, {});
    for (int i = 0; i < 257; ++i) text += "#if X\n";
    std::string path = write_file("a.c", text + "after\n");
    ASSERT_EQ(run_host("--trace --windows none", path), 0);
    EXPECT_TRUE(same_text(output(), text.substr(0, 3 * 4096)));
    EXPECT_TRUE(same_text(report(), "open: 0\npath-guard: intact\npath: " + path + "\ntitle: (no window)\n"
                                    "read: 4096\nread: 4096\nread: 4096\n"
                                    "message: Error in line449|Too many nestings\nread: 0\n"
                                    "reads: 3\nbytes: 12288\nbuffer-guard: intact\nclose: -1\n" + SAVE_FILTER));
}

TEST_F(HostProgram, PassThroughReceivesTheFileItselfWithoutTheFilter) {
    // The configuration would decide the condition; without the filter nothing does.
    write_config("-f -DA\n");
    std::string text = "#ifdef A\nyes\n#else\nno\n#endif\n" + std::string(9000, 'x');
    std::string path = write_file("a.c", text);
    ASSERT_EQ(run_host("--pass-through --trace --windows none", path), 0);
    EXPECT_TRUE(same_text(output(), text));
    EXPECT_EQ(report(), "open: 0\npath-guard: intact\npath: " + path + "\ntitle: (no window)\n"
                        "read: 4096\nread: 4096\nread: 837\nread: 0\n"
                        "reads: 3\nbytes: 9029\nbuffer-guard: intact\nclose: -1\n" + SAVE_FILTER);
}

/// The resident peak of a report's "memory:" line, in KiB; -1 without one.
long peak_kib(const std::string &report) {
    size_t at = report.find("memory: resident=");
    long resident = -1, peak = -1, heap = -1;
    if (at == std::string::npos ||
        std::sscanf(report.c_str() + at, "memory: resident=%ld peak=%ld heap=%ld", &resident, &peak, &heap) != 3)
        return -1;
    return peak;
}

TEST_F(HostProgram, StreamedTheSameTextArrivesAndNoDocumentIsHeld) {
    // About 12 MB received: the streamed host writes it piece by piece from one buffer
    // used over and over, across many of its pieces, where the document held whole grows
    // to all of it.
    write_config("-f -DA\n");
    std::string text, kept;
    for (int i = 0; kept.size() < (12u << 20); ++i) {
        std::string line = "line " + std::to_string(i) + " \x82\xA0\xFF kept\r\n";
        text += "#ifdef A\n" + line + "#else\ngone\n#endif\n" + line;
        kept += line + line;
    }
    text += "no line end";
    kept += "no line end";
    std::string path = write_file("big.c", text);
    ASSERT_EQ(run_host("--memory --windows none", path), 0);
    ASSERT_TRUE(same_text(output(), kept));
    const long held = peak_kib(report());
    ASSERT_EQ(run_host("--stream --memory --windows none", path), 0);
    EXPECT_TRUE(same_text(output(), kept));
    const long streamed = peak_kib(report());
    ASSERT_GT(held, 0);
    ASSERT_GT(streamed, 0);
    EXPECT_LT(streamed + 8 * 1024, held) << "held " << held << " KiB, streamed " << streamed << " KiB";
}

TEST_F(HostProgram, WithoutConfigurationTheTextPassesUnchanged) {
    std::string text = "#if X\n\x82\xA0\xFF bytes\n#endif";
    std::string path = write_file("a.c", text);
    std::filesystem::remove(dir + "/VNSIFT.cfg");
    ASSERT_EQ(run_host("", path), 0);
    EXPECT_EQ(output(), text);
    EXPECT_NE(report().find("open: 0\npath-guard: intact\npath: " + path + "\ntitle: " + path + "\n"),
              std::string::npos);
}

}  // namespace
}  // namespace plugin_test

// The hand-off between the host's reads and the worker: text comes back block by block,
// never more than the host's buffer holds, the end is 0 every time after, and a worker
// the host stops waiting for ends cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/filter.h"
#include "plugin/handoff.h"
#include "lex/sources.h"
#include "platform/platform_files.h"
#include "tests/support/test_support.h"

namespace {

struct Reader {
    std::string path;
    std::unique_ptr<plat::FileBytes> file;
    std::unique_ptr<WorkerHandOff> handoff;
    explicit Reader(const std::string &content) {
        start_clean_run();
        path = temp_file(content);
        file = std::make_unique<plat::FileBytes>(plat::open_for_reading(path.c_str()), true);
        handoff = std::make_unique<WorkerHandOff>(R());
    }
    ~Reader() {
        handoff.reset();
        pop_all_sources();
    }
    int read(std::vector<char> &buffer) { return read(buffer.data(), static_cast<int>(buffer.size())); }
    int read(char *buffer, int capacity) { return handoff->read(*file, buffer, capacity, path.c_str()); }
};

std::string numbered_lines(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "line " + std::to_string(i) + " of the text\n";
    return s;
}

TEST(Handoff, AnEmptyFileEndsAtTheFirstRead) {
    Reader r("");
    std::vector<char> buffer(4096);
    EXPECT_EQ(r.read(buffer), 0);
    EXPECT_EQ(r.read(buffer), 0);  // and again, without blocking
}

TEST(Handoff, OrdinaryTextComesBackWholeOneBlockPerCall) {
    std::string text = numbered_lines(2000);  // about 45 KB
    Reader r(text);
    std::vector<char> buffer(65536);
    std::string got;
    int calls = 0;
    for (int n; (n = r.read(buffer)) > 0; ++calls) got.append(buffer.data(), static_cast<size_t>(n));
    EXPECT_EQ(got, text);
    int blocks = static_cast<int>((text.size() + 4095) / 4096);
    EXPECT_GE(calls, blocks - 1);
    EXPECT_LE(calls, blocks + 1);
    EXPECT_EQ(r.read(buffer), 0);
}

TEST(Handoff, ASmallHostBufferIsNeverOverrunAndNothingIsLost) {
    std::string text = numbered_lines(300) + std::string(9000, 'L') + "\nlast line without end";
    Reader r(text);
    const int capacity = 100;
    std::vector<char> buffer(capacity + 16, '#');
    std::string got;
    for (;;) {
        std::vector<char> window(buffer);
        int n = r.read(window.data(), capacity);
        ASSERT_LE(n, capacity);
        for (int i = capacity; i < capacity + 16; ++i) ASSERT_EQ(window[static_cast<size_t>(i)], '#');
        if (n == 0) break;
        got.append(window.data(), static_cast<size_t>(n));
    }
    EXPECT_EQ(got, text);
}

TEST(Handoff, TheHostMayStopReadingEarly) {
    std::string text = numbered_lines(2000);
    {
        Reader r(text);
        std::vector<char> buffer(65536);
        EXPECT_GT(r.read(buffer), 0);
        // The worker now waits for the next buffer; the reader's teardown ends it.
    }
    start_clean_run();
    // A second run in the same load works as the first.
    FilterResult again = run_filter_plugin("abc\n");
    EXPECT_EQ(again.output, "abc\n");
}

TEST(Handoff, BlocksThatYieldNothingAreReadOnWithTheSameBuffer) {
    // Many blocks lie in a removed group: the first call goes on until text comes.
    std::string input = "#ifdef GONE\n" + numbered_lines(3000) + "#endif\nend\n";
    FilterResult r = run_filter_plugin(input, "-UGONE", 4096);
    EXPECT_EQ(r.output, "end\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Handoff, AFatalErrorEndsTheWorkerWithReadFailed) {
    // The text of the blocks before the fatal line has been handed over; the rest is not.
    std::string head = numbered_lines(400);
    FilterResult r = run_filter_plugin(head + std::string(70000, 'x') + "\nafter\n");
    EXPECT_EQ(r.status, READ_FAILED);
    ASSERT_LE(r.output.size(), head.size());
    EXPECT_EQ(r.output, head.substr(0, r.output.size()));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Error in line401|Too long line");
}

TEST(Handoff, InlineAndThreadedRunsGiveTheSameText) {
    std::string text = numbered_lines(500) + "no line end";
    EXPECT_EQ(run_filter(text).output, text);
    EXPECT_EQ(run_filter_plugin(text, "", 4096).output, text);
}

}  // namespace

namespace {

/// A flush that keeps each buffer it is handed until the next hand-over, as a flush that
/// writes on a thread of its own does: the run goes on in the other of two buffers, and
/// the one handed over is spoilt once its bytes are taken, so that a run that looked
/// back into it would write what it found there.
class TurnFlush final : public OutputFlush {
public:
    std::string text;
    int hand_overs = 0;
    void write(const char *data, long size) override { text.append(data, static_cast<size_t>(size)); }
    char *hand_over(char *buffer, long size) override {
        if (given) {
            EXPECT_EQ(buffer, given) << "the run did not go on in the buffer given";
        }
        write(buffer, size);
        std::memset(buffer, 'X', INLINE_OUTPUT_SIZE);
        ++hand_overs;
        if (!first) first = buffer;
        given = buffer == first ? own.get() : first;
        return given;
    }

private:
    std::unique_ptr<char[]> own{new char[INLINE_OUTPUT_SIZE]};
    char *first = nullptr;  ///< the run's own buffer
    char *given = nullptr;  ///< the buffer given back last
};

}  // namespace

TEST(Handoff, ARunGoesOnInTheBufferItsFlushGivesBack) {
    // Blanks before a dropped directive are taken back only down to what was handed over;
    // the groups here put them on both sides of each hand-over, over many hand-overs.
    std::string text;
    for (int i = 0; text.size() < 6 * INLINE_OUTPUT_SIZE; ++i)
        text += "  \t#ifdef A\nkept " + std::to_string(i) + "\n   #else\ndropped\n\t#endif\n" +
                std::string(static_cast<size_t>(i % 7), ' ') + "#if B\nb\n#endif\nline " + std::to_string(i) +
                "   \n";
    const std::string config = "-DA -UB";
    const std::string expected = run_filter(text, config).output;
    ASSERT_LT(expected.size(), text.size());

    start_clean_run();
    apply_config_text(config);
    const std::string path = temp_file(text);
    plat::FileBytes bytes(plat::open_for_reading(path.c_str()), true);
    TurnFlush flush;
    EXPECT_EQ(filter_inline(R(), bytes, path.c_str(), flush), 0);
    EXPECT_GE(flush.hand_overs, 4);
    EXPECT_EQ(flush.text, expected);
    pop_all_sources();
}

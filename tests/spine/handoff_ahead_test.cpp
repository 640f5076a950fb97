// The hand-off while the worker runs ahead of the host: every read still returns what one
// 4,096-byte block of the file yielded (in pieces no larger than the host's buffer), a
// message comes while the host waits for the block it belongs to, a fatal error ahead of
// the host ends the text where the block before it ends, and a host that stops early ends
// a worker that is ahead of it, with no message from a block the host never asked for.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lex/sources.h"
#include "platform/platform_files.h"
#include "plugin/handoff.h"
#include "tests/support/test_support.h"

namespace {

constexpr long BLOCK = INPUT_CHUNK_SIZE;
constexpr int LINES_PER_BLOCK = 64;  // of LINE bytes each

// Where the worker's turns start, counted in blocks with text: the second turn, and a
// later one that covers more blocks than the first two together.
constexpr int SECOND_TURN = turn_start(1);
constexpr int LATER_TURN = turn_start(4);
static_assert(turn_blocks(4) > turn_blocks(0) + turn_blocks(1), "the turns grow");

/// What the host has received so far; the sink reads it when a message comes, on the
/// worker's thread.
std::atomic<long> host_received{0};

/// A message as it came, with what the host had received at that moment.
struct Seen {
    std::string what;
    long received;
    bool operator==(const Seen &o) const { return what == o.what && received == o.received; }
};

void PrintTo(const Seen &s, std::ostream *os) { *os << "{\"" << s.what << "\" at " << s.received << "}"; }

/// Message boxes as "caption|text", log lines as "log|" and their first line.
class WatchingSink final : public DiagnosticSink {
public:
    std::vector<Seen> seen;
    void message_box(const char *text, const char *caption) override {
        seen.push_back(Seen{std::string(caption) + "|" + text, host_received.load()});
    }
    void log(const char *text) override {
        std::string line(text);
        seen.push_back(Seen{"log|" + line.substr(0, line.find('\n')), host_received.load()});
    }
};

/// One load through the hand-off, the host's reads recorded: what each returned (the
/// last 0 included, when it came) and the text.
struct WatchedLoad {
    WatchingSink sink;
    std::unique_ptr<Run> run;
    std::string path;
    std::unique_ptr<plat::FileBytes> file;
    std::unique_ptr<WorkerHandOff> handoff;  // last: ends the worker before the rest goes
    std::vector<int> reads;
    std::string text;

    WatchedLoad(const std::string &content, const std::string &config) {
        start_clean_run();
        apply_config_text(config);
        host_received = 0;
        run = std::make_unique<Run>(C().options, C().names, nullptr, sink);
        path = temp_file(content);
        file = std::make_unique<plat::FileBytes>(plat::open_for_reading(path.c_str()), true);
        handoff = std::make_unique<WorkerHandOff>(*run);
    }

    /// Reads with buffers of `capacity` bytes until 0, or until `max_calls` calls gave text.
    void read(int capacity, int max_calls = -1) {
        std::vector<char> buffer(static_cast<size_t>(capacity) + 16, '#');
        for (int calls = 0; max_calls < 0 || calls < max_calls; ++calls) {
            int n = handoff->read(*file, buffer.data(), capacity, path.c_str());
            reads.push_back(n);
            for (int i = capacity; i < capacity + 16; ++i) ASSERT_EQ(buffer[static_cast<size_t>(i)], '#');
            if (n <= 0) return;
            text.append(buffer.data(), static_cast<size_t>(n));
            host_received += n;
        }
    }

    /// Ends the load as a close does: the worker is ended and its thread joined.
    void close() { handoff.reset(); }
};

/// A line of exactly 64 bytes, its line end included: `body` padded with blanks.
std::string line64(const std::string &body) {
    std::string line = body;
    line.resize(63, ' ');
    return line + "\n";
}

/// `blocks` blocks of 64 numbered lines, each block exactly 4,096 bytes of the file.
std::string block_text(int blocks) {
    std::string text;
    for (int i = 0; i < blocks * LINES_PER_BLOCK; ++i) text += line64("text line " + std::to_string(i));
    return text;
}

/// Puts `line` (64 bytes) in place of line `index` of a block_text.
void put_line(std::string &text, int index, const std::string &line) {
    text.replace(static_cast<size_t>(index) * 64, 64, line);
}

/// The reads of a text that passes unchanged, by the rule of the hand-off worked out by
/// hand: a block's text is every line whose line feed lies in that 4,096-byte block of the
/// file; a last line without one comes as a block of its own after them; each read
/// returns at most `capacity` bytes of one block; a block without text takes no read;
/// then one read returns 0.
std::vector<int> expected_reads(const std::string &text, int capacity) {
    const size_t blocks = (text.size() + BLOCK - 1) / BLOCK;
    std::vector<long> yielded(blocks + 1, 0);
    size_t line_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        yielded[i / BLOCK] += static_cast<long>(i + 1 - line_start);
        line_start = i + 1;
    }
    yielded[blocks] += static_cast<long>(text.size() - line_start);
    std::vector<int> reads;
    for (long n : yielded) {
        for (; n > 0; n -= capacity) reads.push_back(static_cast<int>(n < capacity ? n : capacity));
    }
    reads.push_back(0);
    return reads;
}

// ---- each read returns one block's text ------------------------------------------------

struct BlockCase {
    const char *name;
    std::string text;
    int capacity;
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

/// Lines of 1 to 299 bytes in a fixed pattern, many crossing the blocks' borders.
std::string uneven_lines(size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        std::string line(static_cast<size_t>(1 + (i * 37) % 299), static_cast<char>('a' + i % 26));
        line.back() = '\n';
        text += line;
    }
    return text;
}

/// Full blocks up to nearly the end of turn `turn`, then a line of 60,000 bytes: the
/// block where it ends yields more than the turn's buffer has left, so that its text goes
/// on in the spill.
std::string overflowing_turn(int turn) {
    return block_text(turn_start(turn) + turn_blocks(turn) - 6) + std::string(59999, 'L') + "\n" + block_text(100) +
           "last line, no end";
}

/// Bytes of the file up to the middle of turn `turn`, when every block yields text.
size_t into_turn(int turn) { return static_cast<size_t>(turn_start(turn) + turn_blocks(turn) / 2) * BLOCK; }

const BlockCase BLOCK_CASES[] = {
    {"ShortFileBigBuffer", block_text(3) + "end\n", 65536},
    {"ManyTurnsOfFullBlocks", block_text(LATER_TURN + 40), 4096},
    {"UnevenLinesBigBuffer", uneven_lines(into_turn(4)) + "no line end", 65536},
    {"UnevenLinesSmallBuffer", uneven_lines(into_turn(4)) + "no line end", 100},
    {"UnevenLinesBlockBuffer", uneven_lines(into_turn(4)), 4096},
    {"OverflowingFirstTurnBigBuffer", overflowing_turn(0), 65536},
    {"OverflowingFirstTurnSmallBuffer", overflowing_turn(0), 1000},
    {"OverflowingLaterTurnBigBuffer", overflowing_turn(3), 65536},
    {"OverflowingLaterTurnSmallBuffer", overflowing_turn(3), 1000},
    // Through the turns as they grow to their largest, and on for more than one of those.
    {"TurnsAtTheirLargest", block_text(turn_start(7) + 40), 4096},
};

class ReadsOfBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ReadsOfBlocks, FollowTheBlocksOfTheFile) {
    const BlockCase &c = GetParam();
    WatchedLoad load(c.text, "");
    load.read(c.capacity);
    EXPECT_TRUE(load.text == c.text) << "the text differs";
    EXPECT_EQ(load.reads, expected_reads(c.text, c.capacity));
    char after[16];
    EXPECT_EQ(load.handoff->read(*load.file, after, sizeof after, load.path.c_str()), 0);  // and again
}

INSTANTIATE_TEST_SUITE_P(HandoffAhead, ReadsOfBlocks, ::testing::ValuesIn(BLOCK_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- messages come while the host waits for their block --------------------------------

const std::string NESTED_OPENER = line64("/* a comment with /* inside */");
const std::string UNKNOWN_DIRECTIVE = line64("#foo is no directive");

struct MessageCase {
    const char *name;
    const char *config;
    std::string line;        // put at line 10 (and 20, when a block is named twice) of each block named
    std::vector<int> in;     // the blocks holding one, in order
    int blocks;              // blocks of the file
    bool logged;             // -Q: the message is a line of the log
    const char *shown;       // what a box shows after its caption "Warning in line12" / "Error in line12"
    const char *word;        // the caption's word, and the severity of a log line
};

void PrintTo(const MessageCase &c, std::ostream *os) { *os << c.name; }

const char COMMENT_WARNING[] = "\"/*\" appears in a comment";

const MessageCase MESSAGE_CASES[] = {
    {"InTheFirstBlock", "-W all", NESTED_OPENER, {0}, 3, false, COMMENT_WARNING, "Warning"},
    {"InALaterBlock", "-W all", NESTED_OPENER, {5}, 12, false, COMMENT_WARNING, "Warning"},
    {"TwoInOneBlockOneInTheNext", "-W all", NESTED_OPENER, {7, 7, 8}, 12, false, COMMENT_WARNING, "Warning"},
    {"InTheLastBlockOfATurn", "-W all", NESTED_OPENER, {SECOND_TURN - 1}, SECOND_TURN + 4, false, COMMENT_WARNING,
     "Warning"},
    {"InTheFirstBlockOfTheNextTurn", "-W all", NESTED_OPENER, {SECOND_TURN}, SECOND_TURN + 4, false,
     COMMENT_WARNING, "Warning"},
    {"InTheLastBlockOfALaterTurn", "-W all", NESTED_OPENER, {LATER_TURN - 1}, LATER_TURN + 4, false,
     COMMENT_WARNING, "Warning"},
    {"InTheFirstBlockOfALaterTurn", "-W all", NESTED_OPENER, {LATER_TURN}, LATER_TURN + 4, false, COMMENT_WARNING,
     "Warning"},
    {"InTwoTurns", "-W all", NESTED_OPENER, {3, LATER_TURN + 40}, LATER_TURN + 60, false, COMMENT_WARNING,
     "Warning"},
    {"InThreeTurns", "-W all", NESTED_OPENER, {3, SECOND_TURN + 5, LATER_TURN + 5}, LATER_TURN + 10, false,
     COMMENT_WARNING, "Warning"},
    {"AnErrorWithE", "-E", UNKNOWN_DIRECTIVE, {9, LATER_TURN + 9}, LATER_TURN + 12, false,
     "Unknown #directive \"foo\"", "Error"},
    {"LoggedWithQ", "-W all -Q", NESTED_OPENER, {2, LATER_TURN + 2}, LATER_TURN + 8, true, COMMENT_WARNING,
     "Warning"},
};

class MessageOrder : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageOrder, ComesWhileTheHostWaitsForItsBlock) {
    const MessageCase &c = GetParam();
    std::string text = block_text(c.blocks);
    std::vector<int> lines;  // the index of each message's line
    for (size_t k = 0; k < c.in.size(); ++k) {
        const bool again = k > 0 && c.in[k - 1] == c.in[k];
        lines.push_back(c.in[k] * LINES_PER_BLOCK + (again ? 20 : 10));
        put_line(text, lines.back(), c.line);
    }
    WatchedLoad load(text, c.config);
    std::vector<Seen> expected;
    for (size_t k = 0; k < c.in.size(); ++k) {
        const std::string number = std::to_string(lines[k] + 1);
        std::string what = c.logged ? "log|" + load.path + ": " + number + ": " + c.word + ": " + c.shown
                                    : std::string(c.word) + " in line" + number + "|" + c.shown;
        // When it comes, the host has every block in front of the message's block.
        expected.push_back(Seen{what, c.in[k] * BLOCK});
    }
    load.read(4096);
    load.close();
    EXPECT_EQ(load.sink.seen, expected);
    EXPECT_TRUE(load.text == text) << "the text differs";
    EXPECT_EQ(load.reads, expected_reads(text, 4096));
}

INSTANTIATE_TEST_SUITE_P(HandoffAhead, MessageOrder, ::testing::ValuesIn(MESSAGE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a fatal error ahead of the host ---------------------------------------------------

struct FatalCase {
    const char *name;
    int block;             // where the fatal text starts, at the block's first line
    std::string fatal;     // the text put there
    int fatal_line;        // the line the message names, counted from the block's first line
    const char *message;
};

void PrintTo(const FatalCase &c, std::ostream *os) { *os << c.name; }

std::string open_sections(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "#if X\n";
    return s;
}

const FatalCase FATAL_CASES[] = {
    {"NestingInAnEarlyBlock", 5, open_sections(257), 257, "Too many nestings"},
    {"NestingInTheFirstBlockOfATurn", SECOND_TURN, open_sections(257), 257, "Too many nestings"},
    {"NestingInTheFirstBlockOfALaterTurn", LATER_TURN, open_sections(257), 257, "Too many nestings"},
    {"NestingInALaterTurn", LATER_TURN + 10, open_sections(257), 257, "Too many nestings"},
    // Read over 17 blocks, the line is found too long in one of them; the blocks it lies
    // in yield nothing.
    {"LongLineOverManyBlocks", 5, std::string(70000, 'x') + "\n", 1, "Too long line"},
};

class FatalAhead : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalAhead, EndsTheTextWhereItsBlockBegins) {
    const FatalCase &c = GetParam();
    const std::string head = block_text(c.block);
    WatchedLoad load(head + c.fatal + block_text(20), "");
    load.read(4096);
    load.close();
    const int line = c.block * LINES_PER_BLOCK + c.fatal_line;
    const std::vector<Seen> expected = {Seen{"Error in line" + std::to_string(line) + "|" + c.message, c.block * BLOCK}};
    EXPECT_EQ(load.sink.seen, expected);
    EXPECT_TRUE(load.text == head) << "received " << load.text.size() << " bytes, expected " << head.size();
    std::vector<int> reads(static_cast<size_t>(c.block), 4096);
    reads.push_back(0);
    EXPECT_EQ(load.reads, reads);
    EXPECT_EQ(load.run->read_status, READ_FAILED);
}

INSTANTIATE_TEST_SUITE_P(HandoffAhead, FatalAhead, ::testing::ValuesIn(FATAL_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the worker is ahead by the turn under way, no more ---------------------------------

/// The editor's file with the bytes the worker has read of it counted.
class CountedFile final : public ByteSource {
public:
    explicit CountedFile(ByteSource &file) : inner(file) {}
    int read(char *dst, int size) override {
        const int n = inner.read(dst, size);
        if (n > 0) bytes_read += n;
        return n;
    }
    std::atomic<long> bytes_read{0};

private:
    ByteSource &inner;
};

TEST(TurnsOfTheWorker, GrowFromTurnToTurnUpToTheirLargest) {
    EXPECT_EQ(turn_blocks(0), FIRST_TURN_BLOCKS);
    EXPECT_EQ(turn_blocks(1), 2 * FIRST_TURN_BLOCKS);
    EXPECT_EQ(turn_start(2), 3 * FIRST_TURN_BLOCKS);
    EXPECT_EQ(turn_blocks(100), TURN_BLOCKS);
    EXPECT_EQ(turn_start(101) - turn_start(100), TURN_BLOCKS);
}

TEST(TurnsOfTheWorker, TheWorkerReadsTheFileNoFurtherThanTheTurnThatHolds) {
    // When the host reads the first block of a turn, the worker has read every block of
    // that turn and stopped: of the file at most one read of FILE_READ_SIZE more. The first
    // turn is small, so that the first read of a large file waits for little work.
    const int blocks = turn_start(7) + 10;
    WatchedLoad load(block_text(blocks), "");
    CountedFile counted(*load.file);
    std::vector<char> buffer(4096);
    int taken = 0;
    for (int turn = 0; turn_start(turn + 1) < blocks; ++turn) {
        while (taken <= turn_start(turn)) {
            ASSERT_EQ(load.handoff->read(counted, buffer.data(), 4096, load.path.c_str()), 4096);
            ++taken;
        }
        const long turn_end = static_cast<long>(turn_start(turn + 1)) * BLOCK;
        EXPECT_GE(counted.bytes_read.load(), turn_end) << "turn " << turn;
        EXPECT_LT(counted.bytes_read.load(), turn_end + FILE_READ_SIZE) << "turn " << turn;
    }
    load.close();
}

/// The editor's file, noting on its reader's thread (the worker) where that thread and
/// the host's thread may run at each read.
class ProcessorWatchedFile final : public ByteSource {
public:
    ProcessorWatchedFile(ByteSource &file, pthread_t host_thread) : inner(file), host(host_thread) {}
    int read(char *dst, int size) override {
        Seen seen;
        pthread_getaffinity_np(pthread_self(), sizeof seen.worker, &seen.worker);
        pthread_getaffinity_np(host, sizeof seen.host, &seen.host);
        reads.push_back(seen);
        return inner.read(dst, size);
    }
    struct Seen {
        cpu_set_t worker;
        cpu_set_t host;
    };
    std::vector<Seen> reads;  // written by the worker while the host waits, read after the load

private:
    ByteSource &inner;
    pthread_t host;
};

TEST(TurnsOfTheWorker, WhileTheHostWaitsBothKeepToItsProcessorWhichItLeavesAfterwards) {
    cpu_set_t own;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof own, &own), 0);
    if (CPU_COUNT(&own) < 2) GTEST_SKIP() << "one processor: nothing to keep to";
    if (pthread_setaffinity_np(pthread_self(), sizeof own, &own) != 0) GTEST_SKIP() << "the system keeps the processors";
    const int blocks = turn_start(4);
    WatchedLoad load(block_text(blocks), "");
    ProcessorWatchedFile watched(*load.file, pthread_self());
    std::vector<char> buffer(4096);
    for (int taken = 0; taken < blocks; ++taken) {
        ASSERT_EQ(load.handoff->read(watched, buffer.data(), 4096, load.path.c_str()), 4096);
        cpu_set_t now;
        pthread_getaffinity_np(pthread_self(), sizeof now, &now);
        ASSERT_TRUE(CPU_EQUAL(&now, &own)) << "after read " << taken << " the host keeps to fewer processors";
    }
    load.close();
    // The first reads may come before the worker was held (it starts running at once);
    // from the second turn on, each read of the file is the worker's in a turn.
    const size_t first_of_second_turn = static_cast<size_t>(SECOND_TURN) * BLOCK / FILE_READ_SIZE + 1;
    ASSERT_GT(watched.reads.size(), first_of_second_turn);
    for (size_t i = first_of_second_turn; i < watched.reads.size(); ++i) {
        const ProcessorWatchedFile::Seen &seen = watched.reads[i];
        EXPECT_EQ(CPU_COUNT(&seen.worker), 1) << "read " << i;
        EXPECT_TRUE(CPU_EQUAL(&seen.worker, &seen.host)) << "read " << i;
    }
}

// ---- the host stops reading early ------------------------------------------------------

struct StopCase {
    const char *name;
    int calls;  // reads that returned text before the close
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

// The file: two turns and more of full blocks after the later turn's start, a warning at
// line 10 of block WARNED.
constexpr int WARNED = LATER_TURN + 10;

const StopCase STOP_CASES[] = {
    {"AfterOneRead", 1},
    {"InsideTheFirstTurn", SECOND_TURN / 2},
    {"AtTheEndOfTheFirstTurn", SECOND_TURN},
    {"AtTheStartOfTheSecondTurn", SECOND_TURN + 1},
    {"AtTheEndOfTheTurnBeforeTheLaterTurn", LATER_TURN},
    {"JustBeforeTheWarnedBlock", WARNED},
    {"AfterTheWarnedBlock", WARNED + 1},
    {"InTheTurnAfterTheLaterTurn", turn_start(5) + 5},
};

class HostStopsEarly : public ::testing::TestWithParam<StopCase> {};

TEST_P(HostStopsEarly, TheWorkerAheadEndsWithoutMessagesOfBlocksNotAskedFor) {
    const StopCase &c = GetParam();
    std::string text = block_text(turn_start(6));
    put_line(text, WARNED * LINES_PER_BLOCK + 10, NESTED_OPENER);
    WatchedLoad load(text, "-W all");
    load.read(4096, c.calls);
    load.close();  // returns only once the worker has ended
    EXPECT_TRUE(load.text == text.substr(0, static_cast<size_t>(c.calls) * BLOCK)) << "the text differs";
    std::vector<Seen> expected;
    // The host asked for the warned block only when it read more than the blocks before it.
    if (c.calls > WARNED)
        expected.push_back(Seen{"Warning in line" + std::to_string(WARNED * LINES_PER_BLOCK + 11) + "|" +
                                    COMMENT_WARNING,
                                WARNED * BLOCK});
    EXPECT_EQ(load.sink.seen, expected);
}

INSTANTIATE_TEST_SUITE_P(HandoffAhead, HostStopsEarly, ::testing::ValuesIn(STOP_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

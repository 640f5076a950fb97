// A load that ends before its end, followed by a normal load in the same load of the
// module: the editor closing after 0, 1 or n reads (the worker still waiting for a
// buffer), and a fatal error in the middle of a file (a line longer than 65,535 bytes,
// 257 open sections). The text handed over before the stop is the file's own, and the
// next file comes out whole.
#include <ostream>

#include "tests/lifecycle/host_fixture.h"

namespace lifecycle_test {
namespace {

const std::string GOOD = "#ifdef A\nyes\n#else\nno\n#endif\n";
const std::string GOOD_TEXT = "yes\n";

struct EarlyClose {
    const char *name;
    int stop_after;  // reads that returned text before the close
    int reads;       // reads that did
    int lines;       // 64-byte lines handed over (64 to a 4,096-byte block)
};

void PrintTo(const EarlyClose &c, std::ostream *os) { *os << c.name; }

// big.c: 200 lines of 64 bytes, three full blocks and 512 bytes; each read returns one
// block's lines.
const EarlyClose EARLY_CLOSES[] = {
    {"BeforeAnyRead", 0, 0, 0},
    {"AfterOneRead", 1, 1, 64},
    {"AfterThreeReads", 3, 3, 192},
    {"AfterTheLastRead", 4, 4, 200},
};

class ClosedEarly : public HostLifecycle, public ::testing::WithParamInterface<EarlyClose> {};

TEST_P(ClosedEarly, ThenTheNextFileComesOutWhole) {
    const EarlyClose &c = GetParam();
    write_config("-DA\n");
    std::string big = write_file("big.c", block_lines(0, 200));
    std::string good = write_file("good.c", GOOD);
    HostRun r = run_host({"--runs", "2", "--stop-after", std::to_string(c.stop_after), big, "--stop-after", "none",
                          good});
    ASSERT_TRUE(ended_well(r));
    std::string one = block_lines(0, c.lines) + GOOD_TEXT;
    EXPECT_TRUE(same_text(r.output, one + one));
    std::string runs = "file: " + big + "\n" +
                       load_report(4096, renamed(big), renamed(big) + MARK, c.reads, 64L * c.lines) +
                       "file: " + good + "\n" + load_report(4096, renamed(good), renamed(good) + MARK, 1, 4);
    EXPECT_EQ(r.report, "run: 1\n" + runs + "run: 2\n" + runs + SAVE_FILTER);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, ClosedEarly, ::testing::ValuesIn(EARLY_CLOSES),
                         [](const auto &info) { return std::string(info.param.name); });

struct FatalFile {
    const char *name;
    std::string content;
    std::string handed_over;  // the text returned before the fatal error
    int reads;
    const char *message;
};

void PrintTo(const FatalFile &c, std::ostream *os) { *os << c.name; }

// The text of a block is handed over when the next block is needed; what the fatal
// error's block had written is not delivered.
const FatalFile FATAL_FILES[] = {
    {"LineLongerThan65535Bytes", "first\n" + std::string(70000, 'x') + "\nafter\n", "first\n", 1,
     "Error in line2|Too long line"},
    {"OpenSectionsAfterAFullBlock", block_lines(0, 64) + [] {
         std::string s;
         for (int i = 0; i < 257; ++i) s += "#if X\n";
         return s;
     }() + "tail\n",
     block_lines(0, 64), 1, "Error in line321|Too many nestings"},
    {"OpenSectionsInTheFirstBlock", [] {
         std::string s;
         for (int i = 0; i < 257; ++i) s += "#ifdef X\n";
         return s;
     }(),
     "", 0, "Error in line257|Too many nestings"},
};

class FatalInTheMiddle : public HostLifecycle, public ::testing::WithParamInterface<FatalFile> {};

TEST_P(FatalInTheMiddle, ThenAGoodFileComesOutRight) {
    const FatalFile &c = GetParam();
    write_config("-DA\n");
    std::string bad = write_file("bad.c", c.content);
    std::string good = write_file("good.c", GOOD);
    HostRun r = run_host({bad, good, bad, good});
    ASSERT_TRUE(ended_well(r));
    EXPECT_TRUE(same_text(r.output, c.handed_over + GOOD_TEXT + c.handed_over + GOOD_TEXT));
    std::string pair = "file: " + bad + "\n" +
                       load_report(4096, renamed(bad), renamed(bad) + MARK, c.reads,
                                   static_cast<long>(c.handed_over.size()), std::string("message: ") + c.message + "\n") +
                       "file: " + good + "\n" + load_report(4096, renamed(good), renamed(good) + MARK, 1, 4);
    EXPECT_EQ(r.report, pair + pair + SAVE_FILTER);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, FatalInTheMiddle, ::testing::ValuesIn(FATAL_FILES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lifecycle_test

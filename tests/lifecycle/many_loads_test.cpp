// A thousand files in a row through one load of the module, as an editor opening file
// after file does it: plain runs, runs through macros of a load file, a run ended by a
// fatal error and a run the editor stops early. Every file comes out right, and the
// host's memory after the thousandth file is where it was after the hundredth.
#include <sstream>

#include "tests/lifecycle/host_fixture.h"

namespace lifecycle_test {
namespace {

struct Memory {
    long resident;  // KiB
    long peak;      // KiB
    long heap;      // bytes
};

/// The "memory:" lines of a report, in order; the rest of the report in `rest`.
std::vector<Memory> memory_lines(const std::string &report, std::string &rest) {
    std::vector<Memory> found;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        Memory m{};
        if (std::sscanf(line.c_str(), "memory: resident=%ld peak=%ld heap=%ld", &m.resident, &m.peak, &m.heap) == 3)
            found.push_back(m);
        else
            rest += line + "\n";
    }
    return found;
}

TEST_F(HostLifecycle, AThousandFilesLeaveMemoryWhereItWas) {
    write_file("defs.h", "#define VERSION 3\n#define AT_LEAST(v) (VERSION >= (v))\n");
    write_config("-DA -l \"" + dir + "/defs.h\"\n");
    std::string good = write_file("good.c", "#ifdef A\nyes\n#else\nno\n#endif\n");
    std::string macros = write_file("macros.c", "#if AT_LEAST(2) && defined A\nnew\n#else\nold\n#endif\n");
    std::string fatal = write_file("fatal.c", "first\n" + std::string(70000, 'x') + "\nafter\n");
    std::string big = write_file("big.c", block_lines(0, 200));

    constexpr int RUNS = 250;  // four files each: 1,000 loads
    HostRun r = run_host({"--memory", "--runs", std::to_string(RUNS), good, macros, fatal, "--stop-after", "1", big});
    ASSERT_TRUE(ended_well(r));

    std::string one_text = "yes\n" "new\n" "first\n" + block_lines(0, 64);
    std::string one_report =
        "file: " + good + "\n" + load_report(4096, renamed(good), renamed(good) + MARK, 1, 4) +
        "file: " + macros + "\n" + load_report(4096, renamed(macros), renamed(macros) + MARK, 1, 4) +
        "file: " + fatal + "\n" +
        load_report(4096, renamed(fatal), renamed(fatal) + MARK, 1, 6, "message: Error in line2|Too long line\n") +
        "file: " + big + "\n" + load_report(4096, renamed(big), renamed(big) + MARK, 1, 4096);
    std::string text, report;
    for (int run = 1; run <= RUNS; ++run) {
        text += one_text;
        report += "run: " + std::to_string(run) + "\n" + one_report;
    }
    EXPECT_TRUE(same_text(r.output, text));
    std::string rest;
    std::vector<Memory> memory = memory_lines(r.report, rest);
    EXPECT_TRUE(same_text(rest, report + SAVE_FILTER));
    ASSERT_EQ(memory.size(), 1000u);

    const Memory &at100 = memory[99], &at1000 = memory[999];
    EXPECT_GT(at1000.resident, 0);
#if defined(VNSIFT_ADDRESS_SANITIZER) || defined(VNSIFT_THREAD_SANITIZER)
    // The sanitizers' allocators keep freed memory aside and their own books; here the
    // leak check at the host's exit speaks instead (ended_well above).
    (void)at100;
#else
    // A leak of 20 bytes a file over the 900 files passes the heap's slack; the resident
    // set may move by a few pages.
    constexpr long HEAP_SLACK = 16 * 1024;
    constexpr long RESIDENT_SLACK_KIB = 256;
    EXPECT_LE(at1000.heap, at100.heap + HEAP_SLACK) << "heap in use grew from " << at100.heap << " to "
                                                    << at1000.heap << " bytes";
    EXPECT_LE(at1000.resident, at100.resident + RESIDENT_SLACK_KIB)
        << "resident set grew from " << at100.resident << " to " << at1000.resident << " KiB";
    EXPECT_LE(at1000.peak, at100.peak + RESIDENT_SLACK_KIB)
        << "peak resident set grew from " << at100.peak << " to " << at1000.peak << " KiB";
#endif
}

}  // namespace
}  // namespace lifecycle_test

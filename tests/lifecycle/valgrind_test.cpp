// The host with the module under valgrind's memory checker, when valgrind is installed
// and the build carries no sanitizer (the two do not go together): files of every kind
// in one load, none of them leaving a leak or an invalid access behind.
#include <cstdlib>

#include "tests/lifecycle/host_fixture.h"

namespace lifecycle_test {
namespace {

constexpr int VALGRIND_ERROR_STATUS = 99;
constexpr int VALGRIND_WATCHDOG_SECONDS = 240;

TEST_F(HostLifecycle, UnderValgrindNothingLeaks) {
#if defined(VNSIFT_ADDRESS_SANITIZER) || defined(VNSIFT_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers' own leak check runs in this build";
#else
    if (std::system("valgrind --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "valgrind is not installed";
    write_file("bad.h", "#define B 1\n" + std::string(70000, 'b'));
    write_file("defs.h", "#define VERSION 3\n#define AT_LEAST(v) (VERSION >= (v))\n#ifdef OPEN\n");
    write_config("-DA -l \"" + dir + "/defs.h\" -l \"" + dir + "/bad.h\"\n");
    std::string good = write_file("good.c", "#if AT_LEAST(2) && defined A\nyes\n#else\nno\n#endif\n");
    std::string fatal = write_file("fatal.c", "first\n" + std::string(70000, 'x') + "\n");
    std::string big = write_file("big.c", block_lines(0, 200));
    HostRun r = run_host({"--runs", "2", good, fatal, "--stop-after", "1", big, "--stop-after", "0", good},
                         {"valgrind", "--quiet", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
                          "--error-exitcode=" + std::to_string(VALGRIND_ERROR_STATUS)},
                         VALGRIND_WATCHDOG_SECONDS);
    ASSERT_FALSE(r.hung) << "vnsift-host under valgrind hung and was killed";
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string one = "yes\nfirst\n" + block_lines(0, 64);
    EXPECT_TRUE(same_text(r.output, one + one));
    EXPECT_EQ(count_of(r.report, "close: -1\n"), 8u);
    // bad.h at each of the eight opens, fatal.c in each run.
    EXPECT_EQ(count_of(r.report, "|Too long line\n"), 8u + 2u);
#endif
}

}  // namespace
}  // namespace lifecycle_test

// VNSIFT.cfg as the editor's user may leave it: missing, empty, unreadable, a directory
// of that name, or larger than the 4 MiB that are applied. Each time two files are loaded
// in one load of the module; both come out as the configuration says, and nothing hangs.
#include <unistd.h>

#include <ostream>

#include "tests/lifecycle/host_fixture.h"

namespace lifecycle_test {
namespace {

const std::string INPUT = "#ifdef A\nyes\n#else\nno\n#endif\n#ifdef B\nb\n#endif\n";

/// What the configuration text of the huge case is: -DA, then comment lines past 4 MiB,
/// then -DB, which lies beyond what is applied.
std::string huge_config() {
    std::string text = "-DA\n";
    const std::string filler = "# a comment line that only makes the configuration long, nothing else\n";
    while (text.size() <= 4u * 1024 * 1024) text += filler;
    return text + "-DB\n";
}

enum class Setup { MISSING, EMPTY, UNREADABLE, DIRECTORY, HUGE };

struct ConfigCase {
    const char *name;
    Setup setup;
    int open;              // VNXPre_open's result: 4096 when the result was renamed
    std::string output;    // the text of one load
    std::string errors;    // what the module writes to the standard error, per load
};

void PrintTo(const ConfigCase &c, std::ostream *os) { *os << c.name; }

const ConfigCase CASES[] = {
    // No configuration that opens: no option at all, not even the renaming; no name is
    // known, so every section stays as written.
    {"Missing", Setup::MISSING, 0, INPUT, ""},
    {"Unreadable", Setup::UNREADABLE, 0, INPUT, ""},
    {"Directory", Setup::DIRECTORY, 0, INPUT, ""},
    // An empty one: the options keep their defaults, renaming among them.
    {"Empty", Setup::EMPTY, 4096, INPUT, ""},
    {"LargerThan4MiB", Setup::HUGE, 4096, "yes\n#ifdef B\nb\n#endif\n",
     "Configuration file too long (>4194304 bytes); the rest is ignored.\n"},
};

class Configuration : public HostLifecycle, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(Configuration, TwoFilesInOneLoadFollowIt) {
    const ConfigCase &c = GetParam();
    std::string cfg = dir + "/VNSIFT.cfg";
    switch (c.setup) {
    case Setup::MISSING: break;
    case Setup::EMPTY: write_config(""); break;
    case Setup::UNREADABLE:
        // Permissions do not stop the superuser's reads.
        if (geteuid() == 0) GTEST_SKIP() << "running as root: a file without permissions is still readable";
        write_config("-DA\n");
        std::filesystem::permissions(cfg, std::filesystem::perms::none);
        break;
    case Setup::DIRECTORY: std::filesystem::create_directory(cfg); break;
    case Setup::HUGE: write_config(huge_config()); break;
    }
    std::string a = write_file("a.c", INPUT);
    HostRun r = run_host({"--runs", "2", a});
    ASSERT_TRUE(ended_well(r));
    EXPECT_TRUE(same_text(r.output, c.output + c.output));
    std::string path = c.open ? renamed(a) : a;
    std::string title = c.open ? renamed(a) + MARK : a;
    std::string one = load_report(c.open, path, title, 1, static_cast<long>(c.output.size()));
    EXPECT_EQ(r.report, "run: 1\n" + one + "run: 2\n" + one + SAVE_FILTER);
    EXPECT_EQ(r.errors, c.errors + c.errors);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, Configuration, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lifecycle_test

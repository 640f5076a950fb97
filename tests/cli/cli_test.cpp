// vnsift as its users run it: options on the command line and from --config files, one
// fresh run per file, the output modes, recursion into trees, the exit status, the
// --symbols and --stats reports, bad usage, and a file whose work runs out of memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(Cli, FiltersStandardInputWithCommandLineOptions) {
    EXPECT_EQ(vnsift("-DA", SECTION).out, "a\n");
    EXPECT_EQ(vnsift("-U A", SECTION).out, "b\n");
    EXPECT_EQ(vnsift("", SECTION).out, SECTION);
    EXPECT_EQ(vnsift("-DA -", SECTION).out, "a\n");
}

TEST(Cli, ConfigFilesAndCommandLineOptionsApplyInOrder) {
    Tree t;
    std::string cfg = t.put("VNSIFT.cfg", "# A is on\n-DA\n");
    EXPECT_EQ(vnsift("--config " + cfg, SECTION).out, "a\n");
    EXPECT_EQ(vnsift("--config " + cfg + " -UA", SECTION).out, "b\n");
    EXPECT_EQ(vnsift("-UA --config=" + cfg, SECTION).out, "a\n");
}

TEST(Cli, EveryFileStartsFromTheSameOptions) {
    Tree t;
    // The first file leaves a dropped section open; the second must not inherit it.
    std::string first = t.put("first.c", "#ifdef A\nx\n");
    std::string second = t.put("second.c", "y\n");
    CliRun r = vnsift("-UA " + first + " " + second);
    EXPECT_EQ(r.out, "y\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Cli, OutputFileAndInPlaceWithBackup) {
    Tree t;
    std::string src = t.put("a.c", SECTION);
    chmod(src.c_str(), 0640);
    std::string out = (t.root / "result.c").string();
    EXPECT_EQ(vnsift("-DA -o " + out + " " + src).status, 0);
    EXPECT_EQ(t.get("result.c"), "a\n");
    EXPECT_EQ(t.get("a.c"), SECTION);
    {
        // A new result file is readable as any new file is, not private to its writer;
        // one that is written again keeps the permissions it was given.
        mode_t mask = umask(0);
        umask(mask);
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
        chmod(out.c_str(), 0604);
        EXPECT_EQ(vnsift("-DA -o " + out + " " + src).status, 0);
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0604u);
    }

    EXPECT_EQ(vnsift("-DA --in-place=.orig " + src).status, 0);
    EXPECT_EQ(t.get("a.c"), "a\n");
    EXPECT_EQ(t.get("a.c.orig"), SECTION);
    struct stat st;
    ASSERT_EQ(stat(src.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Cli, AFileThatFailsIsLeftAsItWasAndTheOthersAreStillDone) {
    Tree t;
    std::string too_long = std::string(70000, 'x');  // a line beyond the line limit
    std::string bad = t.put("bad.c", too_long);
    std::string good = t.put("good.c", SECTION);
    CliRun r = vnsift("-DA --in-place " + bad + " " + good);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.c"), std::string::npos) << r.err;
    EXPECT_EQ(t.get("bad.c"), too_long);
    EXPECT_EQ(t.get("good.c"), "a\n");
}

TEST(Cli, TheReadingIsChosenWithE) {
    // `機能` ends in 0x5C: read byte by byte it splices `int d;` into the dropped #endif.
    const std::string japanese = "#ifdef X\nint a;\n#endif // \x8b\x40\x94\x5c\nint d;\n";
    struct Case {
        std::string args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"-DX", 0, "int a;\nint d;\n"},
        {"-DX -e auto", 0, "int a;\nint d;\n"},
        {"-DX -ecp932", 0, "int a;\nint d;\n"},
        {"-DX -e bytes", 0, "int a;\n"},
        {"-DX -e sjis", 2, ""},
        {"-DX -e", 2, ""},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift(c.args, japanese);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        }
    }
    // From a configuration file an unknown word is said with its line and nothing is filtered.
    std::string config = temp_file("-DX\n-e sjis\n", ".cfg");
    CliRun r = vnsift("--config " + config, japanese);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vnsift: " + config + ": 2: Error: -e: unknown reading sjis (auto, cp932 or bytes)\n");
}

TEST(Cli, TheWidthOfTheArithmeticIsAnOption) {
    const std::string text = "#if TIME_MAX == 0xFFFFFFFF\n32\n#else\n64\n#endif\n";
    struct Case {
        std::string args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"-DTIME_MAX=-1", 0, "32\n"},
        {"-DTIME_MAX=-1 -A 32", 0, "32\n"},
        {"-DTIME_MAX=-1 -A 64", 0, "64\n"},
        {"-DTIME_MAX=-1 -NA64", 0, "64\n"},
        {"-DTIME_MAX=-1 -A 16", 2, ""},
        {"-DTIME_MAX=-1 -A", 2, ""},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift(c.args, text);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        }
    }
    EXPECT_EQ(vnsift("-A 16", text).err, "vnsift: Error: -A: unknown width 16 (32 or 64)\n");
    // The warning names the width to choose; from a configuration file a bad word is said
    // and nothing is filtered.
    CliRun warned = vnsift("-DTIME_MAX=-1 -W all", text);
    EXPECT_NE(warned.err.find(": 1: Warning: Decided otherwise with -A 64\n"), std::string::npos) << warned.err;
    std::string config = temp_file("-DTIME_MAX=-1 -A 16\n", ".cfg");
    CliRun r = vnsift("--config " + config, text);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vnsift: " + config + ": 1: Error: -A: unknown width 16 (32 or 64)\n");
    EXPECT_EQ(vnsift("--config " + temp_file("-A 64 -DTIME_MAX=-1\n", ".cfg"), text).out, "64\n");
}

TEST(Cli, MissingFilesAndDirectoriesWithoutRecursionAreTrouble) {
    Tree t;
    CliRun r = vnsift((t.root / "nope.c").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nope.c"), std::string::npos);
    EXPECT_EQ(vnsift(t.root.string()).status, 2);
    EXPECT_EQ(vnsift("--frobnicate").status, 2);
}

TEST(Cli, RecursiveIntoAnOutputDirectoryKeepsRelativePaths) {
    Tree t;
    t.put("src/a.c", SECTION);
    t.put("src/sub/b.h", "#ifndef A\nno\n#endif\nkeep\n");
    t.put("src/notes.txt", SECTION);
    std::string out = (t.root / "out").string();
    CliRun r = vnsift("-DA --quiet --recursive --output-dir " + out + " " + (t.root / "src").string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.get("out/a.c"), "a\n");
    EXPECT_EQ(t.get("out/sub/b.h"), "keep\n");
    EXPECT_FALSE(fs::exists(t.root / "out/notes.txt"));
    EXPECT_EQ(t.get("src/a.c"), SECTION);

    CliRun only_h = vnsift("-DA -r --ext h --output-dir " + (t.root / "out2").string() + " " + (t.root / "src").string());
    EXPECT_EQ(only_h.status, 0);
    EXPECT_FALSE(fs::exists(t.root / "out2/a.c"));
    EXPECT_TRUE(fs::exists(t.root / "out2/sub/b.h"));
}

TEST(Cli, RelativePathsUnderTheOutputDirectoryDoNotDependOnHowTheTreeIsNamed) {
    // The relative path is read off each path of the walk, so every spelling of the tree's
    // name must give the same layout under the output directory.
    Tree t;
    t.put("src/a.c", SECTION);
    t.put("src/sub/b.h", "#ifndef A\nno\n#endif\nkeep\n");
    const std::vector<std::string> spellings = {"src", "src/", "./src", "src/sub/..", "./src/./"};
    int n = 0;
    for (const std::string &operand : spellings) {
        std::string out = "out" + std::to_string(++n);
        std::string cmd = "cd " + t.root.string() + " && " + std::string(VNSIFT_BINARY_DIR) + "/vnsift --quiet -DA -r --output-dir " +
                          out + " " + operand + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << operand;
        EXPECT_EQ(t.get(out + "/a.c"), "a\n") << operand;
        EXPECT_EQ(t.get(out + "/sub/b.h"), "keep\n") << operand;
    }
}

TEST(Cli, ChangedStatusTellsWhetherAnyOutputDiffers) {
    EXPECT_EQ(vnsift("--changed-status -DA", SECTION).status, 1);
    EXPECT_EQ(vnsift("--changed-status -DZ", SECTION).status, 0);
    EXPECT_EQ(vnsift("-DA", SECTION).status, 0);
}

TEST(Cli, HelpExplainsTheOptions) {
    CliRun r = vnsift("--help");
    EXPECT_EQ(r.status, 0);
    for (const char *word : {"-D NAME", "-U NAME", "--config", "--in-place", "--recursive", "--changed-status", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Cli, HelpNamesTheReportsAndTheManualPage) {
    CliRun r = vnsift("-h");
    EXPECT_EQ(r.status, 0);
    for (const char *word : {"--symbols", "--stats", "--version", "vnsift(1)"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Cli, TheManualPageDocumentsEveryOptionOfTheHelp) {
    std::string page = read_file_bytes(std::string(VNSIFT_SOURCE_DIR) + "/docs/vnsift.1");
    ASSERT_FALSE(page.empty());
    // roff writes a minus as "\-"; read the page as its reader sees the words.
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    std::string help = vnsift("--help").out;
    std::regex option(R"([ ,](--[a-z-]+|-[A-Za-z$])(?=[ ,=[\n]))");
    int seen = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it, ++seen)
        EXPECT_NE(page.find((*it)[1].str()), std::string::npos) << (*it)[1].str() << " is not in docs/vnsift.1";
    EXPECT_GT(seen, 20);
}

TEST(Cli, VersionIsTheProjectVersion) {
    std::string cmake = read_file_bytes(std::string(VNSIFT_SOURCE_DIR) + "/CMakeLists.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(vnsift VERSION ([0-9.]+))")));
    CliRun r = vnsift("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vnsift " + m[1].str() + "\n");
    EXPECT_EQ(r.err, "");
}

// Run from the build tree inside a checked-out tree (a CI job, a user's sources), the
// programs load their libraries from the system and from beside themselves, never from
// the directory they are run in: a library planted there would run in them.
TEST(Cli, TheProgramsLoadNoLibraryFromTheDirectoryTheyRunIn) {
    Tree tree;
    for (const char *library : {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6", "libvnwin.so"})
        tree.put(library, "not a library\n");
    tree.put("t.c", SECTION);
    CliRun r = vnsift_in(tree.root.string(), "-DA t.c");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a\n");
    const std::string host = std::string(VNSIFT_BINARY_DIR) + "/vnsift-host";
    if (fs::exists(host)) {
        const std::string cmd = "cd '" + tree.root.string() + "' && '" + host + "' --help >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "vnsift-host in a directory holding other libraries";
    }
}

// ---- --symbols ---------------------------------------------------------------------------

TEST(Cli, SymbolsListsTheNamesOfTheConditionsAndWhatTheOptionsSay) {
    // Names in #if and #elif, the first token of #ifdef and #ifndef, also in dropped
    // groups and across a line splice; not "defined", nor the letters of numbers, nor
    // what literals and comments hold; values as -D gave them or a load file defined them.
    std::string fixture = source_path("fixtures/cli/symbols.c");
    CliRun r = vnsift("--symbols -DALPHA -DBETA=0x20 -UDELTA -UOFF -l " + source_path("fixtures/cli/symbols_defs.h") +
                      " " + fixture);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_file_bytes(source_path("fixtures/cli/symbols.expected")));
    EXPECT_EQ(r.err, "");
}

TEST(Cli, SymbolsTakesTheNameOfElifdefAndElifndef) {
    // Only the first token counts, as for #ifdef: "junk" is no name of the condition; the
    // spellings of operators are none either.
    CliRun r = vnsift("--symbols -DB", "#ifdef A\n#elifdef B junk\n#elifndef C\n#elif not B and C\n#endif\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A\t1\tunknown\nB\t2\tdefined=1\nC\t2\tunknown\n");
}

TEST(Cli, SymbolsCountsOverAllFilesTogether) {
    Tree t;
    std::string a = t.put("a.c", "#if Z || Z\n#endif\n");
    std::string b = t.put("b.c", "#ifdef Z\n#elif a_1\n#endif\n#if A\n#endif\n");
    const std::string listing = "A\t1\tunknown\nZ\t2\tdefined=x\\x09y\na_1\t1\tunknown\n";
    CliRun r = vnsift("--symbols '-DZ=x\ty' " + a + " " + b);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, listing);

    std::string out = (t.root / "names.txt").string();
    r = vnsift("--symbols '-DZ=x\ty' -o " + out + " " + a + " " + b);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(t.get("names.txt"), listing);

    EXPECT_EQ(vnsift("--symbols", "x\n").out, "");
    EXPECT_EQ(vnsift("--symbols -I", "#if Z\n#endif\n").out, "");
}

// ---- --stats -----------------------------------------------------------------------------

TEST(Cli, StatsTellsWhatEachRunResolvedKeptAndRemoved) {
    // stats.c by hand: 5 directives resolved (#ifdef ON, #else, #endif, #ifndef OFF and
    // its #endif), 5 kept (#if KEEP, #endif, #define, #if 0, #endif); 15 lines in, 9 out.
    std::string fixture = source_path("fixtures/cli/stats.c");
    std::string expected = read_file_bytes(source_path("fixtures/cli/stats.expected"));
    const std::string counts = ": resolved=5 kept=5 lines-removed=6\n";
    struct Case {
        std::string args;
        bool from_stdin;
        std::string err;
        std::string out;
    } cases[] = {
        {"-DON -UOFF --stats " + fixture, false, "vnsift: " + fixture + counts, expected},
        {"--stats -DON -UOFF", true, "vnsift: (standard input)" + counts, expected},
        {"--stats -DON -UOFF --symbols " + fixture, false, "vnsift: " + fixture + counts,
         "KEEP\t1\tunknown\nOFF\t1\tundefined\nON\t1\tdefined=1\n"},
        {"--stats " + fixture, false, "vnsift: " + fixture + ": resolved=0 kept=10 lines-removed=0\n",
         read_file_bytes(fixture)},
        // -b leaves the six lines empty: as many lines as the input, six of them removed.
        {"-b -DON -UOFF --stats " + fixture, false, "vnsift: " + fixture + counts,
         "\non\n\n\n\n\n  #if KEEP\n  both\n  #endif\n\n#define X 1\n#if 0\nzero\n#endif\ntail without line end"},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift(c.args, c.from_stdin ? read_file_bytes(fixture) : "");
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // The directives inside a dropped group are not decided themselves: they count as kept
    // and go with their group.
    CliRun nested = vnsift("--stats -UA", "#ifdef A\n#if X\n#endif\n#endif\nend\n");
    EXPECT_EQ(nested.out, "end\n");
    EXPECT_EQ(nested.err, "vnsift: (standard input): resolved=2 kept=2 lines-removed=4\n");
    // A run that ends in a fatal error has no summary, only its message.
    CliRun bad = vnsift("--stats", std::string(70000, 'x'));
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.find("resolved="), std::string::npos) << bad.err;
}

// ---- bad usage -----------------------------------------------------------------------------

TEST(Cli, BadUsageIsOneLineAndStatusTwoAndWritesNothing) {
    Tree t;
    std::string good = t.put("good.c", SECTION);
    std::string missing = (t.root / "missing.c").string();
    std::string out = (t.root / "out").string();
    struct Case {
        std::string args;
        std::string named;  // what the message must name
    } cases[] = {
        {"--frobnicate " + good, "--frobnicate"},
        {"--frobnicate=1 " + good, "--frobnicate"},
        {"-DA -k -o " + out + " " + good, "-k"},
        {good + " -o", "-o"},
        {good + " --config", "--config"},
        {good + " --config=", "--config"},
        {good + " --ext", "--ext"},
        {good + " --output-dir", "--output-dir"},
        {good + " -D", "-D"},
        {"-DA -o " + out + " " + missing, "missing.c"},
        {"-DA --output-dir " + out + " " + good + " " + missing, "missing.c"},
        {"--config " + (t.root / "none.cfg").string() + " -o " + out + " " + good, "none.cfg"},
        {"-o " + out + " " + t.root.string(), t.root.string()},
        {"--symbols --in-place " + good, "--symbols"},
        {"--quiet=yes -o " + out + " " + good, "--quiet"},
        {"-o " + out + " " + good + " " + good, "-o"},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.back(), '\n') << c.args;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.args;
        EXPECT_EQ(t.get("good.c"), SECTION) << c.args;
    }
}

TEST(Cli, AFileWhoseWorkRunsOutOfMemoryFailsWithAMessageAndTheOthersGoOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime does not start within a limit of the address space";
#else
    // The hunks of --diff over 16 MB of sections (every third line goes) take more than
    // the 100 MB the process may have; the small file after it is filtered as ever.
    Tree t;
    std::string sections;
    for (int i = 0; sections.size() < 16000000; ++i) sections += "#ifdef A\nline " + std::to_string(i) + "\n#endif\n";
    t.put("large.c", sections);
    t.put("small.c", SECTION);
    CliRun r = vnsift_in(t.root.string(), "-DA -j 1 --diff large.c small.c", "", "ulimit -v 100000;");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "vnsift: large.c: Error: not filtered: out of memory\n");
    EXPECT_EQ(r.out, "--- a/small.c\n+++ b/small.c\n@@ -1,5 +1 @@\n-#ifdef A\n a\n-#else\n-b\n-#endif\n");
    EXPECT_EQ(t.get("large.c"), sections);
#endif
}

}  // namespace

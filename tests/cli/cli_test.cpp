// vnsift as its users run it: options on the command line and from --config files, one
// fresh run per file, the output modes, recursion into trees, and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

/// Runs vnsift with `args` (shell words), `input` on standard input.
CliRun vnsift(const std::string &args, const std::string &input = "") {
    std::string in = temp_file(input, ".in");
    std::string out = in + ".out";
    std::string err = in + ".err";
    std::string cmd = std::string(VNSIFT_BINARY_DIR) + "/vnsift " + args + " <" + in + " >" + out + " 2>" + err;
    int raw = std::system(cmd.c_str());
    CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file_bytes(out), read_file_bytes(err)};
    return r;
}

struct Tree {
    fs::path root;
    Tree() {
        root = fs::path(temp_file("", ".d"));
        fs::remove(root);
        fs::create_directories(root);
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string put(const std::string &relative, const std::string &content) {
        fs::path p = root / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string get(const std::string &relative) const { return read_file_bytes((root / relative).string()); }
};

const std::string SECTION = "#ifdef A\na\n#else\nb\n#endif\n";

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

}  // namespace

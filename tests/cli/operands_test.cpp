// What the operands give: --output-dir keeps each input's path relative to the working
// directory (a file named) or to the directory named (a file -r found), and refuses, before
// anything is written, a file outside the working directory and two results, or a result
// and an input, at one path; -r names each directory and file it cannot read, in the same
// order whether one thread reads the directories or several read them side by side; the
// files of a tree are taken in the byte order of their paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(CliOperands, OutputDirectoryKeepsThePathRelativeToTheWorkingDirectory) {
    Tree t;
    t.put("col/a/x.c", SECTION);
    t.put("col/b/x.c", "#ifndef A\nno\n#endif\nb\n");
    t.put("top.c", SECTION);
    t.put("tree/deep/y.h", SECTION);
    const std::string absolute = t.path("col/b/x.c");
    CliRun r = vnsift_in(t.root.string(), "-DA --output-dir out col/a/x.c ./col/../top.c " + absolute + " -r tree");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(t.get("out/col/a/x.c"), "a\n");
    EXPECT_EQ(t.get("out/col/b/x.c"), "b\n");
    EXPECT_EQ(t.get("out/top.c"), "a\n");
    EXPECT_EQ(t.get("out/deep/y.h"), "a\n") << "a file -r found: relative to the directory named";
    EXPECT_FALSE(fs::exists(t.root / "out/x.c"));
}

TEST(CliOperands, OutputDirectoryRefusesPathsItCannotGiveBeforeWritingAnything) {
    Tree t;
    t.put("work/a.c", SECTION);
    t.put("work/x.c", SECTION);
    t.put("work/t1/same.c", SECTION);
    t.put("work/t2/same.c", SECTION);
    t.put("elsewhere/b.c", SECTION);
    const std::string work = t.path("work");
    struct Case {
        std::string args;
        std::string err;  // every line of it
    } cases[] = {
        {"--output-dir out a.c ../elsewhere/b.c",
         "vnsift: ../elsewhere/b.c: Error: outside the working directory: no path for it under out\n"},
        {"--output-dir out a.c " + t.path("elsewhere/b.c"),
         "vnsift: " + t.path("elsewhere/b.c") + ": Error: outside the working directory: no path for it under out\n"},
        {"--output-dir out -r t1 t2 a.c", "vnsift: Error: t1/same.c and t2/same.c would both be written to out/same.c\n"},
        {"--output-dir out x.c ./x.c", "vnsift: Error: x.c and ./x.c would both be written to out/x.c\n"},
        {"--output-dir . a.c", "vnsift: a.c: Error: its result would be written over a.c\n"},
        {"--output-dir t1 -r t1", "vnsift: t1/same.c: Error: its result would be written over t1/same.c\n"},
        {"-o out/one.c -r .", "vnsift: Error: -o takes a single input, and the trees named hold 4 files\n"},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift_in(work, "-DA " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_FALSE(fs::exists(t.root / "work/out")) << c.args;
        for (const char *file : {"work/a.c", "work/x.c", "work/t1/same.c", "work/t2/same.c", "elsewhere/b.c"})
            EXPECT_EQ(t.get(file), SECTION) << c.args << ": " << file;
        EXPECT_TRUE(temporary_files_under(t.root).empty()) << c.args;
    }
}

TEST(CliOperands, WhatTheWalkCannotReadIsNamedAndIsTrouble) {
    std::string why;
    std::string runner = unprivileged_runner(why);
    if (!why.empty()) GTEST_SKIP() << why;
    Tree t(true);
    t.put("src/a.c", SECTION);
    t.put("src/locked/hidden.c", SECTION);
    t.put("src/unlisted/seen.c", SECTION);
    t.put("src/secret.c", SECTION);
    t.put("src/z/last.c", SECTION);
    chmod(t.path("src/locked").c_str(), 0);
    chmod(t.path("src/unlisted").c_str(), 0644);  // listed, but its files cannot be reached
    chmod(t.path("src/secret.c").c_str(), 0);
    fs::create_directories(t.root / "out");
    chmod(t.path("out").c_str(), 0777);
    for (const std::string jobs : {"-j 1", "-j 3"}) {
        CliRun r = vnsift_in(t.root.string(), "-DA " + jobs + " -r --output-dir out src", "", runner);
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_TRUE(has(r.err, "vnsift: src/locked: Error: cannot read the directory: Permission denied\n")) << r.err;
        // Where the directory tells the type of its files, the file is found and cannot be
        // opened; elsewhere it cannot even be looked at.
        EXPECT_TRUE(has(r.err, "vnsift: src/unlisted/seen.c: Error: cannot open: Permission denied\n") ||
                    has(r.err, "vnsift: src/unlisted/seen.c: Error: cannot read: Permission denied\n"))
            << r.err;
        EXPECT_TRUE(has(r.err, "vnsift: src/secret.c: Error: cannot open: Permission denied\n")) << r.err;
        EXPECT_EQ(lines_of(r.err), 3) << r.err;
        EXPECT_EQ(t.get("out/a.c"), "a\n") << jobs;
        EXPECT_EQ(t.get("out/z/last.c"), "a\n") << jobs;
        EXPECT_FALSE(fs::exists(t.root / "out/secret.c")) << jobs;
        fs::remove_all(t.root / "out/z");
    }
    chmod(t.path("src/locked").c_str(), 0755);
    chmod(t.path("src/unlisted").c_str(), 0755);
}

TEST(CliOperands, WhatTheWalkCannotReadIsNamedInTheSameOrderUnderEveryJobCount) {
    std::string why;
    std::string runner = unprivileged_runner(why);
    if (!why.empty()) GTEST_SKIP() << why;
    // Directories that cannot be read at several levels, among many that can, a directory
    // listed whose entries cannot be looked at, and files that cannot be opened: with -j
    // the directories of a level are read side by side, and the walk still names what it
    // cannot read in the order one thread reads the tree, and gives the same files.
    Tree t(true);
    for (int d = 0; d < 12; ++d)
        for (int f = 0; f < 3; ++f)
            t.put("src/d" + std::to_string(d) + "/sub/f" + std::to_string(f) + ".c", SECTION);
    const char *const locked[] = {"src/d0/locked", "src/d3/sub/locked", "src/d7/locked", "src/zz_locked", "src/aa_locked"};
    for (const char *dir : locked) {
        t.put(std::string(dir) + "/hidden.c", SECTION);
        chmod(t.path(dir).c_str(), 0);
    }
    t.put("src/d5/unlisted/seen.c", SECTION);
    chmod(t.path("src/d5/unlisted").c_str(), 0644);
    t.put("src/d9/secret.c", SECTION);
    chmod(t.path("src/d9/secret.c").c_str(), 0);
    CliRun reference;
    for (const std::string jobs : {"-j 1", "-j 2", "-j 3", "-j 8"}) {
        CliRun r = vnsift_in(t.root.string(), "-DA " + jobs + " --list-changed -r src", "", runner);
        if (jobs == "-j 1") {
            reference = r;
            EXPECT_EQ(r.status, 2);
            for (const char *dir : locked)
                EXPECT_TRUE(has(r.err, std::string("vnsift: ") + dir + ": Error: cannot read the directory: Permission denied\n"))
                    << r.err;
            EXPECT_TRUE(has(r.err, "vnsift: src/d9/secret.c: Error: cannot open: Permission denied\n")) << r.err;
            EXPECT_EQ(lines_of(r.err), 7) << r.err;
            EXPECT_EQ(lines_of(r.out), 36) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, reference.status) << jobs;
        EXPECT_EQ(r.err, reference.err) << jobs;
        EXPECT_EQ(r.out, reference.out) << jobs;
    }
    for (const char *dir : locked) chmod(t.path(dir).c_str(), 0755);
    chmod(t.path("src/d5/unlisted").c_str(), 0755);
}

TEST(CliOperands, TheFilesOfATreeAreTakenInTheByteOrderOfTheirPaths) {
    // The files of a directory share its part of the path, and the order compares whole
    // paths: "a.h" comes between "a-b/c.h" and "a/b.h" ('-' < '.' < '/'), a name that
    // starts like a directory sorts by the byte after the common part, and bytes from
    // 0x80 up come after every ASCII one.
    const std::vector<std::string> in_order = {
        "src/B.h",   "src/a-b/c.h", "src/a.h",   "src/a/b.h",   "src/a/z.h",       "src/a0.h",
        "src/ab/x.h", "src/d.e/f.h", "src/d/e-f.h", "src/d/e.h", "src/d/e/g.h", "src/\xc3\xa9.h"};
    Tree t;
    // Made in another order than they are taken.
    for (auto it = in_order.rbegin(); it != in_order.rend(); ++it) t.put(*it, SECTION);
    std::string expected;
    for (const std::string &path : in_order) expected += path + "\n";
    for (const std::string jobs : {"-j 1", "-j 3"}) {
        CliRun r = vnsift_in(t.root.string(), "-DA " + jobs + " --list-changed -r src");
        EXPECT_EQ(r.status, 1) << jobs << ": " << r.err;
        EXPECT_EQ(r.out, expected) << jobs;
        // The diff takes them in the same order.
        r = vnsift_in(t.root.string(), "-DA " + jobs + " --diff -r src");
        size_t at = 0;
        for (const std::string &path : in_order) {
            size_t found = r.out.find("+++ b/" + path + "\n", at);
            EXPECT_NE(found, std::string::npos) << jobs << ": " << path << "\n" << r.out;
            if (found != std::string::npos) at = found;
        }
    }
}

}  // namespace

// --diff and --list-changed: previews that write nothing. The diff is a unified diff with
// three lines of context that patch -p1 applies from the working directory, CR LF lines
// and a last line without line end kept as they are; applied, it gives what the run
// writes (checked on random trees and on the fixtures). The exit status says whether any
// file would change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string TWO_HUNKS =
    "l1\nl2\nl3\nl4\n#ifdef A\na\n#else\nb\n#endif\nl10\nl11\nl12\nl13\nl14\nl15\nl16\nl17\n#ifndef A\ngone\n#endif\nl21\n";

TEST(CliDiff, PrintsTheHunksWithThreeLinesOfContext) {
    Tree t;
    t.put("src/two.c", TWO_HUNKS);
    t.put("src/crlf.c", "x\r\n#ifdef B\r\ny\r\n#endif");
    t.put("src/end.c", "#ifdef A\na\n#endif\nend");
    t.put("src/elif.c", "#if X\nx\n#elif A\ny\n#endif\n");
    t.put("src/bytes.c", "\x82\xa0\n#ifdef A\n\x95\x5c\n#endif\n");
    t.put("src/empty.c", "#ifdef B\nx\n#endif\n");
    t.put("src/same.c", "#if X\nsame\n#endif\n");
    t.put("src/my file.c", "#ifdef B\nb\n#endif\nkept\n");
    // Each of these checked by hand.
    const std::string expected =
        "--- a/src/bytes.c\n+++ b/src/bytes.c\n"
        "@@ -1,4 +1,2 @@\n \x82\xa0\n-#ifdef A\n \x95\x5c\n-#endif\n"
        "--- a/src/crlf.c\n+++ b/src/crlf.c\n"
        "@@ -1,4 +1 @@\n x\r\n-#ifdef B\r\n-y\r\n-#endif\n\\ No newline at end of file\n"
        "--- a/src/elif.c\n+++ b/src/elif.c\n"
        "@@ -1,5 +1,5 @@\n #if X\n x\n-#elif A\n+#else\n y\n #endif\n"
        "--- a/src/empty.c\n+++ b/src/empty.c\n"
        "@@ -1,3 +0,0 @@\n-#ifdef B\n-x\n-#endif\n"
        "--- a/src/end.c\n+++ b/src/end.c\n"
        "@@ -1,4 +1,2 @@\n-#ifdef A\n a\n-#endif\n end\n\\ No newline at end of file\n"
        "--- \"a/src/my file.c\"\n+++ \"b/src/my file.c\"\n"
        "@@ -1,4 +1 @@\n-#ifdef B\n-b\n-#endif\n kept\n"
        "--- a/src/two.c\n+++ b/src/two.c\n"
        "@@ -2,11 +2,7 @@\n l2\n l3\n l4\n-#ifdef A\n a\n-#else\n-b\n-#endif\n l10\n l11\n l12\n"
        "@@ -15,7 +11,4 @@\n l15\n l16\n l17\n-#ifndef A\n-gone\n-#endif\n l21\n";
    for (const std::string jobs : {"-j 1", "-j 3"}) {
        CliRun r = vnsift_in(t.root.string(), "-DA -UB " + jobs + " --diff -r src");
        EXPECT_EQ(r.status, 1) << jobs << ": " << r.err;
        EXPECT_EQ(r.err, "") << jobs;
        EXPECT_TRUE(r.out == expected) << jobs << ":\n" << r.out;
    }
    // A path from the working directory's root, and standard input as "-".
    CliRun r = vnsift_in(t.path("src"), "-DA --diff " + t.path("src/end.c"));
    EXPECT_TRUE(has(r.out, "--- a/end.c\n+++ b/end.c\n@@ -1,4 +1,2 @@\n")) << r.out;
    r = vnsift("-DA --diff", "#ifdef A\na\n#endif\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "--- -\n+++ -\n@@ -1,3 +1 @@\n-#ifdef A\n a\n-#endif\n");
    r = vnsift("-DA --diff " + t.path("src/two.c"));
    const std::string outside = fs::path(t.path("src/two.c")).relative_path().generic_string();
    EXPECT_TRUE(has(r.out, "--- a/" + outside + "\n+++ b/" + outside + "\n")) << "outside the working directory: "
                                                                                  << r.out.substr(0, 200);
}

TEST(CliDiff, PreviewsWriteNothingAndTheStatusSaysWhetherAnythingWouldChange) {
    Tree t;
    t.put("src/change.c", SECTION);
    t.put("src/sub/same.h", "#if X\nsame\n#endif\n");
    t.put("src/other.c", SECTION);
    t.put("src/bad.c", std::string(70000, 'x'));  // a run that ends in a fatal error
    fs::create_symlink("change.c", t.root / "src/link.c");
    const std::string root = t.root.string();
    struct Case {
        std::string args;
        int status;
        std::string out;
    } cases[] = {
        {"-DA --list-changed -r src/change.c src/sub", 1, "src/change.c\n"},
        {"-DA --list-changed --in-place=.orig -r src/sub src/change.c src/link.c src/other.c", 1,
         "src/change.c\nsrc/other.c\n"},
        {"-DA --list-changed --output-dir out src/change.c src/sub/same.h", 1, "src/change.c\n"},
        {"-DZ --list-changed -r src/sub src/change.c", 0, ""},
        {"-DZ --diff -r src/sub src/change.c", 0, ""},
        {"-DA --list-changed -o one.c src/change.c", 1, "src/change.c\n"},
        {"-DA --list-changed -", 1, "-\n"},
        {"-DA --diff -r src", 2, ""},
        {"-DA --list-changed -r src", 2, "src/change.c\nsrc/link.c\nsrc/other.c\n"},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift_in(root, c.args, SECTION);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        if (c.args.find("--diff") == std::string::npos) {
            EXPECT_EQ(r.out, c.out) << c.args;
        } else if (c.status == 2) {
            EXPECT_TRUE(has(r.out, "--- a/src/change.c\n")) << c.args;
        }
        EXPECT_EQ(t.get("src/change.c"), SECTION) << c.args;
        EXPECT_EQ(t.get("src/other.c"), SECTION) << c.args;
        EXPECT_FALSE(fs::exists(t.root / "out")) << c.args;
        EXPECT_FALSE(fs::exists(t.root / "one.c")) << c.args;
        EXPECT_FALSE(fs::exists(t.root / "src/change.c.orig")) << c.args;
        EXPECT_TRUE(temporary_files_under(t.root).empty()) << c.args;
    }
    // --changed-status says the same.
    EXPECT_EQ(vnsift_in(root, "-DA --changed-status --diff src/change.c").status, 1);
    // Bad usage: previews are not listings.
    for (const std::string args : {"--diff --list-changed src/change.c", "--symbols --diff src/change.c",
                                   "--list-changed --symbols src/change.c", "--diff=yes src/change.c"}) {
        CliRun r = vnsift_in(root, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(lines_of(r.err), 1) << args << ": " << r.err;
    }
}

// ---- patch applies it ---------------------------------------------------------------------

bool patch_works() { return std::system("patch --version >/dev/null 2>&1") == 0; }

/// Filters the tree `src` under `root` with `options` two ways: into `root/expected` with
/// --output-dir, and as a diff applied with patch -p1 to a copy in `root/applied`; the
/// copy must come out as the results. `what` names the case in failures.
void expect_diff_reproduces_results(const Tree &t, const std::string &options, const std::string &what) {
    const std::string root = t.root.string();
    CliRun written = vnsift_in(root, options + " -r --output-dir expected src");
    CliRun diff = vnsift_in(root, options + " --diff -r src");
    ASSERT_EQ(diff.status == 2, written.status == 2) << what << ": " << diff.err << written.err;
    fs::remove_all(t.root / "applied");
    fs::create_directories(t.root / "applied");
    fs::copy(t.root / "src", t.root / "applied/src", fs::copy_options::recursive);
    std::string patch_file = temp_file(diff.out, ".patch");
    std::string said = temp_file("", ".said");
    std::string cmd = "cd '" + root + "/applied' && patch -p1 --batch --quiet --no-backup-if-mismatch <" + patch_file +
                      " >" + said + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << what << ": patch said " << read_file_bytes(said);
    std::remove(patch_file.c_str());
    std::remove(said.c_str());
    int files = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(t.root / "src", ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        fs::path relative = it->path().lexically_relative(t.root / "src");
        std::string applied = read_file_bytes((t.root / "applied/src" / relative).string());
        std::string result = read_file_bytes((t.root / "expected" / relative).string());
        EXPECT_TRUE(applied == result) << what << ": " << relative.string() << " patched:\n"
                                       << applied.substr(0, 400) << "\nfiltered:\n"
                                       << result.substr(0, 400);
        ++files;
    }
    EXPECT_GT(files, 0) << what;
    for (fs::recursive_directory_iterator it(t.root / "applied", ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        EXPECT_TRUE(ext != ".rej" && ext != ".orig") << what << ": patch left " << it->path().string();
    }
}

/// A random source: like lines over and over (the hard case for a line diff), directives
/// nested up to four deep that -DA -UB decide or leave, CR LF lines in some files and
/// among LF lines in others, bytes from 0x80 up, now and then no line end at the end.
std::string random_source(std::mt19937 &rng) {
    static const char *const plain[] = {"x;", "y;", "{", "}", "", "int v = 1;", "/* note */", "  indented",
                                        "\x82\xa0 \x95\x5c", "caf\xc3\xa9;", "return 0;", "#define D 1"};
    static const char *const openers[] = {"#ifdef A", "#ifndef A",    "#ifdef B",   "#if defined(A) && !defined(B)",
                                          "#if U",    "#ifdef U",     "#if A || U", "#ifndef B"};
    static const char *const middles[] = {"#else", "#elif A", "#elif U", "#elif defined(B)"};
    const unsigned crlf_in = rng() % 3;  // 0: LF lines, 1: CR LF lines, 2: mixed
    const int lines = static_cast<int>(rng() % 80);
    std::string text;
    int depth = 0;
    for (int i = 0; i < lines; ++i) {
        unsigned pick = rng() % 12;
        std::string line;
        if (pick < 2 && depth < 4) {
            line = openers[rng() % std::size(openers)];
            ++depth;
        } else if (pick == 2 && depth > 0) {
            line = middles[rng() % std::size(middles)];
        } else if (pick == 3 && depth > 0) {
            line = "#endif";
            --depth;
        } else {
            line = plain[rng() % std::size(plain)];
        }
        bool crlf = crlf_in == 1 || (crlf_in == 2 && rng() % 2 == 0);
        text += line + (crlf ? "\r\n" : "\n");
    }
    for (; depth > 0; --depth) text += "#endif\n";
    if (rng() % 4 == 0 && !text.empty()) text.pop_back();
    return text;
}

TEST(CliDiff, AppliedWithPatchItGivesTheResultsOfRandomTrees) {
    if (!patch_works()) GTEST_SKIP() << "no patch program here to apply the diffs with";
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        Tree t;
        for (int f = 0; f < 40; ++f)
            t.put("src/d" + std::to_string(f % 5) + "/f" + std::to_string(f) + (f % 3 ? ".c" : ".h"),
                  random_source(rng));
        expect_diff_reproduces_results(t, "-DA -UB", "seed " + std::to_string(seed));
    }
}

TEST(CliDiff, AppliedWithPatchItGivesTheResultsOfTheFixtures) {
    if (!patch_works()) GTEST_SKIP() << "no patch program here to apply the diffs with";
    const fs::path fixtures = source_path("fixtures");
    int seen = 0;
    for (const auto &entry : fs::recursive_directory_iterator(fixtures)) {
        std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".c" && ext != ".in")) continue;
        Tree t;
        t.put("src/" + entry.path().stem().string() + ".c", read_file_bytes(entry.path().string()));
        fs::path cfg = entry.path();
        cfg.replace_extension(".cfg");
        std::string options = "-DA -UB";
        if (fs::exists(cfg)) {
            std::string text = read_file_bytes(cfg.string());
            for (size_t at; (at = text.find("@FIXTURES@")) != std::string::npos;)
                text.replace(at, 10, entry.path().parent_path().string());
            options = "--config " + t.put("options.cfg", text);
        }
        expect_diff_reproduces_results(t, options, entry.path().string());
        ++seen;
    }
    EXPECT_GT(seen, 20);
}

TEST(CliDiff, ALargeFileShowsOnlyItsChanges) {
    // 20,000 different lines, which the numbering of the lines meets as its table grows,
    // and one dropped group among them and one more after the twice repeated last line:
    // two hunks, whatever the size.
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        if (i == 10000) text += "#ifdef B\nint b;\n#endif\n";
        text += "int v" + std::to_string(i) + ";\n";
    }
    text += "int v19999;\n#ifndef B\nint c;\n#endif\nint end;\n";
    Tree t;
    t.put("src/big.c", text);
    // Checked by hand: v0 is line 1, so v9997 is line 9,998 of both texts; after the first
    // hunk the result is three lines shorter.
    const std::string expected =
        "--- a/src/big.c\n+++ b/src/big.c\n"
        "@@ -9998,9 +9998,6 @@\n int v9997;\n int v9998;\n int v9999;\n-#ifdef B\n-int b;\n-#endif\n"
        " int v10000;\n int v10001;\n int v10002;\n"
        "@@ -20002,7 +19999,5 @@\n int v19998;\n int v19999;\n int v19999;\n-#ifndef B\n int c;\n-#endif\n"
        " int end;\n";
    CliRun r = vnsift_in(t.root.string(), "-UB --diff src/big.c");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.out == expected) << r.out;
}

TEST(CliDiff, AppliedWithPatchItGivesTheResultOfALargeFileOfLikeLines) {
    // Thousands of dropped lines among thousands of the same two lines: past the cost at
    // which the comparison takes the best split it has found.
    if (!patch_works()) GTEST_SKIP() << "no patch program here to apply the diffs with";
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 30000; ++i) {
        if (rng() % 8 == 0) {
            text += "#ifdef B\n";
            for (unsigned n = 1 + rng() % 3; n > 0; --n) text += rng() % 2 ? "x\n" : "y\n";
            text += "#endif\n";
        }
        text += rng() % 2 ? "x\n" : "y\n";
    }
    Tree t;
    t.put("src/like.c", text);
    expect_diff_reproduces_results(t, "-UB", "like lines");
}

}  // namespace

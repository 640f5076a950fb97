// vnsift -j: files filtered side by side give what one after the other gives (standard
// output, standard error, the exit status and the files written, in every output mode),
// the configuration is read once per invocation, and bad job counts are bad usage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

/// -j 1 first (the reference), then the counts compared with it; "" is the default.
const std::vector<std::string> JOB_COUNTS = {"-j 1", "-j 2", "-j3", "--jobs=8", ""};

/// Names and reports of the runs over the mixed tree: errors and warnings shown.
const std::string NAMES = "-E -W all -DA -UB";

bool running_as_root() { return geteuid() == 0; }

/// How the snapshots write permissions: in octal, as chmod takes them.
std::string mode_text(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "mode %o", mode);
    return text;
}

/// The permissions of a new file and of a new directory under the test's umask.
std::string new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return mode_text(0666u & ~mask);
}
std::string new_directory_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return mode_text(0777u & ~mask);
}

/// A file of ordinary sections, large enough to finish after the small files started
/// after it.
std::string big_file(int id) {
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "#ifdef A\nbig" + std::to_string(id) + " line " + std::to_string(i) + "\n#else\ngone\n#endif\n";
    return text;
}

/// Writes the mixed tree under `dir`: files whose output changes and files whose output
/// does not, errors, warnings, files for --symbols, CRLF lines and a last line without a
/// line end, three large files, a run ending in a fatal error (a line over 65535 bytes),
/// a file that cannot be read (unless running as root), and a file -r does not take.
/// Every file's text names it, so a result in the wrong place shows.
void write_mixed_tree(const fs::path &dir) {
    auto put = [&dir](const std::string &relative, const std::string &content) {
        fs::path p = dir / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    };
    for (int d = 0; d < 5; ++d) {
        for (int f = 0; f < 60; ++f) {
            std::string id = std::to_string(d) + "_" + std::to_string(f);
            std::string text;
            switch (f % 6) {
            case 0: text = "#ifdef A\nA" + id + "\n#else\nB" + id + "\n#endif\n"; break;
            case 1: text = "/* " + id + " */\nplain " + id + "\n#if UNKNOWN\nx\n#endif\n"; break;
            case 2: text = "stray " + id + "\n#endif\n"; break;
            case 3: text = "/* " + id + " /* */\n#ifndef A\nno\n#endif\nyes\n"; break;
            case 4: text = "#if defined(B) || N" + std::to_string(f % 7) + " > 1\n" + id + "\n#elif A\n#endif\n"; break;
            case 5: text = "#ifdef A\r\nx" + id + "\r\n#endif\r\n#if 1 +\r\n#endif\r\nend " + id; break;
            }
            put("d" + std::to_string(d) + "/" + (f % 4 == 0 ? "sub/" : "") + "f" + std::to_string(f) +
                    (f % 2 ? ".h" : ".c"),
                text);
        }
    }
    put("big/a.c", big_file(1));
    put("d2/big.c", big_file(2));
    put("d4/zz.h", big_file(3));
    put("bad/huge.c", "before\n" + std::string(70000, 'x') + "\nafter\n");
    put("bad/locked.c", SECTION);
    chmod((dir / "bad/locked.c").c_str(), 0);
    put("notes.txt", SECTION);
}

/// Everything under a directory: each path with its permissions, and each file's bytes.
std::map<std::string, std::string> snapshot(const fs::path &dir) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        std::string what = mode_text(st.st_mode & 07777) + (S_ISDIR(st.st_mode) ? " directory" : ": ");
        if (S_ISREG(st.st_mode)) what += read_file_bytes(it->path().string());
        entries[it->path().lexically_relative(dir).string()] = what;
    }
    return entries;
}

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

/// Where `now` departs from `expected`: the line of each there.
std::string first_difference(const std::string &now, const std::string &expected) {
    size_t at = 0;
    while (at < now.size() && at < expected.size() && now[at] == expected[at]) ++at;
    size_t line = now.rfind('\n', at == 0 ? 0 : at - 1);
    line = line == std::string::npos || at == 0 ? 0 : line + 1;
    return "differs at byte " + std::to_string(at) + ": '" + first_line(now.substr(line)) + "' instead of '" +
           first_line(expected.substr(line)) + "'";
}

/// What a run left: its status and streams, and the directory it wrote into.
struct Outcome {
    CliRun run;
    std::map<std::string, std::string> written;
};

/// Runs `args` under every job count, each after `prepare` (which gives the run a fresh
/// directory to write into), and expects of each what -j 1 gave. Returns -j 1's outcome.
Outcome same_under_every_job_count(const std::string &args, const std::string &input, const fs::path &written,
                                   const std::function<void()> &prepare) {
    Outcome reference;
    for (const std::string &jobs : JOB_COUNTS) {
        prepare();
        Outcome now{vnsift(jobs + " " + args, input),
                    written.empty() ? std::map<std::string, std::string>{} : snapshot(written)};
        if (jobs == JOB_COUNTS.front()) {
            reference = now;
            continue;
        }
        const std::string what = "'" + jobs + "' against -j 1: vnsift " + args;
        EXPECT_EQ(now.run.status, reference.run.status) << what;
        EXPECT_TRUE(now.run.out == reference.run.out)
            << what << ": standard output " << first_difference(now.run.out, reference.run.out);
        EXPECT_TRUE(now.run.err == reference.run.err)
            << what << ": standard error " << first_difference(now.run.err, reference.run.err);
        std::vector<std::string> differences;
        for (const auto &[path, content] : reference.written) {
            if (!now.written.count(path))
                differences.push_back(path + " is missing");
            else if (now.written.at(path) != content)
                differences.push_back(path + " is '" + first_line(now.written.at(path)) + "' instead of '" +
                                      first_line(content) + "'");
        }
        for (const auto &entry : now.written)
            if (!reference.written.count(entry.first)) differences.push_back(entry.first + " was not there with -j 1");
        if (!differences.empty()) {
            std::string shown;
            for (size_t i = 0; i < differences.size() && i < 5; ++i) shown += "\n  " + differences[i];
            ADD_FAILURE() << what << ": " << differences.size() << " paths differ, among them:" << shown;
        }
    }
    return reference;
}

/// The mixed tree, read only by the runs, and a place for what they write.
class MixedTree : public ::testing::Test {
protected:
    Tree t;
    fs::path src;
    std::string in_src(const std::string &relative) const { return (src / relative).string(); }
    void SetUp() override {
        src = t.root / "src";
        write_mixed_tree(src);
    }
    /// What -j 1 says of the files with trouble, to be sure the tree holds them.
    void expect_trouble_reported(const CliRun &r) const {
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(has(r.err, in_src("bad/huge.c") + ": Error: not filtered: the run ended in a fatal error")) << r.err;
        if (!running_as_root()) {
            EXPECT_TRUE(has(r.err, in_src("bad/locked.c") + ": Error: cannot open")) << r.err;
        }
    }
};

TEST_F(MixedTree, StandardOutputWithSeveralFilesIsTheSame) {
    const auto nothing = [] {};
    Outcome all =
        same_under_every_job_count(NAMES + " --stats --changed-status -r " + src.string() + " - " + in_src("d1/f1.h"),
                                   "#ifdef A\nfrom standard input\n#endif\n", {}, nothing);
    expect_trouble_reported(all.run);
    EXPECT_TRUE(has(all.run.out, "A0_0\n"));
    EXPECT_TRUE(has(all.run.out, "from standard input\n/* 1_1 */\nplain 1_1\n"))
        << "standard input, then the last operand";
    EXPECT_TRUE(has(all.run.err, in_src("d0/f2.c") + ": 2: Error:")) << all.run.err;
    EXPECT_TRUE(has(all.run.err, in_src("d0/f3.h") + ": 1: Warning:")) << all.run.err;
    EXPECT_TRUE(has(all.run.err, "vnsift: (standard input): resolved=2 kept=0 lines-removed=2\n")) << all.run.err;

    // Without the files in trouble the status tells whether anything changed.
    Outcome changed = same_under_every_job_count(
        NAMES + " --changed-status -r " + in_src("d0") + " " + in_src("big") + " " + in_src("d3"), "", {}, nothing);
    EXPECT_EQ(changed.run.status, 1) << changed.run.err;
    Outcome unchanged = same_under_every_job_count(
        "-E -W all -DNOTHING --changed-status -r " + in_src("d1") + " " + in_src("d2"), "", {}, nothing);
    EXPECT_EQ(unchanged.run.status, 0) << unchanged.run.err;
    EXPECT_TRUE(has(unchanged.run.err, "Error")) << "errors are shown and are not trouble";
}

TEST(CliParallel, ResultsBeyondWhatIsKeptForStandardOutputAreTheSame) {
    // With -j a thread keeps a result for standard output until the files before it are
    // written, within a budget of 16 MiB by the files' sizes, and writes it straight there
    // when its turn has come: here a file of 17 MB that waits for its turn, small files
    // after it that fill the budget while it is written, files that are no text and a file
    // with an error both first and among those kept.
    Tree t;
    const fs::path dir = t.root / "src";
    const auto put = [&dir](const std::string &relative, const std::string &content) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary) << content;
    };
    put("a0_nul.c", std::string("no text\0here\n", 13));
    put("a1.c", SECTION);
    std::string large;
    large.reserve(17u << 20);
    for (int i = 0; large.size() < (17u << 20); ++i) large += "large line " + std::to_string(i) + "\n";
    put("b_large.c", large + SECTION);
    for (int f = 0; f < 12; ++f) {
        std::string text;
        for (int i = 0; text.size() < 100000; ++i)
            text += "#ifdef A\nkept " + std::to_string(f) + " " + std::to_string(i) + "\n#else\ngone\n#endif\n";
        put("c/f" + std::to_string(100 + f) + ".c", text);
    }
    put("c/f105_nul.c", std::string("#ifdef A\n\0\n#endif\n", 18));
    put("c/f106_error.c", "#if 1 +\n#endif\n" + SECTION);
    const auto nothing = [] {};
    Outcome out = same_under_every_job_count(NAMES + " --stats -r " + dir.string(), "", {}, nothing);
    EXPECT_EQ(out.run.status, 2) << out.run.err;
    EXPECT_TRUE(has(out.run.err, (dir / "a0_nul.c").string() + ": Error: not filtered:")) << out.run.err;
    EXPECT_TRUE(has(out.run.err, (dir / "c/f105_nul.c").string() + ": Error: not filtered:")) << out.run.err;
    EXPECT_TRUE(has(out.run.err, (dir / "c/f106_error.c").string() + ": 1: Error:")) << out.run.err;
    EXPECT_TRUE(has(out.run.out, large + "a\n")) << "the large file's result, whole";
    // The hunks of --diff count twice their files' sizes (without the large file, whose
    // diff takes long to work out).
    Outcome diff = same_under_every_job_count(NAMES + " --diff -r " + (dir / "c").string() + " " + (dir / "a1.c").string(),
                                              "", {}, nothing);
    EXPECT_EQ(diff.run.status, 2) << diff.run.err;
    EXPECT_TRUE(has(diff.run.out, "+++ b/")) << diff.run.err;
}

TEST_F(MixedTree, SymbolsListingIsTheSame) {
    const auto nothing = [] {};
    Outcome listed = same_under_every_job_count("--symbols " + NAMES + " -r " + src.string(), "", {}, nothing);
    expect_trouble_reported(listed.run);
    // Five directories of twenty #ifdef A, ten #ifndef A and ten #elif A, and 18,000 #ifdef A
    // of the big files; root reads the locked file's #ifdef A as well.
    const std::string a_count = running_as_root() ? "18201" : "18200";
    EXPECT_TRUE(has(listed.run.out, "A\t" + a_count + "\tdefined=1\n")) << listed.run.out;
    EXPECT_TRUE(has(listed.run.out, "B\t50\tundefined\n")) << listed.run.out;

    const fs::path names = t.root / "names";
    Outcome to_file = same_under_every_job_count(
        "--symbols " + NAMES + " -o " + (names / "list.txt").string() + " -r " + in_src("d0") + " " + in_src("d2"), "",
        names, [&] {
            fs::remove_all(names);
            fs::create_directories(names);
        });
    EXPECT_EQ(to_file.run.status, 0) << to_file.run.err;
    EXPECT_EQ(to_file.run.out, "");
    EXPECT_TRUE(has(to_file.written["list.txt"], "B\t20\tundefined\n"));
}

TEST_F(MixedTree, OutputDirectoryIsTheSame) {
    const fs::path out = t.root / "out";
    Outcome r = same_under_every_job_count(
        NAMES + " --stats --changed-status -r --output-dir " + out.string() + " " + src.string(), "", out,
        [&] { fs::remove_all(out); });
    expect_trouble_reported(r.run);
    EXPECT_EQ(r.run.out, "");
    EXPECT_EQ(r.written["d0/sub/f0.c"], new_file_mode() + ": A0_0\n");
    EXPECT_EQ(r.written["d3/f1.h"], new_file_mode() + ": /* 3_1 */\nplain 3_1\n#if UNKNOWN\nx\n#endif\n");
    EXPECT_EQ(r.written["d0/sub"], new_directory_mode() + " directory");
    EXPECT_FALSE(r.written.count("bad/huge.c"));
    EXPECT_FALSE(r.written.count("notes.txt"));
    EXPECT_TRUE(snapshot(src) == [&] {
        Tree fresh;
        write_mixed_tree(fresh.root);
        return snapshot(fresh.root);
    }()) << "the sources are left as they were";
}

TEST_F(MixedTree, InPlaceWithBackupIsTheSame) {
    const fs::path work = t.root / "work";
    Outcome r = same_under_every_job_count(NAMES + " --stats --in-place=.orig -r " + work.string(), "", work, [&] {
        fs::remove_all(work);
        write_mixed_tree(work);
    });
    EXPECT_EQ(r.run.status, 2);
    EXPECT_TRUE(has(r.run.err,
                    (work / "bad/huge.c").string() + ": Error: not filtered: the run ended in a fatal error; left as it was"))
        << r.run.err;
    EXPECT_EQ(r.run.out, "");
    EXPECT_EQ(r.written["d0/sub/f0.c"], new_file_mode() + ": A0_0\n");
    EXPECT_EQ(r.written["d0/sub/f0.c.orig"], new_file_mode() + ": #ifdef A\nA0_0\n#else\nB0_0\n#endif\n");
    EXPECT_EQ(r.written["bad/huge.c"], new_file_mode() + ": before\n" + std::string(70000, 'x') + "\nafter\n");
    EXPECT_FALSE(r.written.count("bad/huge.c.orig"));
}

/// A tree rewritten in place whose files are reached more than once: through symbolic
/// links before and after them in file order, by a second name (a hard link), and named
/// again, as a file and as a tree. With -j such a tree's files are looked up side by side
/// before the jobs are decided; each file is still rewritten once (a second rewrite would
/// find its backup), at the place of the first path that reaches it.
TEST_F(MixedTree, InPlaceThroughLinksIsTheSame) {
    const fs::path work = t.root / "work";
    const fs::path outside = t.root / "outside.c";
    Outcome r = same_under_every_job_count(
        NAMES + " --in-place=.orig -r " + work.string() + " " + (work / "d1/f6.c").string() + " " + (work / "d2").string(),
        "", work, [&] {
            fs::remove_all(work);
            write_mixed_tree(work);
            std::ofstream(outside, std::ios::binary) << SECTION;
            fs::create_symlink("../d3/f6.c", work / "d0/a_link.c");   // before d3/f6.c
            fs::create_symlink("../d2/f6.c", work / "d4/z_link.c");   // after d2/f6.c
            fs::create_symlink(outside, work / "d1/out_link.c");
            fs::create_hard_link(work / "d2/f18.c", work / "d2/hard.c");
        });
    EXPECT_EQ(r.run.status, 2);
    EXPECT_FALSE(has(r.run.err, "exists already")) << r.run.err;
    EXPECT_TRUE(has(r.run.err, (work / "d1/out_link.c").string() + ": Warning: a symbolic link to ")) << r.run.err;
    const std::string orig = new_file_mode() + ": #ifdef A\n";
    EXPECT_EQ(r.written["d3/f6.c"], new_file_mode() + ": A3_6\n");
    EXPECT_EQ(r.written["d3/f6.c.orig"], orig + "A3_6\n#else\nB3_6\n#endif\n");
    EXPECT_EQ(r.written["d2/f6.c"], new_file_mode() + ": A2_6\n");
    EXPECT_EQ(r.written["d1/f6.c.orig"], orig + "A1_6\n#else\nB1_6\n#endif\n");
    EXPECT_EQ(r.written["d2/f18.c"], new_file_mode() + ": A2_18\n");
    EXPECT_EQ(r.written["d2/hard.c"], new_file_mode() + ": A2_18\n");
    EXPECT_EQ(r.written["d2/hard.c.orig"], orig + "A2_18\n#else\nB2_18\n#endif\n");
    EXPECT_FALSE(r.written.count("d0/a_link.c.orig"));
    EXPECT_EQ(read_file_bytes(outside.string()), SECTION);
}

TEST_F(MixedTree, OutputFileOfOneInputIsTheSame) {
    const fs::path out = t.root / "one";
    const auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
    };
    Outcome big = same_under_every_job_count(NAMES + " --stats -o " + (out / "a.c").string() + " " + in_src("big/a.c"),
                                             "", out, fresh);
    EXPECT_EQ(big.run.status, 0) << big.run.err;
    EXPECT_EQ(big.run.err, "vnsift: " + in_src("big/a.c") + ": resolved=18000 kept=0 lines-removed=24000\n");
    EXPECT_TRUE(has(big.written["a.c"], "big1 line 5999\n"));
    Outcome fatal = same_under_every_job_count(NAMES + " -o " + (out / "huge.c").string() + " " + in_src("bad/huge.c"),
                                               "", out, fresh);
    EXPECT_EQ(fatal.run.status, 2);
    EXPECT_TRUE(fatal.written.empty()) << "nothing is written for a run that ends in a fatal error";
}

TEST(CliParallel, TheConfigurationIsReadOncePerInvocation) {
    // The load file's stray #endif is reported once, not once per file, and what it
    // defines and undefines decides every file.
    Tree t;
    std::string load = t.put("load.h", "#define L 1\n#endif\n#undef U\n");
    std::string files;
    std::string expected;
    for (const char *n : {"1", "2", "3"}) {
        files += " " + t.put(std::string("f") + n + ".c",
                             std::string("#ifdef L\nyes") + n + "\n#else\nno\n#endif\n#ifndef U\nu\n#endif\n");
        expected += std::string("yes") + n + "\nu\n";
    }
    for (const std::string jobs : {"-j 1", "-j 3"}) {
        CliRun r = vnsift(jobs + " -E -l " + load + files);
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_EQ(r.out, expected) << jobs;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << jobs << ": " << r.err;
        EXPECT_TRUE(has(r.err, "Not in a #if (#ifdef) section\n")) << jobs << ": " << r.err;
    }
}

TEST(CliParallel, BadJobCountsAreBadUsage) {
    Tree t;
    std::string good = t.put("good.c", SECTION);
    std::string out = (t.root / "out.c").string();
    struct Case {
        std::string args;
        std::string named;  // what the message must name
    } cases[] = {
        {"-j 0 ", "-j"},
        {"-j x ", "-j"},
        {"-j 1025 ", "-j"},
        {"-j1025 ", "-j"},
        {"-j 2x ", "-j"},
        {"-j -1 ", "-j"},
        {"--jobs= ", "--jobs"},
        {"--jobs 0 ", "--jobs"},
        {"--jobs=99999999999999999999 ", "--jobs"},
        {"-DA -o " + out + " " + good + " -j", "-j"},
        {"-DA -o " + out + " " + good + " --jobs", "--jobs"},
    };
    for (const Case &c : cases) {
        std::string args = c.args.back() == ' ' ? c.args + "-DA -o " + out + " " + good : c.args;
        CliRun r = vnsift(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_TRUE(has(r.err, c.named)) << args << ": " << r.err;
        EXPECT_FALSE(fs::exists(out)) << args;
        EXPECT_EQ(t.get("good.c"), SECTION) << args;
    }
    for (const std::string jobs : {"-j 1", "-j1024", "--jobs=2", "--jobs 3"}) {
        CliRun r = vnsift(jobs + " -DA -o " + out + " " + good);
        EXPECT_EQ(r.status, 0) << jobs << ": " << r.err;
        EXPECT_EQ(t.get("out.c"), "a\n") << jobs;
        fs::remove(out);
    }
}

}  // namespace

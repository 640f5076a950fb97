// A tree of more files than the tool takes up at once (a part, 32,768 files) is gone
// through a part at a time: its files come in the byte order of their paths across the
// parts, and in place each file is rewritten once, whichever part the links that lead to
// it and the file itself fall in (a rewrite gives a file a new identity, so a file
// rewritten in one part is not known by its identity in the next), also where the trees
// named overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int DIRECTORIES = 360;
constexpr int FILES_EACH = 100;  // 36,000 files in all, more than a part

/// The tree: many directories of small headers, names whose order is easy to get wrong
/// ('-' < '.' < '/' < '0'), a file no walk takes up (data.txt), and links to files
/// before and after them in the order, across the parts. `changing`: every file holds a
/// section the names decide; else only the files links lead to and some others do, and
/// the rest are left as they are (a rewrite in place of every file of so large a tree
/// takes a minute on a disk that discards what it frees).
class LargeTree : public ::testing::Test {
protected:
    void make(bool changing) {
        for (int d = 0; d < DIRECTORIES; ++d) {
            const std::string dir = "src/d" + std::to_string(1000 + d) + "/";
            for (int f = 0; f < FILES_EACH; ++f) add(dir + "f" + std::to_string(f) + ".h", changing || (d * FILES_EACH + f) % 997 == 0);
        }
        for (const char *name : {"src/a-b/c.h", "src/a.h", "src/a/b.h", "src/a0.h", "src/zz/late.h"}) add(name, true);
        for (const char *linked_from_outside : {"src/d1000/f7.h", "src/d1359/f99.h"}) {
            t.put(linked_from_outside, SECTION);
            changed.insert(linked_from_outside);
        }
        t.put("src/data.txt", SECTION);
        link("src/0first.h", "zz/late.h");           // before its file, which is in the last part
        link("src/zz/back.h", "../a.h");             // after its file, which is in the first part
        link("src/d1100/to_data.h", "../data.txt");  // a file of no walk, reached twice
        link("src/zz/to_data.h", "../data.txt");
    }

    void add(const std::string &path, bool changes) {
        t.put(path, changes ? SECTION : PLAIN);
        files.push_back(path);
        if (changes) changed.insert(path);
    }
    void link(const std::string &path, const std::string &to) {
        fs::create_symlink(to, t.root / path);
        links.push_back(path);
    }
    /// Every file that changes as it was, and no backup.
    void restore() {
        for (const std::string &path : changed) {
            std::ofstream(t.root / path, std::ios::binary | std::ios::trunc) << SECTION;
            fs::remove(t.root / (path + ".orig"));
        }
        std::ofstream(t.root / "src/data.txt", std::ios::binary | std::ios::trunc) << SECTION;
        fs::remove(t.root / "src/data.txt.orig");
    }
    /// Each file that changes rewritten once: its result, and beside it the text before (a
    /// second rewrite would have put the first one's result there); the others as they
    /// were, no link rewritten as a file.
    void expect_each_rewritten_once(const std::string &how) {
        size_t wrong = 0;
        for (const std::string &path : files) {
            const bool changes = changed.count(path) != 0;
            if (t.get(path) != (changes ? "a\n" : PLAIN)) ++wrong;
            if (changes ? t.get(path + ".orig") != SECTION : fs::exists(t.root / (path + ".orig"))) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << how;
        EXPECT_EQ(t.get("src/data.txt"), "a\n") << how;
        EXPECT_EQ(t.get("src/data.txt.orig"), SECTION) << how;
        for (const std::string &path : links) {
            EXPECT_TRUE(fs::is_symlink(t.root / path)) << how << ": " << path;
            EXPECT_FALSE(fs::exists(fs::symlink_status(t.root / (path + ".orig")))) << how << ": " << path;
        }
    }

    const std::string PLAIN = "int unchanged;\n";
    Tree t;
    std::vector<std::string> files;  ///< the sources that are no links
    std::set<std::string> changed;   ///< those of them a rewrite changes
    std::vector<std::string> links;
};

TEST_F(LargeTree, ItsFilesComeInTheByteOrderOfTheirPathsAcrossTheParts) {
    make(true);
    std::vector<std::string> all = files;
    all.insert(all.end(), links.begin(), links.end());
    std::sort(all.begin(), all.end());
    std::string expected;
    for (const std::string &path : all) expected += path + "\n";
    for (const std::string jobs : {"-j 1", "-j 3"}) {
        CliRun r = vnsift_in(t.root.string(), "-DA --list-changed " + jobs + " -r src");
        EXPECT_EQ(r.status, 1) << jobs << ": " << r.err;
        EXPECT_EQ(r.err, "") << jobs;
        EXPECT_TRUE(r.out == expected) << jobs << ": " << lines_of(r.out) << " lines, " << all.size() << " wanted";
    }
}

/// Of each file the --stats lines name, how many name it.
std::map<std::string, int> named_by_stats(const std::string &err) {
    std::map<std::string, int> named;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        const size_t colon = line.find(": resolved=");
        if (line.rfind("vnsift: ", 0) == 0 && colon != std::string::npos) ++named[line.substr(8, colon - 8)];
        at = end + 1;
    }
    return named;
}

/// Each path of `run` filtered once, and those of `passed_over` not at all: the first
/// path in the order that leads to a file rewrites it, and a file filtered a second time
/// (its result left as it is) would still be named.
void expect_filtered_once(const std::map<std::string, int> &named, const std::vector<std::string> &run,
                          const std::vector<std::string> &passed_over, const std::string &how) {
    for (const std::string &path : run) {
        auto it = named.find(path);
        EXPECT_TRUE(it != named.end() && it->second == 1) << how << ": " << path;
    }
    for (const std::string &path : passed_over) EXPECT_EQ(named.count(path), 0u) << how << ": " << path;
    size_t more = 0;
    for (const auto &[path, times] : named) more += times > 1;
    EXPECT_EQ(more, 0u) << how;
}

TEST_F(LargeTree, InPlaceEachFileIsRewrittenOnceWhereverItsLinksAre) {
    make(false);
    const std::vector<std::string> links_first = {"src/0first.h", "src/d1100/to_data.h", "src/a.h"};
    const std::vector<std::string> passed_over = {"src/zz/late.h", "src/zz/back.h", "src/zz/to_data.h"};
    for (const std::string jobs : {"-j 1", "-j 3"}) {
        restore();
        CliRun r = vnsift_in(t.root.string(), "-DA --stats --in-place=.orig " + jobs + " -r src");
        EXPECT_EQ(r.status, 0) << jobs << ": " << r.err.substr(0, 1000);
        const std::map<std::string, int> named = named_by_stats(r.err);
        EXPECT_EQ(named.size(), files.size() + links.size() - passed_over.size()) << jobs;
        expect_filtered_once(named, links_first, passed_over, jobs);
        expect_each_rewritten_once(jobs);
    }
    // Links named: one leads to a file of the tree named before it, one to a file of the
    // tree after it; then trees that overlap, which reach files twice by paths of their own.
    fs::create_symlink("src/d1000/f7.h", t.root / "named_after_its_file.h");
    fs::create_symlink("src/d1359/f99.h", t.root / "named_before_its_file.h");
    for (const std::string operands : {"named_before_its_file.h -r src named_after_its_file.h",
                                       "named_before_its_file.h -r src -r src/zz -r src/d1200 named_after_its_file.h"}) {
        restore();
        CliRun r = vnsift_in(t.root.string(), "-DA --stats --in-place=.orig -j 3 " + operands);
        EXPECT_EQ(r.status, 0) << operands << ": " << r.err.substr(0, 1000);
        std::vector<std::string> first = links_first, over = passed_over;
        first.insert(first.end(), {"named_before_its_file.h", "src/d1000/f7.h"});
        over.insert(over.end(), {"src/d1359/f99.h", "named_after_its_file.h"});
        expect_filtered_once(named_by_stats(r.err), first, over, operands);
        expect_each_rewritten_once(operands);
        EXPECT_TRUE(fs::is_symlink(t.root / "named_after_its_file.h")) << operands;
        EXPECT_TRUE(fs::is_symlink(t.root / "named_before_its_file.h")) << operands;
    }
}

}  // namespace

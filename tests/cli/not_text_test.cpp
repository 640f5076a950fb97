// A file that is no text for the filter (a NUL byte anywhere, a byte-order mark of UTF-16
// or UTF-32 at its start) is not filtered: vnsift names it, passes its bytes on unchanged
// wherever the result was to go (a file rewritten in place is left as it is) and exits
// with status 2, before it writes anything of it. The other files are still filtered.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

/// Sections the filter would change, far past the first block the run reads, so that a
/// result written as the run goes would be on its way before the NUL byte is reached.
std::string long_sections() {
    std::string text;
    while (text.size() < 200000) text += "#ifdef A\nkept line\n#else\ndropped line\n#endif\n";
    return text;
}

struct Binary {
    const char *what;
    std::string bytes;
    std::string reason;  // what the message says of it
};

std::vector<Binary> binaries() {
    const std::string s = long_sections();
    return {
        {"a NUL byte late", s + std::string("\0", 1) + s, "it holds a NUL byte (at byte " + std::to_string(s.size()) + ")"},
        {"a NUL byte first", std::string("\0", 1) + s, "it holds a NUL byte (at byte 0)"},
        {"UTF-16 little-endian", std::string("\xFF\xFE#\0i\0f\0", 8) + s, "it starts with a byte-order mark of UTF-16"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0#\0i", 6) + s, "it starts with a byte-order mark of UTF-16"},
        {"UTF-32 little-endian", std::string("\xFF\xFE\0\0#\0\0\0", 8) + s, "it starts with a byte-order mark of UTF-32"},
        {"UTF-32 big-endian", std::string("\0\0\xFE\xFF\0\0\0#", 8) + s, "it starts with a byte-order mark of UTF-32"},
        {"a bare mark", "\xFF\xFE", "it starts with a byte-order mark of UTF-16"},
    };
}

TEST(CliNotText, IsCopiedUnchangedWhereTheResultWasToGo) {
    const std::string good_text = "#ifdef A\ngood\n#endif\n";
    for (const Binary &b : binaries()) {
        Tree t;
        std::string bin = t.put("bin.c", b.bytes);
        std::string good = t.put("good.c", good_text);
        const std::string message = "vnsift: " + bin + ": Error: not filtered: " + b.reason;

        // Standard output, written as the run goes (-j 1) and kept per file (-j 2).
        for (const std::string jobs : {"-j 1", "-j 2"}) {
            CliRun r = vnsift("-DA " + jobs + " " + good + " " + bin + " " + good);
            EXPECT_EQ(r.status, 2) << b.what << " " << jobs;
            EXPECT_TRUE(r.out == "good\n" + b.bytes + "good\n") << b.what << " " << jobs << ": " << r.out.size();
            EXPECT_EQ(r.err, message + "; copied unchanged\n") << b.what << " " << jobs;
        }
        // A file of its own, and a tree under --output-dir.
        CliRun r = vnsift("-DA -o " + t.path("out.c") + " " + bin);
        EXPECT_EQ(r.status, 2) << b.what;
        EXPECT_TRUE(t.get("out.c") == b.bytes) << b.what;
        EXPECT_EQ(r.err, message + "; copied unchanged\n") << b.what;
        r = vnsift_in(t.root.string(), "-DA --output-dir out bin.c good.c");
        EXPECT_EQ(r.status, 2) << b.what;
        EXPECT_TRUE(t.get("out/bin.c") == b.bytes) << b.what;
        EXPECT_EQ(t.get("out/good.c"), "good\n") << b.what;
        EXPECT_EQ(r.err, "vnsift: bin.c: Error: not filtered: " + b.reason + "; copied unchanged\n") << b.what;

        // In place: the file as it was, the same file, no backup.
        struct stat before;
        ASSERT_EQ(stat(bin.c_str(), &before), 0);
        r = vnsift("-DA --in-place=.orig " + bin + " " + good);
        EXPECT_EQ(r.status, 2) << b.what;
        EXPECT_EQ(r.err, message + "; left as it was\n") << b.what;
        struct stat after;
        ASSERT_EQ(stat(bin.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << b.what;
        EXPECT_TRUE(t.get("bin.c") == b.bytes) << b.what;
        EXPECT_FALSE(fs::exists(bin + ".orig")) << b.what;
        EXPECT_EQ(t.get("good.c"), "good\n") << b.what;
        EXPECT_TRUE(temporary_files_under(t.root).empty()) << b.what;
    }
}

// Standard output is written as the run goes. Onto a regular file (as the tests above run
// it), what a file's result wrote is taken back when the file turns out to be no text; onto
// a pipe or a file opened for appending nothing can be taken back, so the whole file is
// looked at first. Either way the bytes that come out are the same.
TEST(CliNotText, StandardOutputHoldsTheBytesHoweverItIsOpened) {
    const std::string good_text = "#ifdef A\ngood\n#endif\n";
    const std::vector<Binary> all = binaries();
    for (const Binary &b : {all[0], all[2]}) {
        Tree t;
        const std::string bin = t.put("bin.c", b.bytes);
        const std::string good = t.put("good.c", good_text);
        const std::string out = t.path("out"), err = t.path("err");
        const std::string run = vnsift_path() + " -DA " + good + " " + bin + " " + good;
        struct Way {
            const char *what;
            std::string command;
            std::string before;  // what the output file holds before the run
            std::string ahead;   // what comes before vnsift's bytes after it
        } ways[] = {
            {"through a pipe", run + " 2>" + err + " | cat >" + out, "", ""},
            {"appending", run + " 2>" + err + " >>" + out, "earlier\n", "earlier\n"},
            {"onto a file, after what the shell wrote", "{ echo earlier; " + run + " 2>" + err + "; } >" + out,
             "longer than what the shell writes\n", "earlier\n"},
        };
        for (const Way &w : ways) {
            t.put("out", w.before);
            EXPECT_NE(std::system(w.command.c_str()), -1);
            const std::string expected = w.ahead + "good\n" + b.bytes + "good\n";
            EXPECT_TRUE(t.get("out") == expected) << b.what << " " << w.what << ": " << t.get("out").size();
            EXPECT_EQ(t.get("err"), "vnsift: " + bin + ": Error: not filtered: " + b.reason + "; copied unchanged\n")
                << b.what << " " << w.what;
        }
    }
}

TEST(CliNotText, ReportsAndPreviewsSayItAndShowNothingOfIt) {
    for (const Binary &b : binaries()) {
        Tree t;
        std::string bin = t.put("bin.c", b.bytes);
        for (const std::string mode : {"--diff", "--list-changed", "--symbols", "--changed-status -o /dev/null"}) {
            CliRun r = vnsift("-DA " + mode + " " + bin);
            EXPECT_EQ(r.status, 2) << b.what << " " << mode;
            EXPECT_EQ(r.out, "") << b.what << " " << mode;
            EXPECT_TRUE(has(r.err, "vnsift: " + bin + ": Error: not filtered: " + b.reason)) << b.what << " " << mode << ": "
                                                                                      << r.err;
        }
    }
}

TEST(CliNotText, TextThatOnlyLooksLikeItIsFiltered) {
    // A mark that is not at the start, UTF-8's own mark, bytes from 0x80 up and a lone
    // 0xFF at the start are text.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"x\xFF\xFE\n" + SECTION, "x\xFF\xFE\na\n"},
        {"\xEF\xBB\xBF" + SECTION, "\xEF\xBB\xBF" "a\n"},
        {"\xFF\n" + SECTION, "\xFF\na\n"},
        {"\xFE\n\x81\x40\n" + SECTION, "\xFE\n\x81\x40\na\n"},
    };
    for (const Case &c : cases) {
        Tree t;
        std::string file = t.put("f.c", c.in);
        CliRun r = vnsift("-DA " + file);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == c.out) << r.out;
        EXPECT_EQ(vnsift("-DA --in-place " + file).status, 0);
        EXPECT_TRUE(t.get("f.c") == c.out);
    }
}

}  // namespace

// Results of many megabytes, which the tool writes to their file beside the run: the
// same bytes wherever they go (standard output onto a file, onto the file standard error
// also goes to, -o, --in-place of a file too large to be read whole), and a write that
// fails on the way said as any failed write is.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace {

/// A file of `megabytes` and what it is under -DA -UB: groups taken, dropped and kept,
/// with indented directives, CR LF lines and bytes from 0x80 up, and no line end last.
struct LargeFile {
    std::string text, filtered;
    explicit LargeFile(double megabytes) {
        for (int i = 0; text.size() < megabytes * 1e6; ++i) {
            const std::string n = std::to_string(i);
            text += "#ifdef A\nkept " + n + "\n  #else\ndropped " + n + "\n#endif\n";
            filtered += "kept " + n + "\n";
            text += "#if X > " + n + "\nopen \x82\xa0 " + n + "\r\n#elif B\nb\n#endif\n";
            filtered += "#if X > " + n + "\nopen \x82\xa0 " + n + "\r\n#endif\n";
            text += "  #ifndef B\n\tline " + n + " \\\n  continued\n#endif\n";
            filtered += "\tline " + n + " \\\n  continued\n";
        }
        text += "last";
        filtered += "last";
    }
};

TEST(CliLargeResults, AreTheSameBytesWhereverTheyGo) {
    const LargeFile file(3.5);
    Tree t;
    const std::string in = t.put("in.c", file.text);
    const std::string out = (t.root / "out.c").string();
    const std::string both = (t.root / "both.txt").string();

    CliRun r = vnsift("-DA -UB " + in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == file.filtered) << "standard output onto a file: " << r.out.size() << " bytes";

    // Standard error onto the same file: the result is written as it goes, with nothing
    // beside it, and the message that follows the result comes after it.
    ASSERT_EQ(std::system((vnsift_path() + " -DA -UB --stats " + in + " >" + both + " 2>&1").c_str()), 0);
    const std::string together = read_file_bytes(both);
    EXPECT_TRUE(together.rfind(file.filtered, 0) == 0) << "standard output and error onto one file";
    EXPECT_EQ(together.substr(file.filtered.size()).rfind("vnsift: " + in + ": resolved=", 0), 0u)
        << together.substr(file.filtered.size());

    r = vnsift("-DA -UB -o " + out + " " + in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(t.get("out.c") == file.filtered) << "-o";
}

TEST(CliLargeResults, InPlaceBeyondWhatIsReadWhole) {
    // Above 8 MiB a file rewritten in place is read as it is filtered and written to its
    // temporary file as it goes.
    const LargeFile file(9.0);
    Tree t;
    const std::string in = t.put("big.h", file.text);
    CliRun r = vnsift("-DA -UB --in-place " + in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(t.get("big.h") == file.filtered);
    EXPECT_TRUE(temporary_files_under(t.root).empty());
}

TEST(CliLargeResults, AWriteThatFailsOnTheWayIsSaid) {
    // A limit on the size of files the process writes (in blocks of 512 bytes), its signal
    // ignored: the write past it fails with EFBIG, after several pieces went out.
    const LargeFile file(3.5);
    Tree t;
    const std::string in = t.put("in.c", file.text);
    const std::string out = (t.root / "out.c").string();
    const std::string err = (t.root / "err.txt").string();
    const auto limited = [&](const std::string &args) {
        const std::string command = "trap '' XFSZ; ulimit -f 2048; " + vnsift_path() + " " + args + " 2>" + err;
        const int raw = std::system(("sh -c \"" + command + "\"").c_str());
        return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file_bytes(err));
    };
    auto [status, said] = limited("-DA -UB " + in + " >" + out);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(said, "vnsift: " + in + ": Error: writing the result failed: File too large\n");
    EXPECT_EQ(read_file_bytes(out), file.filtered.substr(0, 2048 * 512));

    std::tie(status, said) = limited("-DA -UB -o " + out + ".o " + in);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(said, "vnsift: " + in + ": Error: writing the result failed: File too large\n");
    EXPECT_FALSE(std::filesystem::exists(out + ".o"));
    EXPECT_TRUE(temporary_files_under(t.root).empty());
}

}  // namespace

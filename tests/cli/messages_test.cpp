// What vnsift says and what its exit status tells: every message in the one form
// "vnsift: FILE: LINE: Error: ...", the filter's diagnostics in words that say what
// happened, options that cannot be applied as written refused before any file is
// written, --strict, and a streamed input that stops being text.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

/// Every line of standard error is a message in the tool's form or one of the indented
/// lines that follow a diagnostic (the line concerned, the chain of sources).
::testing::AssertionResult in_the_tools_form(const std::string &err) {
    // The file part and the line number are both optional, so "vnsift: Error: ..." passes as well
    // as "vnsift: a.c: 4: Error: ...". A path with a colon in it does not match. The match below
    // must cover the whole line, and the pattern is built once for the calls that follow.
    static const std::regex form(R"(vnsift: (([^:]+|\(standard input\)): ([0-9]+: )?)?(Error|Warning|Fatal error): .*)");
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // Output cut off in the middle of a message fails here, even when its words are right.
        // Empty output never enters the loop and counts as being in the form, so a test that
        // expects a message must check for it separately.
        if (end == std::string::npos) return ::testing::AssertionFailure() << "no line end after: " << err.substr(start);
        const std::string line = err.substr(start, end - start);
        // rfind with position 0 is a test of the prefix: a line that starts with four spaces is
        // taken as the continuation of a diagnostic and not matched. Whether a diagnostic comes
        // before it is not checked.
        if (line.rfind("    ", 0) != 0 && !std::regex_match(line, form))
            return ::testing::AssertionFailure() << "not in the tool's form: " << line;
        // When the line end is the last byte, start becomes the size and the loop ends without
        // looking at an empty last line.
        start = end + 1;
    }
    return ::testing::AssertionSuccess();
}

// ---- the filter's diagnostics ----------------------------------------------------------

TEST(CliMessages, DiagnosticsSayWhatHappenedInTheToolsForm) {
    // Each case feeds `input` through standard input and gives the exact result and messages
    // wanted. The stray, unterminated or odd text must also come out as it went in: an error is
    // reported but the line is kept. Only TooLongLine differs: its second line of 70,000
    // characters ends the run, and not even the "a" of the first line is put out.
    struct Case {
        const char *name;
        std::string args;
        std::string input;
        std::string out;
        std::string err;
    } cases[] = {
        {"StrayEndif", "-E", "#endif\nx\n", "#endif\nx\n",
         "vnsift: (standard input): 1: Error: Not in a #if (#ifdef) section\n    #endif\n"},
        // The module says "skipped the line" of lines it keeps: the comment is copied to
        // the end of the input.
        {"UnterminatedComment", "-E", "x\n/* open\ny\n", "x\n/* open\ny\n",
         "vnsift: (standard input): 3: Error: End of input with unterminated comment (the comment runs to the end)\n"},
        {"UnterminatedLiteral", "-E", "s = \"open\nt;\n", "s = \"open\nt;\n",
         "vnsift: (standard input): 1: Error: Unterminated string literal \"open (it ends at the line end)\n"
         "    s = \"open\n"},
        {"EmptyCharacterConstant", "-E", "c = '';\n", "c = '';\n",
         "vnsift: (standard input): 1: Error: Empty character constant ''\n    c = '';\n"},
        // The control byte as 0x01, not "0lx01".
        {"ControlByte", "-W all", "s = \"a\x01z\";\n", "s = \"a\x01z\";\n",
         "vnsift: (standard input): 1: Warning: Illegal control character 0x01 in quotation\n    s = \"a\x01z\";\n"},
        {"InAnExpandedCondition", "-E -DF=1+", "#if F\n#endif\n", "#if F\n#endif\n",
         "vnsift: (standard input): 1: Error: Unterminated expression\n    #if F\n"},
        // A fatal error names its line as any other diagnostic does.
        {"TooLongLine", "", "a\n" + std::string(70000, 'x'), "",
         "vnsift: (standard input): 2: Fatal error: Too long line\n"
         "vnsift: (standard input): Error: not filtered: the run ended in a fatal error\n"},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        // The exact comparison above ties the words down; this one ties the same text to the
        // common form, so that a new case whose expected text strays from the form fails too.
        EXPECT_TRUE(in_the_tools_form(r.err)) << c.name;
    }
}

// Two files each hold one stray directive, and each message must carry the path and line of its
// own file. The definition in defs.h still takes effect despite the error after it, which is why
// the section in a.c becomes "a".
TEST(CliMessages, LoadFilesAndFilesAreNamedByTheirPaths) {
    Tree t;
    std::string defs = t.put("defs.h", "#define A 1\n#endif\n");
    std::string src = t.put("a.c", "#ifdef A\na\n#endif\n#else\n");
    CliRun r = vnsift("-E -l " + defs + " " + src);
    EXPECT_EQ(r.out, "a\n#else\n");
    // The load file is read before the source, so its message comes first. It ends at the message,
    // while the one for the source is followed by the line concerned, indented by four spaces.
    EXPECT_EQ(r.err, "vnsift: " + defs + ": 2: Error: Not in a #if (#ifdef) section\n" + "vnsift: " + src +
                         ": 4: Error: Not in a #if (#ifdef) section\n    #else\n");
    EXPECT_TRUE(in_the_tools_form(r.err));
}

TEST(CliMessages, TheToolsOwnMessagesTakeTheFormToo) {
    Tree t;
    std::string good = t.put("good.c", SECTION);
    // An unknown option, an option without its value, a file that does not exist, a directory
    // named without -r and a missing configuration file. Only the status and the form are checked
    // for these, not the words.
    const std::string cases[] = {
        "--frobnicate",
        "-D",
        (t.root / "missing.c").string(),
        t.root.string(),
        "--config " + (t.root / "none.cfg").string(),
    };
    for (const std::string &args : cases) {
        CliRun r = vnsift(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_TRUE(in_the_tools_form(r.err)) << args;
    }
}

// ---- options that cannot be applied as written ---------------------------------------------

TEST(CliMessages, OptionsThatCannotBeAppliedAsWrittenStopEverything) {
    Tree t;
    std::string good = t.put("good.c", SECTION);
    std::string out = (t.root / "out.c").string();
    std::string cfg_word = t.put("word.cfg", "# the build\nDA\n-DB\n");
    std::string cfg_line = t.put("line.cfg", "-DA\nDB\n-UC\n");
    // Faults on all three lines, two of them on the first. The case below wants all four messages
    // from one run, in the order of the file, so reading must go on after a fault.
    std::string cfg_names = t.put("names.cfg", "-D1X -U A=3\n-l " + (t.root / "none.h").string() + "\n-e sjis\n");
    std::string dir = (t.root / "sub").string();
    fs::create_directories(dir);
    // `args` holds the options at fault and `err` the whole of standard error, so a further
    // message, such as one about the source file, would fail the case.
    struct Case {
        std::string args;
        std::string err;
    } cases[] = {
        {"--config " + cfg_word, "vnsift: " + cfg_word + ": 2: Error: not an option: DA\n"},
        {"--config " + cfg_line, "vnsift: " + cfg_line + ": 2: Error: not an option: DB\n"},
        {"--config " + cfg_names, "vnsift: " + cfg_names + ": 1: Error: -D: not a name: 1X\n" + "vnsift: " + cfg_names +
                                      ": 1: Error: -U: not a name: A=3\n" + "vnsift: " + cfg_names + ": 2: Error: -l " +
                                      (t.root / "none.h").string() + ": cannot read: No such file or directory\n" +
                                      "vnsift: " + cfg_names + ": 3: Error: -e: unknown reading sjis (auto, cp932 or bytes)\n"},
        {"-D-A", "vnsift: Error: -D: not a name: -A\n"},
        {"-D ''", "vnsift: Error: -D needs a name\n"},
        {"-D 1X", "vnsift: Error: -D: not a name: 1X\n"},
        {"-U A=3", "vnsift: Error: -U: not a name: A=3\n"},
        {"-l " + dir, "vnsift: Error: -l " + dir + ": cannot read: Is a directory\n"},
        {"-l " + (t.root / "none.h").string(),
         "vnsift: Error: -l " + (t.root / "none.h").string() + ": cannot read: No such file or directory\n"},
        {"--config " + dir, "vnsift: " + dir + ": Error: cannot read the configuration file: Is a directory\n"},
        {"--config=" + dir, "vnsift: " + dir + ": Error: cannot read the configuration file: Is a directory\n"},
    };
    for (const Case &c : cases) {
        // Every case runs twice, once for each way of writing a result: the eleven cases make 22
        // runs. The source is valid, so only the refused option can keep the result from being
        // written.
        for (const std::string &where : {"-o " + out + " " + good, "--in-place " + good}) {
            CliRun r = vnsift(c.args + " " + where);
            EXPECT_EQ(r.status, 2) << c.args;
            EXPECT_EQ(r.out, "") << c.args;
            EXPECT_EQ(r.err, c.err) << c.args;
            EXPECT_FALSE(fs::exists(out)) << c.args;
            // The cases share good.c, so a run that rewrote it would make the later ones fail here
            // as well.
            EXPECT_EQ(t.get("good.c"), SECTION) << c.args;
        }
    }
}

// The two options are named in the order they have on the command line, without their values: "-o
// FILE --in-place=.orig" is reported as "-o and --in-place". Each pair is therefore tried in both
// orders.
TEST(CliMessages, TwoPlacesForTheResultsAreBadUsage) {
    Tree t;
    std::string good = t.put("good.c", SECTION);
    std::string out = (t.root / "out.c").string();
    std::string dir = (t.root / "outdir").string();
    struct Case {
        std::string args;
        std::string err;
    } cases[] = {
        {"--in-place -o " + out, "vnsift: Error: --in-place and -o name two places for the results (see vnsift --help)\n"},
        {"-o " + out + " --in-place=.orig", "vnsift: Error: -o and --in-place name two places for the results (see vnsift --help)\n"},
        {"--output-dir " + dir + " --in-place",
         "vnsift: Error: --output-dir and --in-place name two places for the results (see vnsift --help)\n"},
        {"--in-place --output-dir=" + dir,
         "vnsift: Error: --in-place and --output-dir name two places for the results (see vnsift --help)\n"},
    };
    for (const Case &c : cases) {
        CliRun r = vnsift("-DA " + c.args + " " + good);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_FALSE(fs::exists(out)) << c.args;
        EXPECT_FALSE(fs::exists(dir)) << c.args;
        // A backup would show that the rewrite had begun; it matters for the case with the suffix
        // .orig.
        EXPECT_FALSE(fs::exists(good + ".orig")) << c.args;
        EXPECT_EQ(t.get("good.c"), SECTION) << c.args;
    }
    // The same destination twice is no contradiction.
    EXPECT_EQ(vnsift("-DA --in-place --in-place " + good).status, 0);
    // The repeated option is applied and not merely accepted. This has to come after the loop,
    // which expects good.c to be as it was put.
    EXPECT_EQ(t.get("good.c"), "a\n");
}

// ---- --strict ------------------------------------------------------------------------------

TEST(CliStrict, AnErrorInAFileShownOrNotMakesTheStatusTwo) {
    // Each case gives the status of the same run without and with --strict. An error turns 0 into
    // 2 even when it is not shown or lies in a group that is dropped, while a warning alone leaves
    // 0. With --changed-status an error outweighs the change, so 1 becomes 2; without an error the
    // 1 stays.
    struct Case {
        const char *name;
        std::string args;
        std::string input;
        int status;          // without --strict
        int strict_status;   // with it
    } cases[] = {
        {"Clean", "-DA", SECTION, 0, 0},
        {"ErrorShown", "-E", "#endif\n", 0, 2},
        {"ErrorHidden", "", "#endif\n", 0, 2},
        {"ErrorInADroppedGroup", "-UA", "#ifdef A\n\"open\n#endif\n", 0, 2},
        {"WarningOnly", "-W all", "/* a /* b */\n", 0, 0},
        {"ChangedAndAnError", "--changed-status -DA", SECTION + "#endif\n", 1, 2},
        {"ChangedWithoutError", "--changed-status -DA", SECTION, 1, 1},
        // A #define or #undef of a configured name, which the filter does not follow,
        // warned of or not; one of a name nobody configured is no trouble.
        {"ConfiguredNameRedefined", "-DA", "#define A 2\n" + SECTION, 0, 2},
        {"ConfiguredNameUndefinedWarned", "-DA -W all", "#undef A\n", 0, 2},
        {"OtherNameDefined", "-DA", "#define B 2\n", 0, 0},
    };
    for (const Case &c : cases) {
        CliRun plain = vnsift(c.args, c.input);
        CliRun strict = vnsift("--strict " + c.args, c.input);
        EXPECT_EQ(plain.status, c.status) << c.name;
        EXPECT_EQ(strict.status, c.strict_status) << c.name;
        // --strict changes the status, nothing else.
        EXPECT_EQ(strict.out, plain.out) << c.name;
        // ErrorHidden relies on this too: --strict raises the status to 2 but must not bring out
        // the message that -E would show.
        EXPECT_EQ(strict.err, plain.err) << c.name;
    }
    // The option takes no value, so one given with it is bad usage, even with empty input.
    EXPECT_EQ(vnsift("--strict=yes", "").status, 2);
}

// The file with the error is named first, so the rewritten good.c shows that the run went on after
// it.
TEST(CliStrict, EveryFileIsStillWrittenAndALoadFileCountsToo) {
    Tree t;
    std::string bad = t.put("bad.c", SECTION + "#endif\n");
    std::string good = t.put("good.c", SECTION);
    CliRun r = vnsift("--strict -DA --in-place " + bad + " " + good);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
    // The section is resolved and the stray #endif after it is kept.
    EXPECT_EQ(t.get("bad.c"), "a\n#endif\n");
    EXPECT_EQ(t.get("good.c"), "a\n");

    // The error is in the load file only, and A is defined before it. The last run below, without
    // --strict, gives 0, so the 2 can only come from defs.h.
    std::string defs = t.put("defs.h", "#define A 1\n#else\n");
    std::string other = t.put("other.c", SECTION);
    CliRun loaded = vnsift("--strict -l " + defs + " " + other);
    EXPECT_EQ(loaded.status, 2);
    EXPECT_EQ(loaded.out, "a\n");
    EXPECT_EQ(vnsift("-l " + defs + " " + other).status, 0);
}

// ---- a streamed input that stops being text -----------------------------------------------

TEST(CliStreams, FromANulByteStandardInputComesThroughUnchanged) {
    const std::string nul_line = "vnsift: (standard input): 2: Error: NUL byte: the rest of the input is copied unchanged\n";
    // The length is given because a plain C string would end at the NUL: 9 + 8 + 9 + 4 + 7 = 37
    // bytes.
    const std::string input = std::string("#ifdef A\nabc\0def\n#ifdef A\nghi\n#endif\n", 37);
    // The first #ifdef, read before the NUL, is already resolved and gone: 37 - 9 = 28 bytes. From
    // the line with the NUL on everything is copied, so the second #ifdef A and its #endif stay
    // although A is defined.
    const std::string output = std::string("abc\0def\n#ifdef A\nghi\n#endif\n", 28);
    // The NUL byte counts as an error, so only --strict makes the status 2.
    struct Case {
        std::string args;
        int status;
    } cases[] = {{"-DA", 0}, {"-DA -E", 0}, {"-DA --strict", 2}};
    for (const Case &c : cases) {
        CliRun r = vnsift(c.args, input);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, output) << c.args;
        // Said without -E (the text is not what the options make it), and once with it.
        EXPECT_EQ(r.err, nul_line) << c.args;
    }
    // With no options and no directives the NUL must still come through, and the text after it
    // too: 8 + 4 = 12 bytes.
    CliRun plain = vnsift("", std::string("abc\0def\nghi\n", 12));
    EXPECT_EQ(plain.out, std::string("abc\0def\nghi\n", 12));
}

TEST(CliStreams, AUtf16OrUtf32TextComesThroughUnchanged) {
    const std::string said = "vnsift: (standard input): 1: Error: Byte-order mark of UTF-16 or UTF-32: the input is copied unchanged\n";
    // The lengths keep the zero bytes of the two UTF-32 marks, which a C string would cut off. The
    // third mark begins with the same two bytes as the first.
    const std::string marks[] = {std::string("\xFF\xFE", 2), std::string("\xFE\xFF", 2),
                                 std::string("\xFF\xFE\0\0", 4), std::string("\0\0\xFE\xFF", 4)};
    for (const std::string &mark : marks) {
        // The text after the mark is plain ASCII that -DA would turn into "a", so a run that
        // filtered it all the same would be noticed.
        const std::string input = mark + "#ifdef A\na\n#endif\n";
        CliRun r = vnsift("-DA", input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, input);
        EXPECT_EQ(r.err, said);
    }
    // UTF-8's mark is no reason to stop: the text after it is filtered.
    CliRun utf8 = vnsift("-DA", "\xEF\xBB\xBF#ifdef A\na\n#endif\n");
    // The literal is split because a hex escape takes in every hex digit that follows: "\xBFa"
    // would be read as one escape.
    EXPECT_EQ(utf8.out, "\xEF\xBB\xBF" "a\n");
    EXPECT_EQ(utf8.err, "");
}

// ---- failures of writing -------------------------------------------------------------------

/// Runs a shell command; its status and standard error.
CliRun shell(const std::string &command) {
    // The redirection is added after the command, so it applies to the last program in it. A
    // command may send standard output elsewhere itself, and `out` stays empty in the result.
    std::string err = temp_file("", ".err");
    int raw = std::system((command + " 2>" + err).c_str());
    // A shell that did not exit normally gives -1, which no expected status equals.
    CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", read_file_bytes(err)};
    std::remove(err.c_str());
    return r;
}

TEST(CliMessages, AFullDiskIsSaidWithItsReason) {
    // /dev/full, where each write fails for lack of space, is not there on every platform.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Tree t;
    std::string src = t.put("a.c", SECTION);
    // This local string hides the function vnsift_path() within the test.
    const std::string vnsift_path = std::string(VNSIFT_BINARY_DIR) + "/vnsift";
    CliRun r = shell(vnsift_path + " -DA " + src + " >/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vnsift: " + src + ": Error: writing the result failed: No space left on device\n");
    // With two jobs the number and order of the messages are left open: only their form and the
    // reason are checked.
    CliRun several = shell(vnsift_path + " -j 2 -DA " + src + " " + src + " >/dev/full");
    EXPECT_EQ(several.status, 2);
    EXPECT_TRUE(in_the_tools_form(several.err)) << several.err;
    EXPECT_NE(several.err.find("No space left on device"), std::string::npos) << several.err;
}

TEST(CliMessages, ADirectoryThatCannotBeMadeIsNamedWithTheReason) {
    Tree t;
    t.put("a.c", SECTION);
    // A file where a directory is wanted, and a link that leads nowhere.
    t.put("blocker", "");
    // The link's target is never created. The name itself is taken, so making a directory there
    // fails with "File exists", although following the link finds nothing.
    fs::create_symlink(t.root / "nowhere", t.root / "link");
    // `named` is the directory whose making failed, which need not be the one asked for: through
    // the link it is the parent "link", not "link/out".
    struct Case {
        std::string output_dir;
        std::string named;
        std::string reason;
    } cases[] = {
        {(t.root / "blocker/out").string(), (t.root / "blocker/out").string(), "Not a directory"},
        {(t.root / "link/out").string(), (t.root / "link").string(), "File exists"},
    };
    for (const Case &c : cases) {
        // (A file given by name goes under the directory at its path from the working
        // directory: the tree is the working directory here.)
        CliRun r = vnsift_in(t.root.string(), "-DA --output-dir " + c.output_dir + " a.c");
        EXPECT_EQ(r.status, 2) << c.output_dir;
        EXPECT_EQ(r.err, "vnsift: " + c.named + ": Error: cannot make the directory: " + c.reason + "\n") << c.output_dir;
    }
}

}  // namespace

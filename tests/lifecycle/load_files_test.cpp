// Load files (-l) that are not what they should be: missing, binary, a binary line past
// the line limit (a fatal error on the editor's thread, inside VNXPre_open), and files
// that end inside a comment, inside a directive's comment, inside an open section, or
// without a last line end. The configuration is applied again at every open, so the same
// file loaded twice in one load of the module must come out the same both times.
#include <ostream>

#include "tests/lifecycle/host_fixture.h"

namespace lifecycle_test {
namespace {

/// Bytes 0 to 255 sixteen times (a LF among them each time), then a definition.
std::string binary_then_definition() {
    std::string s;
    for (int round = 0; round < 16; ++round)
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s + "\n#define AFTER 1\n";
}

/// 70,000 bytes without a LF: every byte from 1 to 255 but the LF, again and again.
std::string binary_without_line_end() {
    std::string s;
    for (int i = 0; s.size() < 70000; ++i) {
        char b = static_cast<char>(1 + i % 255);
        if (b != '\n') s += b;
    }
    return s;
}

struct LoadFileCase {
    const char *name;
    bool exists;          // false: the -l names a file that is not there
    std::string content;  // the load file
    std::string input;    // the file loaded in the editor
    std::string output;   // its text, each time
    const char *message;  // a message box raised at each open, or null
};

void PrintTo(const LoadFileCase &c, std::ostream *os) { *os << c.name; }

const LoadFileCase CASES[] = {
    {"Missing", false, "", "#ifdef A\nyes\n#endif\n", "yes\n", nullptr},
    // Quotes and NULs of the binary stop at their line ends; the definition after them counts.
    {"Binary", true, binary_then_definition(), "#ifdef A\nyes\n#endif\n#ifdef AFTER\nafter\n#endif\n",
     "yes\nafter\n", nullptr},
    // The load file is abandoned; the options before it stay.
    {"BinaryLinePastTheLimit", true, binary_without_line_end(), "#ifdef A\nyes\n#endif\n", "yes\n",
     "Error in line1|Too long line"},
    // The comment that the load file leaves open ends with it: the editor's file starts
    // outside any comment.
    {"EndingInsideAComment", true, "#define B 1\n/* open comment\n#define C 1\n",
     "#ifdef B\nb\n#endif\n#ifdef C\nc\n#endif\nend\n", "b\n#ifdef C\nc\n#endif\nend\n", nullptr},
    // A directive whose comment is still open at the end is completed and done.
    {"EndingInsideADirectivesComment", true, "#define D 1 /* open", "#if D == 1\nd\n#endif\n", "d\n", nullptr},
    {"EndingWithoutALastLineEnd", true, "#define E 5", "#if E == 5\ne\n#endif\n", "e\n", nullptr},
    // A section left open ends with its load file: an undecided one defines in both groups...
    {"EndingInsideAnUndecidedSection", true, "#ifdef UNKNOWN\n#define IN 1\n", "#ifdef IN\nin\n#endif\n", "in\n",
     nullptr},
    // ...and one ruled out by the configuration rules out nothing after its file.
    {"EndingInsideARuledOutSection", true, "#ifndef A\n#define OUT 1\n",
     "#ifdef A\nyes\n#endif\n#ifdef OUT\nout\n#endif\nplain\n", "yes\n#ifdef OUT\nout\n#endif\nplain\n", nullptr},
};

class LoadFiles : public HostLifecycle, public ::testing::WithParamInterface<LoadFileCase> {};

TEST_P(LoadFiles, TheEditorsFileComesOutRightAtEveryOpen) {
    const LoadFileCase &c = GetParam();
    std::string load = dir + "/load.h";
    if (c.exists) write_file("load.h", c.content);
    write_config("-DA -l \"" + load + "\"\n");
    std::string input = write_file("input.c", c.input);
    HostRun r = run_host({"--runs", "2", input});
    ASSERT_TRUE(ended_well(r));
    EXPECT_TRUE(same_text(r.output, c.output + c.output));
    std::string messages = c.message ? std::string("message: ") + c.message + "\n" : "";
    // The box raised inside VNXPre_open is reported with the load's other messages.
    std::string one = load_report(4096, renamed(input), renamed(input) + MARK, c.output.empty() ? 0 : 1,
                                  static_cast<long>(c.output.size()), messages);
    EXPECT_EQ(r.report, "run: 1\n" + one + "run: 2\n" + one + SAVE_FILTER);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, LoadFiles, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lifecycle_test

// Configuration texts and their effects: which names end up defined (with which value)
// or known undefined, which flags are set, and how the text is cut into arguments.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "macros/macro_definition.h"
#include "macros/name_tables.h"
#include "base/diagnostics.h"
#include "api/configuration.h"
#include "tests/support/test_support.h"

namespace {

// One row of the tables below. The three name lists are independent and partial: a name that a row
// does not list is not checked, so a row has to name everything it wants to rule out.
struct NameCase {
    const char *config;
    std::map<std::string, std::string> defined;  // name -> replacement text
    std::vector<std::string> undefined;          // in the known-undefined table
    std::vector<std::string> absent;             // in the macro table neither
};

// Checks a row against the current tables, so the configuration must have been applied already. An
// ASSERT that fails here leaves only this function: the remaining checks of the row are skipped,
// and the caller goes on with the next row.
void expect_names(const NameCase &c) {
    SCOPED_TRACE(std::string("configuration: ") + c.config);
    for (const auto &[name, value] : c.defined) {
        MacroDefinition *m = R().find_macro(name.c_str());
        // Has to be an ASSERT, because the next two checks dereference m.
        ASSERT_NE(m, nullptr) << name << " should be defined";
        EXPECT_EQ(m->nparams, OBJECT_LIKE) << name;
        EXPECT_EQ(std::string(m->replacement), value) << name;
    }
    // The two tables are looked up separately, since a name may be in both: "-DX -UX -DX=3"
    // expects X defined as 3 and still in the known-undefined table.
    for (const std::string &name : c.undefined) EXPECT_NE(R().find_undefined(name.c_str()), nullptr) << name;
    // Looks only in the macro table, which is why the row "-DX -UX" can list X both as undefined
    // and as absent.
    for (const std::string &name : c.absent) EXPECT_EQ(R().find_macro(name.c_str()), nullptr) << name;
}

TEST(ConfigNames, DefineAndUndefineOptions) {
    // A "-" starts a new option only where an argument can end. In "-DA-DB" it follows the A
    // directly, so the argument is "A-DB", which is no name, and neither A nor B gets defined.
    // Blanks outside quotes do not end a value either: "-DX=a b" gives "ab".
    const NameCase cases[] = {
        {"-DA -DB=2", {{"A", "1"}, {"B", "2"}}, {}, {}},
        // A "-" inside an argument's text belongs to it and loses no later option.
        {"-DA-DB -DC", {{"C", "1"}}, {}, {"A", "B"}},
        {"-DX=a-b -DY", {{"X", "a-b"}, {"Y", "1"}}, {}, {}},
        {"-DX=-1 -DY", {{"X", "-1"}, {"Y", "1"}}, {}, {}},
        {"-DX=1-DY", {{"X", "1-DY"}}, {}, {"Y"}},
        {"-DX=1 # debug build\n-DY", {{"X", "1"}, {"Y", "1"}}, {}, {}},
        {"-DX=1# -DZ\n-DY", {{"X", "1"}, {"Y", "1"}}, {}, {"Z"}},
        {"-DX=\x82-DY", {{"X", ""}, {"Y", "1"}}, {}, {}},
        {"-D X", {{"X", "1"}}, {}, {}},
        {"-D\nX", {{"X", "1"}}, {}, {}},
        {"-D\r\nX=4", {{"X", "4"}}, {}, {}},
        {"-DX=\"a b\"", {{"X", "a b"}}, {}, {}},
        // A "-" inside a quoted stretch is part of the value; the stretch ends at its line.
        {"-DX=\"a-b\" -DY", {{"X", "a-b"}, {"Y", "1"}}, {}, {}},
        {"-DX=\"-1\"", {{"X", "-1"}}, {}, {}},
        {"-DX=\"a-b\n-DY", {{"X", "a-b"}, {"Y", "1"}}, {}, {}},
        {"-DX=a b", {{"X", "ab"}}, {}, {}},
        {"-DX=a\tb  c", {{"X", "abc"}}, {}, {}},
        {"-DX=\"a\"\" b\"c", {{"X", "a bc"}}, {}, {}},
        // The byte after an opening quote is content: "" leaves one quote as the value.
        {"-DX=\"\"", {{"X", "\""}}, {}, {}},
        {"-DX=\"a b", {{"X", "a b"}}, {}, {}},
        {"-DX=\"", {{"X", ""}}, {}, {}},
        // -D with nothing attached takes the next argument whole, which is no name.
        {"-D -DX=1", {}, {}, {"X", "-DX"}},
        {"-Ddefined", {}, {}, {"defined"}},
        {"-D1X -DX.Y -D=2 -DOK", {{"OK", "1"}}, {}, {"1X", "X.Y", "X"}},
        {"-DX=2 -DX", {{"X", "1"}}, {}, {}},
        {"-DX -UX", {}, {"X"}, {"X"}},
        {"-DX -UX -DX=3", {{"X", "3"}}, {"X"}, {}},
        {"-UX -UY", {}, {"X", "Y"}, {}},
        {"-U 9X", {}, {}, {}},
        {"junk before -DX", {{"X", "1"}}, {}, {}},
        {"-DX=1\r\n-DY=2\r\n", {{"X", "1"}, {"Y", "2"}}, {}, {}},
        {"-CDNAME=5", {{"NAME", "5"}}, {}, {}},
        {"-D", {}, {}, {}},
        {"-X -DA", {{"A", "1"}}, {}, {}},
        {"-DX=a=b", {{"X", "a=b"}}, {}, {}},
        {"-DX=\x82\xA0y", {{"X", "\x82\xA0y"}}, {}, {}},
    };
    for (const NameCase &c : cases) {
        // Each row needs its own clean start. Definitions left from the row before would satisfy
        // or break the checks for names such as X and Y, which nearly all rows reuse.
        start_clean_run();
        apply_config_text(c.config);
        expect_names(c);
    }
}

// Comment text never becomes part of an argument; a "#" inside a quoted value stays.
TEST(ConfigNames, CommentsAreExcludedFromArguments) {
    // A comment ends at its line end, not at the next option, so "# -DZ=1 -DW" hides both names.
    // It may also stand between an option and its argument: in "-D # between option and name\nX\n"
    // the -D still takes X from the following line.
    const NameCase cases[] = {
        {"-DX=1 # the value\n-DY=2", {{"X", "1"}, {"Y", "2"}}, {}, {}},
        {"-DX=1# no blank\n", {{"X", "1"}}, {}, {}},
        {"-DX # a name without value\n-UY\n", {{"X", "1"}}, {"Y"}, {}},
        {"# -DZ is commented out\n-DA\n", {{"A", "1"}}, {}, {"Z"}},
        {"-DA\n# -DZ=1 -DW\n-DB\n", {{"A", "1"}, {"B", "1"}}, {}, {"Z", "W"}},
        {"-D # between option and name\nX\n", {{"X", "1"}}, {}, {}},
        {"-DX=\"a#b\" -DY", {{"X", "a#b"}, {"Y", "1"}}, {}, {}},
        {"-DX=\"#\"", {{"X", "#"}}, {}, {}},
        {"-DX=\"a b\" # after the quote\n", {{"X", "a b"}}, {}, {}},
        {"-DX=2 # last line without line end", {{"X", "2"}}, {}, {}},
        {"-DX=2\n# last comment, no line end", {{"X", "2"}}, {}, {}},
        {"-DX=1 # comment\r\n-DY\r\n", {{"X", "1"}, {"Y", "1"}}, {}, {}},
    };
    for (const NameCase &c : cases) {
        start_clean_run();
        apply_config_text(c.config);
        expect_names(c);
    }
}

TEST(ConfigFlags, BKeepsLineNumbers) {
    // Both flags are compared in every row, because letters can share one argument: "-Cb" and
    // "-bC" must set both in either order, while "-b" alone must leave strip_comments at 0.
    const struct {
        const char *config;
        int keep_line_numbers, strip_comments;
    } cases[] = {{"", 0, 0}, {"-b", 1, 0}, {"-Cb", 1, 1}, {"-bC", 1, 1}, {"-B", 0, 0}, {"# -b\n-C", 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("configuration: ") + c.config);
        start_clean_run();
        apply_config_text(c.config);
        EXPECT_EQ(O().keep_line_numbers, c.keep_line_numbers);
        EXPECT_EQ(O().strip_comments, c.strip_comments);
    }
}

// The rows fill these fields by position and all the numbers are ints, so reordering the fields
// without reordering every row compiles and compares the wrong flags.
struct FlagCase {
    const char *config;
    int errors_suppressed, strip_comments, decide_constants, log_to_file, ignore_directives,
        rename_result, rcs_keywords, warning_classes;
};

TEST(ConfigFlags, EachOptionSetsItsFlag) {
    // The first row gives the defaults. errors_suppressed and rename_result start at 1, so -E and
    // -f clear their flag where the other letters set one. A later -W replaces the earlier one
    // instead of adding to it: "-W all -W comment" ends at WARN_BASIC, not at 9.
    const FlagCase cases[] = {
        {"", 1, 0, 0, 0, 0, 1, 0, 0},
        {"-E", 0, 0, 0, 0, 0, 1, 0, 0},
        {"-C", 1, 1, 0, 0, 0, 1, 0, 0},
        {"-N", 1, 0, 1, 0, 0, 1, 0, 0},
        {"-Q", 1, 0, 0, 1, 0, 1, 0, 0},
        {"-I", 1, 0, 0, 0, 1, 1, 0, 0},
        {"-f", 1, 0, 0, 0, 0, 0, 0, 0},
        {"-$", 1, 0, 0, 0, 0, 1, 1, 0},
        {"-EC", 0, 1, 0, 0, 0, 1, 0, 0},
        {"-ECNQIf$", 0, 1, 1, 1, 1, 0, 1, 0},
        {"-e -c", 1, 0, 0, 0, 0, 1, 0, 0},  // letters are case-sensitive
        {"-W comment", 1, 0, 0, 0, 0, 1, 0, WARN_BASIC},
        {"-Wcomments", 1, 0, 0, 0, 0, 1, 0, WARN_BASIC},
        {"-W all", 1, 0, 0, 0, 0, 1, 0, 9},
        {"-W all -W comment", 1, 0, 0, 0, 0, 1, 0, WARN_BASIC},
        {"-W all -W none", 1, 0, 0, 0, 0, 1, 0, 0},
        {"-W all -E", 0, 0, 0, 0, 0, 1, 0, 9},
        {"-E # -C\n-N", 0, 0, 1, 0, 0, 1, 0, 0},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(std::string("configuration: ") + c.config);
        start_clean_run();
        apply_config_text(c.config);
        EXPECT_EQ(O().errors_suppressed, c.errors_suppressed);
        EXPECT_EQ(O().strip_comments, c.strip_comments);
        EXPECT_EQ(O().decide_constant_conditions, c.decide_constants);
        EXPECT_EQ(O().log_to_file, c.log_to_file);
        EXPECT_EQ(O().ignore_directives, c.ignore_directives);
        EXPECT_EQ(O().rename_result, c.rename_result);
        EXPECT_EQ(O().rcs_keywords, c.rcs_keywords);
        EXPECT_EQ(O().warning_classes, c.warning_classes);
        // Output is state of the run and not an option; whatever flags a row sets, the run must
        // still start with output on.
        EXPECT_EQ(R().output_on, 1);
    }
}

TEST(ConfigFlags, LimitsAreSetByEveryApplicationEvenOfAnEmptyFile) {
    start_clean_run();
    // The zeros before the call prove that the values checked after it come from applying the text
    // and not from start_clean_run.
    EXPECT_EQ(O().line_comments, 0);
    EXPECT_EQ(O().max_line_number, 0);
    apply_config_text("");
    EXPECT_EQ(O().line_comments, 1);
    EXPECT_EQ(O().max_line_number, 2147483647L);
}

TEST(ConfigFlags, NoFileChangesNothing) {
    // Without a configuration file nothing is applied: not even the limits are set.
    start_clean_run();
    // Having no file means that apply_config_text is not called at all, which differs from calling
    // it with an empty text. Setting the limits in start_clean_run would break this test and the
    // one above.
    EXPECT_EQ(O().line_comments, 0);
    EXPECT_EQ(O().max_line_number, 0);
}

// Options far beyond the first 65,536 bytes and past 1,022 arguments still count, and no
// option is split by a read boundary.
TEST(ConfigText, LongConfigurationIsAppliedWhole) {
    std::string config;
    // The lines are 22 to 28 bytes long, depending on the digits of i, and add up to 137780 bytes,
    // a little over the 131072 asserted below. A shorter line or fewer rounds can fall under that.
    for (int i = 0; i < 5000; ++i) config += "-DNAME" + std::to_string(i) + "=" + std::to_string(i) + "   # comment\n";
    ASSERT_GT(config.size(), 65536u * 2);
    config += "-DLAST=\"end\"\n";
    start_clean_run();
    apply_config_text(config);
    // The first and last names, one in between, and the two around the 1,022nd argument: NAME0 is
    // argument 1, so NAME1021 is argument 1022 and NAME1022 is the first one past it.
    for (int i : {0, 1021, 1022, 3000, 4999}) {
        std::string name = "NAME" + std::to_string(i);
        MacroDefinition *m = R().find_macro(name.c_str());
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(std::string(m->replacement), std::to_string(i));
    }
    ASSERT_NE(R().find_macro("LAST"), nullptr);
    EXPECT_STREQ(R().find_macro("LAST")->replacement, "end");
}

// Past the size limit the text is cut after its last line end, so that the option the
// limit falls into is dropped whole instead of being applied cut short.
TEST(ConfigText, TextPastTheLimitIsDroppedByWholeLines) {
    std::string config = "-DA\n";
    std::string cut = "-DCUT=123456789\n";
    // Exactly 100 bytes, all comment, so the padding adds no options. From the 4 bytes of "-DA\n"
    // the loop stops at 4194204 bytes, 95 short of the wanted offset 4194299.
    std::string padding_line = "#" + std::string(98, 'x') + "\n";
    while (config.size() + padding_line.size() < static_cast<size_t>(CONFIG_TEXT_LIMIT) - 5) config += padding_line;
    // Fills the remaining 95 bytes with line ends. The loop keeps the size below the limit minus
    // 5, so this unsigned subtraction cannot wrap.
    config += std::string(static_cast<size_t>(CONFIG_TEXT_LIMIT) - 5 - config.size(), '\n');
    config += cut + "-DB\n";
    ASSERT_EQ(config.find(cut), static_cast<size_t>(CONFIG_TEXT_LIMIT) - 5);  // straddles the limit
    start_clean_run();
    // Capturing must begin before the text is applied, as the notice goes to stderr during that
    // call and not into captured_messages.
    testing::internal::CaptureStderr();
    apply_config_text(config);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Configuration file too long (>4194304 bytes); the rest is ignored.\n");
    EXPECT_NE(R().find_macro("A"), nullptr);
    // The limit falls right after "-DCUT". A cut at exactly that byte would leave a valid option
    // defining CUT as 1, which this check rules out.
    EXPECT_EQ(R().find_macro("CUT"), nullptr);
    EXPECT_EQ(R().find_macro("B"), nullptr);
    EXPECT_EQ(O().line_comments, 1);
}

TEST(ConfigText, CuttingKeepsTheArgumentsInPlace) {
    // args lists what follows argv[0], including the empty argument that ends every list here. For
    // "-DA -DB=2\n" argc is therefore 4: the null slot, two options and the empty one.
    struct Case { std::string text; std::vector<std::string> args; };
    const Case cases[] = {
        {"-DA -DB=2\n", {"-DA", "-DB=2", ""}},
        {"-DA-DB", {"-DA-DB", ""}},
        {"-DX=-1 -E", {"-DX=-1", "-E", ""}},
        {"-DA\n-DB", {"-DA", "-DB", ""}},
        {"  x -E\t-C \r\n", {"-E", "-C", ""}},
        {"-DX=\" a b \" -E", {"-DX= a b ", "-E", ""}},
        {"-DA # c -DZ\n-E", {"-DA", "-E", ""}},
        {"-W\nall", {"-W\nall", ""}},
        {"-DX=\xA0", {"-DX=", ""}},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        // Cutting works in place and argv points into this buffer, so it must be writable, end in
        // NUL and outlive every use of argv.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        // The capacity has to be taken from the uncut text, before the next call changes the
        // buffer. It must leave room for the null pointer at argv[argc], which is checked below.
        int capacity = config_argument_capacity(buffer.data());
        std::vector<char *> argv(static_cast<size_t>(capacity));
        int argc = cut_config_arguments(buffer.data(), argv.data(), capacity);
        std::vector<std::string> got;
        for (int i = 1; i < argc; ++i) got.push_back(argv[static_cast<size_t>(i)]);
        EXPECT_EQ(got, c.args) << c.text;
        EXPECT_EQ(argv[0], nullptr);
        EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
    }
}

TEST(ConfigText, ArgumentListRespectsItsCapacity) {
    char text[] = "-E -C -N -Q";
    char *argv[4];
    // Four slots hold the null at argv[0], two options and the closing null. -N and -Q are
    // dropped, and so is the empty last argument that a large enough list gets.
    int argc = cut_config_arguments(text, argv, 4);
    ASSERT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "-E");
    EXPECT_STREQ(argv[2], "-C");
    EXPECT_EQ(argv[3], nullptr);
}

TEST(ConfigText, CleaningRemovesBlanksAndResolvesQuotes) {
    struct Case { const char *in, *out; };
    // In the row of three quotes the first opens, the second is content because it directly
    // follows, and the third closes, which leaves one quote. Blanks and tabs survive only inside
    // quotes, while line ends stay outside them too.
    const Case cases[] = {
        {"-D X = 1", "-DX=1"},
        {"-DX=\"a  b\"c d", "-DX=a  bcd"},
        {"\"\"\"", "\""},
        {"\"", ""},
        {"a\r\nb", "a\r\nb"},
        {"-DX=\"\tq\"", "-DX=\tq"},
    };
    for (const Case &c : cases) {
        std::string s = c.in;
        std::vector<char> buffer(s.begin(), s.end());
        buffer.push_back(0);
        clean_config_argument(buffer.data());
        EXPECT_STREQ(buffer.data(), c.out) << c.in;
    }
}

}  // namespace

namespace {

TEST(ConfigReading, EachWordSetsItsReadingAndAnUnknownOneIsShown) {
    struct Case {
        const char *config;
        Reading reading;
        std::vector<std::string> messages;
    };
    // The words are matched with their case: "cp932" is accepted and "CP932" refused. The last row
    // expects only its own message, so what the row before it reported must be gone by then.
    const Case cases[] = {
        {"", Reading::AUTO, {}},
        {"-e auto", Reading::AUTO, {}},
        {"-e cp932", Reading::CP932, {}},
        {"-ebytes", Reading::BYTES, {}},
        {"-e cp932 -e bytes", Reading::BYTES, {}},
        // Shown without -E, and the reading stays what it was.
        {"-e sjis", Reading::AUTO, {"Error in line0|Unknown reading \"sjis\" for -e (auto, cp932 or bytes)"}},
        {"-e bytes -e CP932 -DA", Reading::BYTES, {"Error in line0|Unknown reading \"CP932\" for -e (auto, cp932 or bytes)"}},
    };
    for (const Case &c : cases) {
        start_clean_run();
        apply_config_text(c.config);
        EXPECT_EQ(O().reading, c.reading) << c.config;
        EXPECT_EQ(captured_messages, c.messages) << c.config;
    }
}

TEST(ConfigArithmetic, EachWidthIsSetAndAnUnknownWordIsShown) {
    struct Case {
        const char *config;
        int bits;
        std::vector<std::string> messages;
    };
    // The width is matched as a whole word and not by its value: "0x40" equals 64 as a number, yet
    // it is refused, and so is "64bits". In "-NA 64" the A ends a group of letters and still takes
    // the next word.
    const Case cases[] = {
        {"", 32, {}},
        {"-A 32", 32, {}},
        {"-A 64", 64, {}},
        {"-A64 -DX", 64, {}},
        {"-A\n64", 64, {}},
        {"-A 64 -A 32", 32, {}},
        {"-NA 64", 64, {}},
        // Shown without -E, and the width stays what it was.
        {"-A 16", 32, {"Error in line0|Unknown width \"16\" for -A (32 or 64)"}},
        {"-A 64 -A 128 -DA", 64, {"Error in line0|Unknown width \"128\" for -A (32 or 64)"}},
        {"-A 0x40", 32, {"Error in line0|Unknown width \"0x40\" for -A (32 or 64)"}},
        {"-A 64bits", 32, {"Error in line0|Unknown width \"64bits\" for -A (32 or 64)"}},
    };
    for (const Case &c : cases) {
        start_clean_run();
        apply_config_text(c.config);
        EXPECT_EQ(O().arithmetic_bits, c.bits) << c.config;
        EXPECT_EQ(captured_messages, c.messages) << c.config;
    }
}

// The width set in VNSIFT.cfg is the one the plug-in's run decides with.
TEST(ConfigArithmetic, ThePluginDecidesAtTheConfiguredWidth) {
    // The condition tells the widths apart. In 32 bits -1 and 0xFFFFFFFF are the same bits and
    // compare equal, so "32" is kept; in 64 bits 0xFFFFFFFF is 4294967295, which differs from -1,
    // and "64" is kept.
    const std::string input = "#if TIME_MAX == 0xFFFFFFFF\n32\n#else\n64\n#endif\n";
    EXPECT_EQ(run_filter_plugin(input, "-DTIME_MAX=-1").output, "32\n");
    EXPECT_EQ(run_filter_plugin(input, "-DTIME_MAX=-1\n-A 64 # as the compiler\n").output, "64\n");
    // The refused -A stands before -DTIME_MAX on purpose: the result "32" needs both the default
    // width and the definition that follows the bad option.
    FilterResult bad = run_filter_plugin(input, "-A 65 -DTIME_MAX=-1");
    EXPECT_EQ(bad.output, "32\n");
    EXPECT_EQ(bad.messages, std::vector<std::string>{"Error in line0|Unknown width \"65\" for -A (32 or 64)"});
}

}  // namespace

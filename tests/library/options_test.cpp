// Configuration::from_options: the tool's filter options are accepted in the tool's forms,
// and every kind of bad option is an OptionError (a std::invalid_argument) with a one-line
// message, thrown before anything is filtered.
#include <gtest/gtest.h>
#include <vnsift/vnsift.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace library_test {
namespace {

using vnsift::Configuration;
using vnsift::OptionError;

/// Names each case of a table after its `name`.
constexpr auto CASE_NAME = [](const auto &info) { return std::string(info.param.name); };

/// The message of the OptionError that from_options throws, or "" when it accepts them.
std::string rejection(const std::vector<std::string> &options) {
    try {
        // The returned Configuration is dropped, since only a throw matters here. An exception of
        // any other type is not caught and fails the calling test.
        Configuration::from_options(options);
    } catch (const OptionError &e) {
        return e.what();
    }
    // The empty string stands for acceptance, so a table row that expects a rejection must carry a
    // non-empty message.
    return "";
}

// One row of the table. The name becomes part of the test's name through CASE_NAME, so it must be
// unique in the table and hold only characters that GoogleTest allows there.
struct BadOptionCase {
    const char *name;
    // The words as already split: "-DX" is one word, "-D", "X" are two. They are std::string, not
    // C strings, so that a word can hold a NUL byte.
    std::vector<std::string> options;
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadOptionCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const BadOptionCase &c, std::ostream *os) { *os << c.name; }

class BadOptions : public ::testing::TestWithParam<BadOptionCase> {};

TEST_P(BadOptions, ThrowOptionError) {
    const BadOptionCase &c = GetParam();
    // The whole message is compared, prefix included, so any change of wording must be made in the
    // table too.
    EXPECT_EQ(rejection(c.options), c.message);
}

// NulByte passes the length 5 explicitly, because a string built from the bare literal would stop
// at the NUL and hold just "-DX". In "-NCq" the letters N and C pass and q is the one named. In
// "-NU" the U ends both its word and the list, so nothing is left to be its name.
INSTANTIATE_TEST_SUITE_P(
    Library, BadOptions,
    ::testing::Values(
        BadOptionCase{"UnknownLetter", {"-x"}, "vnsift: unknown option -x"},
        // Every letter of a group is checked; ":" is no option letter.
        BadOptionCase{"UnknownLetterInAGroup", {"-NCq"}, "vnsift: unknown option -q"},
        BadOptionCase{"Colon", {"-N:"}, "vnsift: unknown option -:"},
        BadOptionCase{"LongOption", {"--config", "VNSIFT.cfg"}, "vnsift: unknown option --config"},
        BadOptionCase{"DoubleDash", {"--", "-DX"}, "vnsift: unknown option --"},
        BadOptionCase{"NotAnOption", {"-DX", "RELEASE"}, "vnsift: not an option: RELEASE"},
        BadOptionCase{"LoneDash", {"-"}, "vnsift: not an option: -"},
        BadOptionCase{"EmptyWord", {""}, "vnsift: an empty word is not an option"},
        BadOptionCase{"NulByte", {std::string("-DX\0Y", 5)}, "vnsift: an option holds a NUL byte"},
        BadOptionCase{"DefineWithoutName", {"-D"}, "vnsift: -D needs a name"},
        BadOptionCase{"UndefineWithoutName", {"-NU"}, "vnsift: -U needs a name"},
        BadOptionCase{"LoadWithoutFile", {"-l"}, "vnsift: -l needs a file"},
        BadOptionCase{"WarningWithoutWord", {"-E", "-W"}, "vnsift: -W needs a word"},
        BadOptionCase{"DefineOfADigit", {"-D1X"}, "vnsift: -D: not a name: 1X"},
        BadOptionCase{"DefineOfNothing", {"-D", ""}, "vnsift: -D needs a name"},
        BadOptionCase{"DefineOfADash", {"-D-A"}, "vnsift: -D: not a name: -A"},
        BadOptionCase{"DefineOfNothingWithValue", {"-D=1"}, "vnsift: -D: not a name: =1"},
        BadOptionCase{"DefineWithBlank", {"-D", "A B"}, "vnsift: -D: not a name: A B"},
        // The next word is the argument whatever it is, as in the tool.
        BadOptionCase{"DefineTakesTheNextOption", {"-D", "-UX"}, "vnsift: -D: not a name: -UX"},
        BadOptionCase{"UndefineWithDash", {"-U", "a-b"}, "vnsift: -U: not a name: a-b"},
        BadOptionCase{"UndefineWithValue", {"-UX=1"}, "vnsift: -U: not a name: X=1"},
        BadOptionCase{"UnknownWarningWord", {"-W", "none"}, "vnsift: -W: unknown word none (all, comment or kept)"},
        BadOptionCase{"UnknownReading", {"-e", "sjis"}, "vnsift: -e: unknown reading sjis (auto, cp932 or bytes)"},
        BadOptionCase{"ReadingWithoutWord", {"-e"}, "vnsift: -e needs a word"},
        BadOptionCase{"UnknownWidth", {"-A", "16"}, "vnsift: -A: unknown width 16 (32 or 64)"},
        BadOptionCase{"WidthInHex", {"-A0x40"}, "vnsift: -A: unknown width 0x40 (32 or 64)"},
        BadOptionCase{"WidthWithoutWord", {"-N", "-A"}, "vnsift: -A needs a word"},
        BadOptionCase{"MissingLoadFile", {"-l", "/nonexistent-vnsift/defs.h"},
                      "vnsift: -l /nonexistent-vnsift/defs.h: cannot read: No such file or directory"},
        BadOptionCase{"LoadFileIsADirectory", {"-l/"}, "vnsift: -l /: cannot read: is a directory"}),
    CASE_NAME);

TEST(Library, TheReadingIsAnOption) {
    // `機能` ends in 0x5C: read byte by byte it splices `int d;` into the dropped #endif.
    const std::string japanese = "#ifdef X\nint a;\n#endif // \x8b\x40\x94\x5c\nint d;\n";
    struct Case {
        std::vector<std::string> options;
        vnsift::Reading reading;
        std::string text;
    };
    // Automatic and cp932 give the same text for this input, so only the check of reading() tells
    // those rows apart. In the last row the later -e replaces the earlier one.
    const Case cases[] = {
        {{"-DX"}, vnsift::Reading::automatic, "int a;\nint d;\n"},
        {{"-DX", "-e", "cp932"}, vnsift::Reading::cp932, "int a;\nint d;\n"},
        {{"-DX", "-ebytes"}, vnsift::Reading::bytes, "int a;\n"},
        {{"-DX", "-e", "bytes", "-eauto"}, vnsift::Reading::automatic, "int a;\nint d;\n"},
    };
    for (const Case &c : cases) {
        vnsift::Configuration config = vnsift::Configuration::from_options(c.options);
        EXPECT_EQ(config.reading(), c.reading);
        EXPECT_EQ(vnsift::filter(config, japanese).text, c.text);
    }
    EXPECT_EQ(vnsift::Configuration().reading(), vnsift::Reading::automatic);
}

// With 32 bits, -1 is converted to unsigned 4294967295, which equals 0xFFFFFFFF, so the first
// branch stays. With 64 bits that constant fits a signed value, -1 remains negative, and the #else
// branch stays.
TEST(Library, TheWidthOfTheArithmeticIsAnOption) {
    const std::string text = "#if TIME_MAX == 0xFFFFFFFF\n32\n#else\n64\n#endif\n";
    struct Case {
        std::vector<std::string> options;
        int bits;
        std::string text;
        std::vector<std::string> messages;
    };
    // The last -A wins, and in "-NA64" the A takes the rest of its word, 64, as its argument. The
    // first and last rows decide alike; -Wall adds just the messages.
    const Case cases[] = {
        {{"-DTIME_MAX=-1"}, 32, "32\n", {}},
        {{"-DTIME_MAX=-1", "-A", "64"}, 64, "64\n", {}},
        {{"-DTIME_MAX=-1", "-A64", "-A", "32"}, 32, "32\n", {}},
        {{"-DTIME_MAX=-1", "-NA64", "-Wall"}, 64, "64\n", {}},
        // Under -A 32 the warnings say where 64 bits would decide otherwise.
        {{"-DTIME_MAX=-1", "-Wall"}, 32, "32\n",
         {"Negative numeric \"-1\" is converted to positive \"4294967295\"", "Decided otherwise with -A 64"}},
    };
    for (const Case &c : cases) {
        // Names the row in a failure, which the loop would otherwise leave unclear.
        SCOPED_TRACE(::testing::PrintToString(c.options));
        vnsift::Configuration config = vnsift::Configuration::from_options(c.options);
        EXPECT_EQ(config.arithmetic_bits(), c.bits);
        vnsift::Result result = vnsift::filter(config, text);
        EXPECT_EQ(result.text, c.text);
        std::vector<std::string> messages;
        for (const vnsift::Diagnostic &d : result.diagnostics) messages.push_back(d.text);
        // Compares number and order as well as wording, so an empty list demands that there be no
        // diagnostics at all.
        EXPECT_EQ(messages, c.messages);
    }
    EXPECT_EQ(vnsift::Configuration().arithmetic_bits(), 32);
}

TEST(Library, OptionErrorIsAnInvalidArgument) {
    // The UnknownLetter row catches the same input as an OptionError; catching it here by the
    // standard type shows that callers need not know the library's own.
    EXPECT_THROW(Configuration::from_options({"-x"}), std::invalid_argument);
}

TEST(Library, AtMostAHundredLoadFiles) {
    // The file must exist, because a load file that cannot be read is itself an OptionError.
    const std::string defs = temp_file("#define A 1\n", ".h");
    std::vector<std::string> options;
    // Each pass adds two words, so 200 words name 100 files. The same file counts every time it is
    // given.
    for (int i = 0; i < 100; ++i) options.insert(options.end(), {"-l", defs});
    EXPECT_EQ(rejection(options), "");
    options.insert(options.end(), {"-l", defs});
    EXPECT_EQ(rejection(options), "vnsift: more than 100 load files");
}

TEST(Library, ToolFormsAreAccepted) {
    const std::string defs = temp_file("#define A 1\n", ".h");
    // The counterparts of the refused forms: a value may be empty ("Z=") or hold a blank ("Y=a
    // b"), though a name may not. In "-ED", "X" the D ends its group and takes the next word as
    // its name.
    const std::vector<std::vector<std::string>> accepted = {
        {},
        {"-DX=-1", "-DY=a b", "-D", "Z=", "-U_q1"},
        {"-Wall"},
        {"-W", "comment"},
        {"-Wcomments"},
        {"-NCEI$Qf"},
        {"-l" + defs, "-l", defs},
        {"-ED", "X"},
    };
    for (const std::vector<std::string> &options : accepted) {
        SCOPED_TRACE(::testing::PrintToString(options));
        // Shows acceptance only; what the options then do is not checked here.
        EXPECT_EQ(rejection(options), "");
    }
}

}  // namespace
}  // namespace library_test

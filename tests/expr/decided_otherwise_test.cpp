// The warning that -A 64 would decide a condition otherwise: given under -A 32 with the
// warnings on where the outcome at 64 bits (true, false, or kept) differs, and only there;
// and the quiet second reading behind it, which says nothing, changes nothing of the
// run, and survives a fatal error the loud reading never meets.
#include "tests/expr/expr_fixture.h"

#include <random>
#include <set>
#include <sstream>

#include "macros/macro_expansion.h"

namespace {

const char *const OTHERWISE = "W:Decided otherwise with -A 64";

std::string converted(const char *negative, const char *positive) {
    return std::string("W:Negative numeric \"") + negative + "\" is converted to positive \"" + positive + "\"";
}

struct OtherwiseCase {
    std::string line;
    int64_t value;  ///< at 32 bits, as the directive gets it
    EvalStatus status;
    Messages messages;
};

void PrintTo(const OtherwiseCase &c, std::ostream *os) { *os << ::testing::PrintToString(c.line); }

/// A = 1, TIME_MAX = -1 (as git's sources see it on a 32-bit time_t), F(a) = ((a) + 1); X
/// is unknown.
class OtherwiseTest : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        R().install_macro("A", OBJECT_LIKE, "", "1");
        R().install_macro("TIME_MAX", OBJECT_LIKE, "", "-1");
        R().install_macro("F", 1, "a", "((\x7F\x01) + 1)");
    }
};

class DecidedOtherwise : public OtherwiseTest, public ::testing::WithParamInterface<OtherwiseCase> {};

TEST_P(DecidedOtherwise, WarnsExactlyWhereTheOutcomeDiffers) {
    const OtherwiseCase &c = GetParam();
    Evaluation e = evaluate_line(c.line);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.messages, c.messages);
}

std::string out_of_range(const char *text) { return std::string("E:Constant \"") + text + "\" out of range"; }

const OtherwiseCase GIVEN_CASES[] = {
    // Fails at 32 bits, true at 64.
    {"0x100000000 > 1 && A", 0, UNDECIDED, {out_of_range("0x100000000"), OTHERWISE}},
    // True at 32 bits (-1 becomes 4294967295), false at 64.
    {"TIME_MAX == 0xFFFFFFFF", 1, DECIDED, {converted("-1", "4294967295"), OTHERWISE}},
    // The count modulo 32 makes 1 << 32 one.
    {"A && (1 << 32) == 1", 1, DECIDED, {"W:Illegal shift count \"32\"", OTHERWISE}},
    // Decided at 32 bits, kept at 64, where the product overflows.
    {"A && (1 << 32) * (1 << 32)", 1, DECIDED,
     {"W:Illegal shift count \"32\"", "W:Illegal shift count \"32\"", OTHERWISE}},
    // A macro's expansion is read at both widths; its messages are the 32-bit ones.
    {"F(0xFFFFFFFF) == 0x100000000 && A", 0, UNDECIDED,
     {"W:Result of \"+\" is out of range", out_of_range("0x100000000"), OTHERWISE}},
    // What only the quiet reading meets is not said: its conversion warning at 64 bits.
    {"-1 < 0xFFFFFFFFFFFFFFFF && A", 0, UNDECIDED, {out_of_range("0xFFFFFFFFFFFFFFFF"), OTHERWISE}},
};

INSTANTIATE_TEST_SUITE_P(Given, DecidedOtherwise, ::testing::ValuesIn(GIVEN_CASES));

const OtherwiseCase NOT_GIVEN_CASES[] = {
    {"A + 1", 2, DECIDED, {}},
    // Another value, the same truth.
    {"A && 1 << 32", 1, DECIDED, {"W:Illegal shift count \"32\""}},
    // Constants alone decide nothing without -N, at either width.
    {"0x100000000 > 1", 0, UNDECIDED, {out_of_range("0x100000000")}},
    // An unknown name keeps the condition at either width.
    {"X || 0x100000000", 0, UNDECIDED, {out_of_range("0x100000000")}},
    // Errors of the quiet reading are not said either: one error, the 32-bit one.
    {"0x100000000 > 1 && 18446744073709551616 && A", 0, UNDECIDED, {out_of_range("0x100000000")}},
    // A failed macro call is reported once.
    {"F(1 && A", 0, UNDECIDED, {"E:Unterminated macro call \"F(1 && A\""}},
};

INSTANTIATE_TEST_SUITE_P(NotGiven, DecidedOtherwise, ::testing::ValuesIn(NOT_GIVEN_CASES));

TEST_F(OtherwiseTest, ConstantsAloneCountUnderTheirOption) {
    O().decide_constant_conditions = 1;
    EXPECT_EQ(evaluate_line("0x100000000 > 1").messages, (Messages{out_of_range("0x100000000"), OTHERWISE}));
    EXPECT_EQ(evaluate_line("-1 == 0xFFFFFFFF").messages, (Messages{converted("-1", "4294967295"), OTHERWISE}));
    EXPECT_EQ(evaluate_line("1 << 32").messages, Messages{"W:Illegal shift count \"32\""});
}

TEST_F(OtherwiseTest, NeedsTheWarningsAndThirtyTwoBits) {
    O().warning_classes = 0;
    Evaluation e = evaluate_line("0x100000000 > 1 && A");
    EXPECT_EQ(e.messages, Messages{out_of_range("0x100000000")});
    EXPECT_EQ(evaluate_line("TIME_MAX == 0xFFFFFFFF").messages, Messages{});

    O().warning_classes = WARN_BASIC;
    O().arithmetic_bits = 64;
    e = evaluate_line("0x100000000 > 1 && A");
    EXPECT_EQ(e.status, DECIDED);
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(e.messages, Messages{});
    e = evaluate_line("TIME_MAX == 0xFFFFFFFF");
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.messages, Messages{});
}

// The loud reading finds the line as if the quiet one had never been: it stops where it
// always stopped, and what its expansions pushed is gone.
TEST_F(OtherwiseTest, TheReaderStandsWhereTheLoudReadingLeftIt) {
    EXPECT_EQ(evaluate_line("0x100000000 > 1 && A").rest, " > 1 && A\n");
    EXPECT_EQ(evaluate_line("F(2) > 0x100000000 && A").rest, " && A\n");
    EXPECT_EQ(evaluate_line("F(0xFFFFFFFF) == 0x100000000 && A").rest, " && A\n");
    EXPECT_NE(R().source_top->handle, nullptr) << "no text source of an expansion is left";
    EXPECT_EQ(R().macro_call_line, 0);
    EXPECT_EQ(evaluate_line("TIME_MAX == 0xFFFFFFFF").rest, "\n");
}

// ---- whole files --------------------------------------------------------------------------

struct FileCase {
    const char *name;
    std::string input;
    std::string config;
    std::string output;
    std::vector<std::string> messages;
};

void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

class DecidedOtherwiseInFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(DecidedOtherwiseInFiles, FilterToThis) {
    const FileCase &c = GetParam();
    FilterResult r = run_filter(c.input, c.config);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.messages, c.messages);
}

const std::string TIME_MAX_TEST = "#if TIME_MAX == 0xFFFFFFFF\n32\n#else\n64\n#endif\n";
const std::string WIDE_CONSTANT_TEST = "a\n#if 0x100000000 > 1 && A\nyes\n#else\nno\n#endif\n";

const FileCase FILE_CASES[] = {
    {"TimeMaxAt32Bits", TIME_MAX_TEST, "-DTIME_MAX=-1 -W all", "32\n",
     {"Warning in line1|Negative numeric \"-1\" is converted to positive \"4294967295\"",
      "Warning in line1|Decided otherwise with -A 64"}},
    {"TimeMaxAt64Bits", TIME_MAX_TEST, "-DTIME_MAX=-1 -W all -A 64", "64\n", {}},
    {"TimeMaxWithoutWarnings", TIME_MAX_TEST, "-DTIME_MAX=-1", "32\n", {}},
    {"WideConstantAt32Bits", WIDE_CONSTANT_TEST, "-DA -E -W all", WIDE_CONSTANT_TEST,
     {"Error in line2|Constant \"0x100000000\" out of range", "Warning in line2|Decided otherwise with -A 64"}},
    {"WideConstantAt64Bits", WIDE_CONSTANT_TEST, "-DA -E -W all -A 64", "a\nyes\n", {}},
    {"WideConstantWithoutWarnings", WIDE_CONSTANT_TEST, "-DA -E", WIDE_CONSTANT_TEST,
     {"Error in line2|Constant \"0x100000000\" out of range"}},
    // An #elif is read at both widths too.
    {"Elif", "#if B\nb\n#elif LEVEL > 0xFFFFFFFF\nbig\n#else\nsmall\n#endif\n", "-UB -DLEVEL=0x100000000 -W all",
     "#if   LEVEL > 0xFFFFFFFF\nbig\n#else\nsmall\n#endif\n",
     {"Warning in line3|Decided otherwise with -A 64"}},
};

INSTANTIATE_TEST_SUITE_P(Files, DecidedOtherwiseInFiles, ::testing::ValuesIn(FILE_CASES),
                         [](const ::testing::TestParamInfo<FileCase> &info) { return info.param.name; });

/// "1+1+..." of exactly `length` bytes: an argument text of that size.
std::string sum_text(int length) {
    std::string text = length % 2 ? "1" : "11";
    while (static_cast<int>(text.size()) < length) text += "+1";
    return text;
}

// An argument one byte too long for its area (which also holds its end mark and NUL) is
// fatal where it is read. At 32 bits the condition fails at 0x100000000 before the call;
// only the quiet reading at 64 bits gets to it, and that must end it alone, without a
// message box, leaving the file to be read on.
TEST(DecidedOtherwiseQuietly, AFatalErrorOnlyTheQuietReadingMeetsEndsItAlone) {
    const std::string defs = temp_file("#define F(a) (a)\n", ".h");
    const std::string argument = sum_text(ARGUMENT_TEXT_LIMIT - 1);
    const std::string input = "x\n#if 0x100000000 || F(" + argument + ")\nyes\n#endif\nz\n";

    FilterResult r = run_filter(input, "-E -W all -l " + defs);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, input);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Error in line2|Constant \"0x100000000\" out of range"});

    r = run_filter(input, "-E -W all -A 64 -l " + defs);
    EXPECT_EQ(r.status, READ_FAILED);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Error in line2|Buffer overflowed"});
}

// ---- the property, on random conditions ---------------------------------------------------

/// Random conditions over configured names (A is 1, B 0x7fffffff, M -1, W 0xffffffff, U is
/// undefined, F(x) is ((x) + 1)), an unknown X now and then, constants of 32 and 64 bits
/// and operators that overflow, divide by zero and shift too far at one width or both.
class NamedConditionMaker {
public:
    explicit NamedConditionMaker(unsigned seed) : random(seed) {}
    std::string condition() { return expression(4); }

private:
    std::mt19937 random;
    int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

    std::string operand() {
        static const char *const OPERANDS[] = {
            "A", "B", "M", "W", "U", "defined A", "defined U", "0", "1", "2", "32", "63", "64",
            "0x7fffffff", "0x80000000", "0xffffffff", "0x100000000", "4294967296LL",
            "0xffffffffffffffff", "9223372036854775807", "1u", "'ab'", "X",
        };
        return OPERANDS[below(sizeof OPERANDS / sizeof OPERANDS[0])];
    }

    std::string expression(int depth) {
        if (depth == 0 || below(4) == 0) return operand();
        static const char *const BINARY[] = {"+", "-", "*", "/", "%", "<<", ">>", "<", ">", "==", "!=",
                                              "&", "|", "^", "&&", "||"};
        switch (below(6)) {
        case 0: return std::string(below(2) ? "-" : "~") + "(" + expression(depth - 1) + ")";
        case 1: return "F(" + expression(depth - 1) + ")";
        case 2: return "(" + expression(depth - 1) + " ? " + expression(depth - 1) + " : " + expression(depth - 1) + ")";
        default: return "(" + expression(depth - 1) + " " + BINARY[below(16)] + " " + expression(depth - 1) + ")";
        }
    }
};

/// What each section of sections_of() became in `output`: 'y' its #if was true, 'n' false,
/// 'k' kept.
std::string outcomes_of(const std::string &output, size_t sections) {
    std::set<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    std::string outcomes;
    for (size_t i = 0; i < sections; ++i) {
        const bool yes = lines.count("yes" + std::to_string(i)) != 0, no = lines.count("no" + std::to_string(i)) != 0;
        outcomes += yes && no ? 'k' : yes ? 'y' : 'n';
    }
    return outcomes;
}

std::string sections_of(const std::vector<std::string> &conditions) {
    std::string text;
    for (size_t i = 0; i < conditions.size(); ++i)
        text += "#if " + conditions[i] + "\nyes" + std::to_string(i) + "\n#else\nno" + std::to_string(i) + "\n#endif\n";
    return text;
}

std::vector<std::string> starting_with(const std::vector<std::string> &messages, const std::string &start) {
    std::vector<std::string> kept;
    for (const std::string &m : messages)
        if (m.rfind(start, 0) == 0) kept.push_back(m);
    return kept;
}

// The warning stands exactly at the sections that -A 64 turns out otherwise, and reading
// each condition a second time changes neither the text nor the errors.
TEST(DecidedOtherwiseQuietly, WarnsExactlyWhereSixtyFourBitsFilterOtherwiseAndChangesNothingElse) {
    const std::string defs = temp_file("#define F(x) ((x) + 1)\n", ".h");
    const std::string names = "-E -N -DA=1 -DB=0x7fffffff -DM=-1 -DW=0xffffffff -UU -l " + defs;
    for (unsigned seed : {11u, 12u, 13u}) {
        NamedConditionMaker maker(seed);
        std::vector<std::string> conditions;
        for (int i = 0; i < 200; ++i) conditions.push_back(maker.condition());
        const std::string text = sections_of(conditions);

        const FilterResult quiet = run_filter(text, names);
        const FilterResult warned = run_filter(text, names + " -W all");
        const FilterResult wide = run_filter(text, names + " -A 64");
        ASSERT_EQ(warned.status, 0);
        EXPECT_EQ(warned.output, quiet.output) << "seed " << seed;
        EXPECT_EQ(starting_with(warned.messages, "Error"), starting_with(quiet.messages, "Error")) << "seed " << seed;

        const std::string narrow_outcomes = outcomes_of(quiet.output, conditions.size());
        const std::string wide_outcomes = outcomes_of(wide.output, conditions.size());
        std::set<size_t> warned_sections;
        for (const std::string &m : warned.messages) {
            const size_t bar = m.find('|');
            if (m.substr(bar + 1) != "Decided otherwise with -A 64") continue;
            const size_t line = std::stoul(m.substr(std::string("Warning in line").size(), bar));
            warned_sections.insert((line - 1) / 5);
        }
        int differing = 0;
        for (size_t i = 0; i < conditions.size(); ++i) {
            const bool differs = narrow_outcomes[i] != wide_outcomes[i];
            differing += differs;
            EXPECT_EQ(warned_sections.count(i) != 0, differs)
                << "#if " << conditions[i] << ": " << narrow_outcomes[i] << " at 32 bits, " << wide_outcomes[i]
                << " at 64 (seed " << seed << ")";
        }
        // Both kinds are met: a maker whose conditions never differ tests half of it.
        EXPECT_GT(differing, 5) << "seed " << seed;
        EXPECT_LT(differing, 195) << "seed " << seed;
    }
}

}  // namespace

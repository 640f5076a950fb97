// Identifiers at the 1,024-byte identifier buffer: in ordinary text nothing reads them;
// in a directive one of 1,025 bytes is cut to its first 1,024 (with -W, the warning), and
// the cut name is what the tables are asked for; a -D name is stored whole, so a name
// of 1,025 bytes given by -D is never found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/limits/limits_fixture.h"
#include "lex/tokenizer.h"

namespace limits_test {
namespace {

/// A name of `length` bytes whose first IDENTIFIER_BUFFER_SIZE bytes are always the same.
std::string name_of(int length) {
    std::string name = "N";
    for (int i = 1; i < length; ++i) name += static_cast<char>(i < IDENTIFIER_BUFFER_SIZE ? 'a' + i % 26 : 'Z');
    return name;
}

const std::string FULL = name_of(IDENTIFIER_BUFFER_SIZE);      // fits the buffer
const std::string LONG = name_of(IDENTIFIER_BUFFER_SIZE + 1);  // one byte more; FULL is its cut

struct IdentifierCase {
    const char *name;
    std::string config;
    std::string input;
    std::string output;
    int warnings;  // "Too long identifier stuffed to ..." messages (all on line 1)
};

void PrintTo(const IdentifierCase &c, std::ostream *os) { *os << c.name; }

class IdentifierLimit : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(IdentifierLimit, IsCutOnlyWhereItIsRead) {
    const IdentifierCase &c = GetParam();
    for (bool plugin : {false, true}) {
        FilterResult r = plugin ? run_filter_plugin(c.input, c.config) : run_filter(c.input, c.config);
        EXPECT_TRUE(same_bytes(r.output, c.output)) << (plugin ? "plug-in" : "inline");
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.messages.size(), static_cast<size_t>(c.warnings));
        // The warning shows the cut name; a message box holds 255 bytes of it, and how a
        // longer message is shortened is the diagnostics' own business: only what stands
        // at its start is compared.
        const std::string caption = "Warning in line1|";
        const std::string start = "Too long identifier stuffed to \"" + FULL.substr(0, 200);
        for (const std::string &m : r.messages) {
            EXPECT_EQ(m.substr(0, caption.size() + start.size()), caption + start);
            EXPECT_LE(m.size() - caption.size(), 255u);
            EXPECT_EQ(m.find('Z'), std::string::npos) << "beyond the first 1,024 bytes";
        }
    }
}

const std::string IFDEF_FULL = "#ifdef " + FULL + "\nyes\n#endif\n";
const std::string IFDEF_LONG = "#ifdef " + LONG + "\nyes\n#endif\n";
const std::string IF_LONG = "#if " + LONG + " == 7\nyes\n#endif\n";
const std::string TEXT_LONG = "int " + LONG + " = sizeof " + LONG + ";\n";

INSTANTIATE_TEST_SUITE_P(
    Names, IdentifierLimit,
    ::testing::Values(
        IdentifierCase{"InOrdinaryText", "-W all -D" + FULL, TEXT_LONG, TEXT_LONG, 0},
        IdentifierCase{"FullNameInADirective", "-W all -D" + FULL, IFDEF_FULL, "yes\n", 0},
        IdentifierCase{"LongNameFindsItsCut", "-W all -D" + FULL, IFDEF_LONG, "yes\n", 1},
        IdentifierCase{"LongNameAsOperand", "-W all -D" + FULL + "=7", IF_LONG, "yes\n", 1},
        IdentifierCase{"LongMinusDNameIsNeverFound", "-W all -D" + LONG, IFDEF_LONG, IFDEF_LONG, 1},
        IdentifierCase{"ItsCutIsNotFoundEither", "-W all -D" + LONG, IFDEF_FULL, IFDEF_FULL, 0},
        IdentifierCase{"LongMinusUNameIsNeverFound", "-W all -U" + LONG, IFDEF_LONG, IFDEF_LONG, 1},
        IdentifierCase{"WithoutWarningsNoMessage", "-D" + FULL, IFDEF_LONG, "yes\n", 0},
        // A #define in a load file reads its name like any directive: the cut name is
        // defined (one warning there, one in the edited file).
        IdentifierCase{"LoadFileDefinesTheCut", "-W all" + load_file("#define " + LONG + " 7\n"), IF_LONG, "yes\n",
                       2}),
    [](const ::testing::TestParamInfo<IdentifierCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace limits_test

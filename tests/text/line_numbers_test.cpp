// -b: every line the filter removes becomes an empty line with the line end it had, so the
// output has as many lines as the input and each kept line stands at its input line's
// number. Checked case by case, as a property of random inputs and of the fixtures, and
// for the count of removed lines, which -b does not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <vnsift/vnsift.h>

#include "tests/support/test_support.h"
#include "tests/text/text_fixture.h"

namespace {

using S = std::string;

using Case = FilterCase;

class KeptLineNumbers : public ::testing::TestWithParam<Case> {};

TEST_P(KeptLineNumbers, RemovedLinesStayEmpty) {
    const Case &c = GetParam();
    FilterResult result = run_filter(c.input, c.config);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(run_filter_plugin(c.input, c.config, 5).output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Directives, KeptLineNumbers,
    ::testing::Values(
        Case{"DroppedDirectives", "-b -DA", "a\n#ifdef A\nb\n#endif\nc\n", "a\n\nb\n\nc\n"},
        Case{"IndentationTakenBack", "-b -DA", "  #ifdef A\nb\n\t#endif\n", "\nb\n\n"},
        Case{"OwnLineEnds", "-b -DA", "#ifdef A\r\nb\r\n#endif\n", "\r\nb\r\n\n"},
        Case{"EachLineOfASplicedDirective", "-b -DA", "#if\\\ndef A\nx\n#end\\\r\nif\n", "\n\nx\n\r\n\n"},
        Case{"MidLine", "-b -DA", "x = 1; #ifdef A\ny\n#endif\n", "x = 1;\ny\n\n"},
        Case{"LastLineWithoutLineEnd", "-b -DA", "#ifdef A\nx\n#endif", "\nx\n"},
        Case{"CommentInADroppedDirective", "-b -DA", "#ifdef A /* a\nb */\nx\n#endif\n", "\n\nx\n\n"},
        // "#else" stays one line, in the first line's place.
        Case{"ElseForElif", "-b -DA", "#if Y\na\n#elif A\nb\n#endif\n", "#if Y\na\n#else\nb\n#endif\n"},
        Case{"ElseForASplicedElif", "-b -DA", "#if Y\na\n#el\\\nif A\nb\n#endif\n", "#if Y\na\n#else\n\nb\n#endif\n"},
        Case{"ElseForElifCrLf", "-b -DA", "#if Y\r\na\r\n#elif \\\r\nA\n#endif\r\n", "#if Y\r\na\r\n#else\r\n\n#endif\r\n"},
        Case{"ElifBecomesIf", "-b -UU", "#ifdef U\na\n#elif Y\nb\n#endif\n", "\n\n#if   Y\nb\n#endif\n"}));

INSTANTIATE_TEST_SUITE_P(
    DroppedGroups, KeptLineNumbers,
    ::testing::Values(
        Case{"Lines", "-b -UU", "#ifdef U\nx\r\ny\n#endif\nz", "\n\r\n\n\nz"},
        Case{"CommentOverLines", "-b -UU", "#ifdef U\n/* a\r\n b\n c */ d\n#endif\n", "\n\r\n\n\n\n"},
        Case{"LiteralContinued", "-b -UU", "#ifdef U\n\"s\\\nt\"\n#endif\n", "\n\n\n\n"},
        Case{"ApostropheInProse", "-b -UU", "#ifdef U\ndon't\n#endif\n", "\n\n\n"},
        Case{"LineCommentContinued", "-b -UU", "#ifdef U\n// a \\\nb\n#endif\n", "\n\n\n\n"},
        Case{"NestedDirectives", "-b -UU", "#ifdef U\n#if X\n#define Q\n#endif\n#endif\nq\n", "\n\n\n\n\nq\n"},
        Case{"LastLineWithoutLineEnd", "-b -UU", "#ifdef U\nx", "\n"}));

INSTANTIATE_TEST_SUITE_P(
    Text, KeptLineNumbers,
    ::testing::Values(
        // From a NUL byte on, every byte passes unchanged: the line counts stay whatever
        // stood before it (a directive being collected, a comment being removed).
        Case{"NulByte", "-b", S("ab\0cd\r\nef\n", 10), S("ab\0cd\r\nef\n", 10)},
        Case{"NulBeforeTheLineEndOfAKeptDirective", "-b", S("#if Y\0\nx\n#endif\n", 16),
             S("#if Y\0\nx\n#endif\n", 16)},
        Case{"NulStartsAKeptLine", "-b", S("#define Q /* a\n\0\0 */ x\ny\n", 25),
             S("#define Q /* a\n\0\0 */ x\ny\n", 25)},
        Case{"NulBeforeTheLineEndInAComment", "-b", S("/* a\0\n b */\n", 12), S("/* a\0\n b */\n", 12)},
        Case{"NulBeforeTheLineEndInAStrippedComment", "-b -C", S("#if Y /* a\0\n b */\nx\n#endif\n", 27),
             S("#if Y \0\n b */\nx\n#endif\n", 23)},
        Case{"NothingRemoved", "-b -DA", "a\r\n/* b\n */ c\nd", "a\r\n/* b\n */ c\nd"},
        // -C: a comment's line ends go after the line end that follows it, where no line
        // end can end a directive early.
        Case{"StrippedCommentOverLines", "-b -C", "a/* x\ny */b\nc\n", "a b\n\nc\n"},
        Case{"StrippedBlockComment", "-b -C", "/*\r\n * h\r\n */\r\nint x;\r\n", "\r\n\r\n\r\nint x;\r\n"},
        Case{"StrippedCommentInADirective", "-b -C", "#define X a/*\n*/b\nc\n", "#define X a b\n\nc\n"},
        Case{"StrippedCommentThenDroppedDirective", "-b -C -DA", "a/* x\n*/ #ifdef A\nb\n#endif\n", "a\n\nb\n\n"},
        Case{"StrippedCommentAtTheEnd", "-b -C", "a/*\n*/b", "a b\n"},
        Case{"StrippedCommentInADroppedGroup", "-b -C -UU", "#ifdef U\n/* a\nb */\n#endif\n", "\n\n\n\n"},
        Case{"StrippedLineComment", "-b -C", "a // c \\\nd\ne\n", "a \n\ne\n"},
        Case{"StrippedCommentOpenAtTheEnd", "-b -C", "a /* b\nc\n", "a \n\n"},
        Case{"StrippedCommentOfADirectiveOpenAtTheEnd", "-b -C", "#if Y /* a\r\n b\n", "#if Y \r\n\n"}));

// ---- the property ------------------------------------------------------------------------

struct Lines {
    std::vector<std::string> text;  ///< each line without its LF (a CR stays)
    size_t line_ends = 0;
};

Lines lines_of(const std::string &s) {
    Lines lines;
    size_t from = 0;
    for (size_t lf; (lf = s.find('\n', from)) != std::string::npos; from = lf + 1) {
        lines.text.push_back(s.substr(from, lf - from));
        ++lines.line_ends;
    }
    lines.text.push_back(s.substr(from));  // what follows the last line end, maybe nothing
    return lines;
}

bool ends_in_cr(const std::string &s) { return !s.empty() && s.back() == '\r'; }

/// What the output may make of a kept input line: the line itself; nothing (removed);
/// the part before a directive or a NUL byte that ended it; the line with the name of an
/// #elif written over; its indentation and "#else" in place of an #elif. What stood before
/// a directive in a dropped group is not written when the directive's verdict turns
/// writing on: the line may also start at a '#'.
bool line_fits(std::string in, std::string out) {
    if (ends_in_cr(out)) {
        if (!ends_in_cr(in)) return false;
        in.pop_back();
        out.pop_back();
    }
    if (out.empty()) return true;
    const auto fits = [&](const std::string &line) {
        if (out == line) return true;
        if (out.size() < line.size() && line.compare(0, out.size(), out) == 0) return true;
        const size_t elif = line.find("elif");
        if (elif != std::string::npos && out.size() == line.size() && line.compare(0, elif, out, 0, elif) == 0) {
            const size_t after = std::min(elif + 8, line.size());
            if (line.compare(after, std::string::npos, out, after, std::string::npos) == 0) return true;
        }
        const size_t hash = line.find('#');
        return hash != std::string::npos && out == line.substr(0, hash) + "#else";
    };
    if (fits(in)) return true;
    for (size_t hash = in.find('#'); hash != std::string::npos; hash = in.find('#', hash + 1))
        if (fits(in.substr(hash))) return true;
    return false;
}

void expect_lines_kept(const std::string &input, const std::string &output, bool comments_stripped,
                       const std::string &label) {
    const Lines in = lines_of(input);
    const Lines out = lines_of(output);
    ASSERT_EQ(out.line_ends, in.line_ends) << label;
    if (comments_stripped) return;  // the text after a comment over lines moves up to its start
    for (size_t i = 0; i < in.text.size(); ++i) {
        // From a NUL byte on, the input passes unchanged: the line holding it ends in the
        // same bytes, every later line is itself.
        const size_t nul = in.text[i].find('\0');
        if (nul != std::string::npos) {
            const std::string rest = in.text[i].substr(nul);
            const bool ends_alike = out.text[i].size() >= rest.size() &&
                                    out.text[i].compare(out.text[i].size() - rest.size(), rest.size(), rest) == 0;
            EXPECT_TRUE(ends_alike) << label << ": line " << i + 1;
            for (size_t j = i + 1; j < in.text.size(); ++j) EXPECT_EQ(out.text[j], in.text[j]) << label << ": line " << j + 1;
            return;
        }
        const bool fits = line_fits(in.text[i], out.text[i]);
        EXPECT_TRUE(fits) << label << ": line " << i + 1 << " \"" << in.text[i] << "\" became \"" << out.text[i] << "\"";
        if (!fits) return;
    }
}

std::vector<std::string> words_of(const std::string &config) {
    std::istringstream in(config);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

long line_count(const std::string &s) {
    return static_cast<long>(std::count(s.begin(), s.end(), '\n')) + (!s.empty() && s.back() != '\n' ? 1 : 0);
}

/// The library's count of removed lines: input lines minus output lines, and the lines -b
/// left empty; in an input without empty lines those are the output's empty lines.
void expect_removed_count(const std::string &input, const std::string &config, const std::string &label) {
    const vnsift::Result result = vnsift::filter(vnsift::Configuration::from_options(words_of(config)), input);
    const Lines out = lines_of(result.text);
    long empty = 0;
    for (size_t i = 0; i < out.line_ends; ++i) empty += out.text[i].empty() || out.text[i] == "\r";
    EXPECT_EQ(result.lines_removed, line_count(input) - line_count(result.text) + empty) << label;
}

/// Gives every empty line of `text` a byte, so that an empty line in the output is one the
/// filter emptied.
std::string without_empty_lines(std::string text) {
    for (size_t at = 0; at < text.size(); ++at) {
        const bool line_start = at == 0 || text[at - 1] == '\n';
        if (line_start && (text[at] == '\n' || text.compare(at, 2, "\r\n") == 0)) text.insert(at, ";");
    }
    return text;
}

std::string random_input(std::mt19937 &rng, int count) {
    static const std::vector<std::string> pieces = {
        "\n", "\n", "\r\n", " ", "\t", "x = 1;", "int a;", "don't", "'c'", "\"s\"", "\"s\\\nt\"", "\"open",
        "/* c */", "/* a\nb */", "/* a\r\n */", "// c\n", "// c \\\n", "// c \\\r\nmore\n", "\\\n", "$Id$",
        S("a\0b", 3), "\x95\x5c", "#ifdef A\n", "#ifdef B\n", "#ifndef B\n", "#ifdef A\r\n", "  #  ifdef B\n",
        "#if A && B\n", "#if Y\n", "#if A // c \\\n|| Y\n", "#if\\\ndef A\n", "#elif A\n", "#elif Y\n", "#elif B\n",
        "#el\\\nif A\n", "  #elifdef A\n", "#else\n", "#else\r\n", "#endif\n", "#endif\n", "#endif\r\n",
        "  #endif // A\n", "#end\\\nif\n", "x; #endif\n", "#define M 1 // c \\\n + 2\n", "#define N \\\n 3\n",
        "#include <a.h>\n", "#ifdef A /* open\n x */\n", "#\n", "#if Y /* open to the end?\n",
    };
    static const std::vector<std::string> closings = {"#endif\n", "#endif\r\n"};
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::bernoulli_distribution closing(0.15);
    std::string text;
    for (int i = 0; i < count; ++i) text += closing(rng) ? closings[i % 2] : pieces[pick(rng)];
    return text;
}

TEST(KeptLineNumbersProperty, RandomInputsKeepEveryLineAtItsNumber) {
    const std::string configs[] = {"-b -DA -UB -UX", "-b -UA -DB=2 -N -E", "-b -DA -DB -e bytes",
                                   "-b -C -DA -UB", "-b -C -UA -DB"};
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        std::string input = without_empty_lines(random_input(rng, 60));
        if (round % 3 == 0) input += "tail";  // a last line without line end
        for (const std::string &config : configs) {
            const std::string label = "round " + std::to_string(round) + " config \"" + config + "\"";
            FilterResult result = run_filter(input, config);
            if (result.status != 0) continue;  // a fatal error keeps only what was handed over
            expect_lines_kept(input, result.output, config.find("-C") != std::string::npos, label);
            EXPECT_EQ(run_filter_plugin(input, config, 64).output, result.output) << label;
            if (config.find("-C") == std::string::npos) expect_removed_count(input, config, label);
            if (HasFailure()) return;
        }
    }
}

std::string fixture_config(const std::string &dir, const std::string &name) {
    std::string config = read_file_bytes(source_path("fixtures/" + dir + "/" + name + ".cfg"));
    const std::string mark = "@FIXTURES@";
    for (size_t at = config.find(mark); at != std::string::npos; at = config.find(mark))
        config.replace(at, mark.size(), source_path("fixtures/" + dir));
    return config + " -b";
}

TEST(KeptLineNumbersProperty, TheFixturesKeepEveryLineAtItsNumber) {
    const struct {
        const char *dir, *name, *suffix;
    } fixtures[] = {
        {"text", "mixed_line_ends", ".in"},    {"text", "strip_comments", ".in"},
        {"text", "keywords", ".in"},           {"text", "nul_bytes", ".in"},
        {"text", "cp932_endif_comment", ".in"}, {"text", "cp932_endif_comment_crlf", ".in"},
        {"text", "bytes_endif_comment", ".in"}, {"text", "cp932_literals", ".in"},
        {"text", "utf8_splice", ".in"},        {"text", "mixed_readings", ".in"},
        {"sections", "outcome_rows", ".c"},    {"sections", "elif_chains", ".c"},
        {"sections", "nested_kept", ".c"},     {"sections", "nested_dropped", ".c"},
        {"sections", "crlf_indent", ".c"},     {"sections", "constants_decided", ".c"},
        {"sections", "define_in_file", ".c"},  {"sections", "load_file", ".c"},
    };
    for (const auto &f : fixtures) {
        const std::string input = read_file_bytes(source_path(std::string("fixtures/") + f.dir + "/" + f.name + f.suffix));
        ASSERT_FALSE(input.empty()) << f.name;
        const std::string config = fixture_config(f.dir, f.name);
        FilterResult result = run_filter(input, config);
        EXPECT_EQ(result.status, 0) << f.name;
        // The keyword guard writes "%" for "$": compare with it undone.
        std::string in = input, out = result.output;
        if (config.find("-$") != std::string::npos)
            for (std::string *s : {&in, &out}) std::replace(s->begin(), s->end(), '%', '$');
        expect_lines_kept(in, out, config.find("-C") != std::string::npos, f.name);
    }
}

TEST(KeptLineNumbers, TheLibraryTakesTheOption) {
    const vnsift::Configuration config = vnsift::Configuration::from_options({"-b", "-DA"});
    const vnsift::Result result = vnsift::filter(config, "#ifdef A\nx\n#else\ny\n#endif\n");
    EXPECT_EQ(result.text, "\nx\n\n\n\n");
    // Four lines are removed from the program, left empty; as many as without -b.
    EXPECT_EQ(result.lines_removed, 4);
    EXPECT_EQ(vnsift::filter(vnsift::Configuration::from_options({"-DA"}), "#ifdef A\nx\n#else\ny\n#endif\n").lines_removed, 4);
}

TEST(KeptLineNumbers, ALoadFileWritesNothing) {
    const std::string load = temp_file("#define V 2\n#ifdef A\nx\n#endif\n", ".h");
    FilterResult result = run_filter("#if V == 2\ntwo\n#endif\n", "-b -DA -l \"" + load + "\"");
    EXPECT_EQ(result.output, "\ntwo\n\n");
}

}  // namespace

// -C never changes the program: a removed comment leaves a blank wherever the bytes on its
// two sides could otherwise be read as one token or open a comment, in ordinary text and
// in the kept lines of a directive; where they cannot, they meet (`a/**/+b` stays `a+b`).
// Checked case by case, and as a property: a reference reading of the preprocessing
// tokens finds the same tokens in the -C output as in the input, on random token soups
// and on the machine's headers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lex/token_seams.h"
#include "tests/support/test_support.h"

namespace {

struct Case {
    const char *name;
    std::string input;
    std::string output;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class StrippedCommentSeam : public ::testing::TestWithParam<Case> {};

TEST_P(StrippedCommentSeam, LeavesABlankOnlyWhereNeeded) {
    const Case &c = GetParam();
    FilterResult result = run_filter(c.input, "-C");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(run_filter_plugin(c.input, "-C", 7).output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Text, StrippedCommentSeam,
    ::testing::Values(
        Case{"OperatorAfterName", "a/**/+b\n", "a+b\n"},
        Case{"TwoNames", "int/**/x;\n", "int x;\n"},
        Case{"TwoPluses", "+/**/+\n", "+ +\n"},
        Case{"ArrowParts", "p-/**/>x\n", "p- >x\n"},
        Case{"ShiftAssignParts", "a>/**/>/**/=b\n", "a> > =b\n"},
        Case{"SpaceshipParts", "a<=/**/>b\n", "a<= >b\n"},
        Case{"DigraphParts", "%/**/: </**/: </**/% %/**/>\n", "% : < : < % % >\n"},
        Case{"DigraphPasteParts", "%:/**/%:\n", "%: %:\n"},
        Case{"Dots", "./**/. ./**/*\n", ". . . *\n"},
        Case{"TrigraphParts", "?/**/?=\n", "? ?=\n"},
        Case{"PrefixOfCharacter", "L/**/'a'\n", "L 'a'\n"},
        Case{"PrefixOfString", "u8/**/\"x\"\n", "u8 \"x\"\n"},
        Case{"NameBeforeApostrophe", "x/**/'1'\n", "x '1'\n"},
        Case{"SuffixAfterString", "\"x\"/**/_s\n", "\"x\" _s\n"},
        Case{"TwoStrings", "\"a\"/**/\"b\"\n", "\"a\" \"b\"\n"},
        Case{"NumberThenDot", "1/**/.5\n", "1 .5\n"},
        Case{"ExponentSign", "1e/**/+5 1p/**/-2 1x/**/+2\n", "1e +5 1p -2 1x+2\n"},
        Case{"AfterExponentSign", "1e-/**/5 1E+/**/x 1p-/**/.5 a-/**/b\n", "1e- 5 1E+ x 1p- .5 a-b\n"},
        Case{"AfterASplicedExponent", "1e\\\n-/**/5\n", "1e\\\n- 5\n"},
        Case{"HighBytes", "\x80/**/\xfe\n", "\x80 \xfe\n"},
        Case{"Dollar", "a/**/$b\n", "a $b\n"},
        Case{"UniversalCharacterName", "a/**/\\u00e9\n", "a \\u00e9\n"},
        Case{"Punctuation", "f(/**/x/**/)/**/;/**/{/**/}\n", "f(x);{}\n"},
        Case{"SpaceOnEitherSide", "a /**/b a/**/ b a\t/**/\tb\n", "a b a b a\t\tb\n"},
        Case{"CommentsInARow", "a/**//**/b a/**//* c *//**/+\n", "a b a+\n"},
        Case{"LineCommentAfter", "a/**/// c\nb\n", "a\nb\n"},
        Case{"AtTheStart", "/**/b\n", "b\n"},
        Case{"AtALineStart", "a\n/**/b\n", "a\nb\n"},
        Case{"AfterASplice", "a \\\n/**/b\n", "a \\\n b\n"},
        Case{"BeforeASplice", "a/**/\\\nb\n", "a \\\nb\n"},
        Case{"BeforeTheLineEnd", "a/**/\nb/**/\r\n", "a\nb\r\n"},
        Case{"AtTheEnd", "a/**/", "a"},
        Case{"OverLines", "a/*\n*/b\n", "a b\n"},
        Case{"OverLinesBeforeOperator", "a/* x\r\n y */+b\r\n", "a+b\r\n"},
        Case{"OverLinesAfterBlank", "x /* a\nb */ y\n", "x  y\n"}));

INSTANTIATE_TEST_SUITE_P(
    Directives, StrippedCommentSeam,
    ::testing::Values(
        Case{"IfAndName", "#if/**/X\n#endif\n", "#if X\n#endif\n"},
        Case{"HashAndHash", "#define P(a) a#/**/#b\n", "#define P(a) a# #b\n"},
        Case{"NameAndOperator", "#define P a/**/+b\n", "#define P a+b\n"},
        Case{"NameAndName", "#define P a/**/b\n", "#define P a b\n"},
        Case{"NumberAndExponent", "#if 1/**/e/**/+5\n#endif\n", "#if 1 e +5\n#endif\n"},
        Case{"Strings", "#define Q \"x\"/**/\"y\"\n", "#define Q \"x\" \"y\"\n"},
        Case{"IncludeAndHeader", "#include/**/<a.h>\n", "#include<a.h>\n"},
        // A parenthesis right after the macro name would make X function-like.
        Case{"ObjectLikeStaysObjectLike", "#define X/**/(a) a\n", "#define X (a) a\n"},
        Case{"ObjectLikeOverLines", "#define X/*\n*/(a) a\n", "#define X (a) a\n"},
        Case{"FunctionLikeBody", "#define F(a)/**/(a)\n", "#define F(a)(a)\n"},
        Case{"BeforeASplice", "#define C a/**/\\\nb\n", "#define C a \\\nb\n"},
        Case{"AfterASplice", "#define C a\\\n/**/b\n", "#define C a\\\n b\n"},
        Case{"CommentsInARow", "#if X/**/ /**/Y/**//**/Z\n#endif\n", "#if X Y Z\n#endif\n"},
        Case{"OverLines", "#if Y /* a\n b */|| Z\nx\n#endif\n", "#if Y || Z\nx\n#endif\n"}));

TEST(StrippedCommentSeam, MeetsWhatWasWrittenBeforeADroppedDirective) {
    // The directive's lines and the blank before it leave nothing: the comment's left
    // neighbour is the `a` before them.
    EXPECT_EQ(run_filter("a #ifdef U\nx\n#endif\n/**/b\n", "-C -UU").output, "a b\n");
}

TEST(TokenSeams, PairsTheFilterCannotMakeInText) {
    using token_seam::bytes_may_join;
    // Two slashes, or a slash and a star, would open a comment.
    EXPECT_TRUE(bytes_may_join('/', '/'));
    EXPECT_TRUE(bytes_may_join('/', '*'));
    EXPECT_FALSE(bytes_may_join('*', '/'));
    // What was written before is not known: only white space rules a join out.
    EXPECT_TRUE(bytes_may_join(-1, ')'));
    EXPECT_FALSE(bytes_may_join(-1, ' '));
    EXPECT_FALSE(bytes_may_join('x', 0));
    EXPECT_FALSE(bytes_may_join(')', '('));
    EXPECT_FALSE(bytes_may_join('a', '+'));
    EXPECT_TRUE(bytes_may_join('e', '-'));
    EXPECT_TRUE(bytes_may_join('-', '5', 'e'));
    EXPECT_FALSE(bytes_may_join('-', '5', 'a'));
}

// ---- the property ------------------------------------------------------------------------

/// Deletes the splices (a backslash before a line end), as a compiler does first.
std::string without_splices(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        } else if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool word_byte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

/// The preprocessing tokens of `text` by a reading of their own: comments and white space
/// separate them, the longest punctuator wins, a name right before a quote is the
/// literal's prefix and a name right after its closing quote its suffix.
std::vector<std::string> pp_tokens(const std::string &input) {
    static const char *const PUNCTUATORS[] = {
        "%:%:", "...", "<<=", ">>=", "->*", "<=>", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
        "&&", "||", "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|=", "##", "::", ".*", "<:", ":>", "<%", "%>", "%:",
    };
    const std::string text = without_splices(input);
    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = text.size();
    const auto at = [&](size_t k) { return k < n ? static_cast<unsigned char>(text[k]) : 0; };
    while (i < n) {
        const unsigned char c = at(i);
        if (std::strchr(" \t\n\r\v\f", c) && c) {
            ++i;
        } else if (c == '/' && at(i + 1) == '*') {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '/' && at(i + 1) == '/') {
            size_t end = text.find('\n', i);
            i = end == std::string::npos ? n : end;
        } else if (word_byte(c) || (c == '.' && std::isdigit(at(i + 1)))) {
            size_t start = i;
            const bool number = std::isdigit(c) || c == '.';
            for (++i; i < n; ++i) {
                const unsigned char d = at(i);
                if (word_byte(d) || (number && d == '.')) continue;
                if (number && (d == '+' || d == '-') && std::strchr("eEpP", at(i - 1))) continue;
                break;
            }
            if (at(i) != '\'' && at(i) != '"') {
                tokens.push_back(text.substr(start, i - start));
                continue;
            }
            // A prefix: the literal follows, and the token is both.
            const unsigned char quote = at(i);
            for (++i; i < n && at(i) != quote && at(i) != '\n'; ++i)
                if (at(i) == '\\') ++i;
            if (i < n && at(i) == quote) ++i;
            tokens.push_back(text.substr(start, i - start));
        } else if (c == '\'' || c == '"') {
            size_t start = i;
            for (++i; i < n && at(i) != c && at(i) != '\n'; ++i)
                if (at(i) == '\\') ++i;
            if (i < n && at(i) == c) ++i;
            while (i < n && word_byte(at(i))) ++i;  // a suffix
            tokens.push_back(text.substr(start, i - start));
        } else {
            size_t length = 1;
            for (const char *p : PUNCTUATORS)
                if (text.compare(i, std::strlen(p), p) == 0) {
                    length = std::strlen(p);
                    break;
                }
            tokens.push_back(text.substr(i, length));
            i += length;
        }
    }
    return tokens;
}

/// Ordinary text and directive lines of tokens with comments, blanks, line ends and
/// splices between them, sometimes nothing (which may join tokens in the input itself: that is
/// as the input has it).
std::string random_token_soup(std::mt19937 &rng, int count) {
    static const std::vector<std::string> tokens = {
        "a", "int", "x1", "L", "u8", "U", "e", "E", "p", "_", "$y", "\xc3\xa9", "1", "0x1e", "1e", "1.5", ".5", "12",
        "+", "-", "*", "/", "%", "<", ">", "=", "!", "&", "|", "^", "~", "?", ":", ";", ",", ".", "(", ")", "[", "]",
        "{", "}", "\"s\"", "'c'", "\"\"", "L'x'", "\"x\"_s",
    };
    static const std::vector<std::string> between = {
        "", "", "/**/", "/**/", "/* c */", "/**/", " ", "\n", "/*\n*/", "/**//**/", "/* a */ ", " /**/", "//c\n",
        "\\\n", "/**/\\\n", "\\\r\n/**/",
    };
    // Directives whose kept lines are copied with their literals as collecting read them.
    static const std::vector<std::string> directives = {"#define M ", "#define F(a) ", "#if ", "#if 1 + "};
    std::uniform_int_distribution<size_t> token(0, tokens.size() - 1);
    std::uniform_int_distribution<size_t> gap(0, between.size() - 1);
    std::uniform_int_distribution<size_t> directive(0, directives.size() - 1);
    std::bernoulli_distribution starts_directive(0.08);
    std::string text;
    std::string next = tokens[token(rng)];
    for (int i = 0; i < count; ++i) {
        if (starts_directive(rng)) text += "\n" + directives[directive(rng)];
        const std::string t = next;
        next = tokens[token(rng)];
        std::string gap_text = between[gap(rng)];
        // A comment's "/*" or "//" split by a splice is one to a compiler, but no reader of
        // the filter joins them: such seams are left out. (The only bytes from 0x80 up are
        // UTF-8, which is read byte by byte: a backslash after them splices.)
        if (gap_text.find('\\') != std::string::npos && (t == "/" || next == "/" || next == "*")) gap_text = " ";
        text += t + gap_text;
    }
    return text;
}

void expect_same_tokens(const std::string &input, const std::string &label) {
    FilterResult result = run_filter(input, "-C");
    ASSERT_EQ(result.status, 0) << label;
    const std::vector<std::string> before = pp_tokens(input);
    const std::vector<std::string> after = pp_tokens(result.output);
    if (before == after) return;
    size_t i = 0;
    while (i < before.size() && i < after.size() && before[i] == after[i]) ++i;
    ADD_FAILURE() << label << ": tokens part at " << i << ": input \"" << (i < before.size() ? before[i] : "")
                  << "\" output \"" << (i < after.size() ? after[i] : "") << "\"\ninput:\n"
                  << input << "\noutput:\n" << result.output;
}

TEST(StrippedCommentProperty, RandomTokensStayTheSameTokens) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) expect_same_tokens(random_token_soup(rng, 80), "round " + std::to_string(round));
}

TEST(StrippedCommentProperty, TheMachinesHeadersKeepTheirTokens) {
    const std::string headers = joined_system_headers(2000000, true);
    if (headers.empty()) GTEST_SKIP() << "no C headers on this machine";
    expect_same_tokens(headers, "system headers");
}

}  // namespace

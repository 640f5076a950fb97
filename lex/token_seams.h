// Where two bytes meet once a comment between them is removed (-C): could they then be read
// as parts of one token, or open a comment? A compiler reads a comment as one blank, so the
// filter leaves a blank in a removed comment's place unless it is sure none is needed:
// `a/**/+b` stays `a+b`, but `int/**/x` must become `int x`, and `+/**/+` must not become
// `++`. In doubt the answer is yes: a blank between two tokens never changes a program, a
// missing one can.
#pragma once

namespace token_seam {

/// What a byte can be part of, as far as its neighbours are concerned.
enum SeamClass : unsigned char {
    SEAM_OTHER,      ///< a byte no longer token begins or ends with: ( ) [ ] { } , ; ~ @ ` controls
    SEAM_SPACE,      ///< white space, the line end among it: nothing joins across it
    SEAM_END,        ///< the NUL that ends the text read: nothing follows
    SEAM_WORD,       ///< letters, digits, _ $ and every byte from 0x80 up (names, numbers, prefixes)
    SEAM_QUOTE,      ///< ' and ": prefixes (L'a', u8"x"), digit separators (1'000), suffixes ("x"_s)
    SEAM_DOT,        ///< . goes on a number (1.5, .5, 1./**/e5) and makes .. ... .*
    SEAM_BACKSLASH,  ///< a universal character name (a\u00e9) or a splice: anything may follow
    SEAM_PUNCT,      ///< an operator byte; which pairs join is in OPERATOR_PAIRS
};

struct SeamTable {
    SeamClass of[256];
    constexpr SeamTable() : of{} {
        for (int c = 0; c < 256; ++c) {
            SeamClass k = SEAM_OTHER;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') k = SEAM_SPACE;
            else if (c == 0) k = SEAM_END;
            else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '$' || c >= 0x80)
                k = SEAM_WORD;
            else if (c == '\'' || c == '"') k = SEAM_QUOTE;
            else if (c == '.') k = SEAM_DOT;
            else if (c == '\\') k = SEAM_BACKSLASH;
            else if (c == '!' || c == '#' || c == '%' || c == '&' || c == '*' || c == '+' || c == '-' || c == '/' ||
                     c == ':' || c == '<' || c == '=' || c == '>' || c == '?' || c == '^' || c == '|')
                k = SEAM_PUNCT;
            of[c] = k;
        }
    }
};
inline constexpr SeamTable SEAM_CLASSES{};

/// Two operator bytes that begin a longer operator (or a comment) when they touch:
/// `-/**/>` would become `->`, `%/**/:` the digraph `%:`, `/` `/**/` `/` a line comment.
/// Three-byte operators add the pairs their last two bytes make: `>*` (->*), `=>` (<=>),
/// `:%` (%:%:); `??` begins a trigraph.
inline constexpr const char *OPERATOR_PAIRS[] = {
    "->", "--", "-=", "++", "+=", "<<", "<=", "<:", "<%", ">>", ">=", ">*", "==", "=>", "!=", "&&", "&=",
    "||", "|=", "*=", "/=", "/*", "//", "%=", "%>", "%:", "^=", "##", "::", ":>", ":%", "??",
};

/// 1 when `left` written right before `right` could be read as parts of one token or as the
/// start of a comment. -1 stands for a byte that is not known (nothing is known of what
/// was written before): only white space on the other side rules a join out. `before` is
/// the byte before `left`: a sign after an exponent goes on with the number, so `1e-/**/5`
/// must not become the number 1e-5.
inline bool bytes_may_join(int left, int right, int before = -1) {
    const SeamClass l = left < 0 ? SEAM_BACKSLASH : SEAM_CLASSES.of[static_cast<unsigned char>(left)];
    const SeamClass r = right < 0 ? SEAM_BACKSLASH : SEAM_CLASSES.of[static_cast<unsigned char>(right)];
    if (l == SEAM_SPACE || r == SEAM_SPACE || r == SEAM_END || l == SEAM_END) return false;
    if (l == SEAM_BACKSLASH || r == SEAM_BACKSLASH) return true;
    const bool l_joins = l == SEAM_WORD || l == SEAM_QUOTE || l == SEAM_DOT;
    const bool r_joins = r == SEAM_WORD || r == SEAM_QUOTE || r == SEAM_DOT;
    if (l_joins && r_joins) return true;
    // A number's exponent takes its sign: `1e/**/+5` must not become the number 1e+5.
    const auto exponent = [](int c) { return c == 'e' || c == 'E' || c == 'p' || c == 'P' || c < 0; };
    if ((right == '+' || right == '-') && exponent(left)) return true;
    if ((left == '+' || left == '-') && r_joins && exponent(before)) return true;
    if (left == '.' && right == '*') return true;  // .*
    if (l != SEAM_PUNCT || r != SEAM_PUNCT) return false;
    for (const char *pair : OPERATOR_PAIRS)
        if (pair[0] == left && pair[1] == right) return true;
    return false;
}

}  // namespace token_seam

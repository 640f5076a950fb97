// What a quote opens. A quote usually opens a literal, but two spellings of today's C and
// C++ make the bytes in front of it decide:
//
//   int n = 1'000'000;          // a digit separator: part of the number, opens nothing
//   const char *s = R"x(a "b" \ /* c */ d)x";   // a raw string: no escape, no comment
//
// Every reader that meets a quote outside a literal and a comment (the line-by-line
// reading, the collecting of a directive, the -C copy of kept lines, the direct reading,
// the tokenizer, the tool's --symbols) asks here, so each rule is written once. The
// readers look only at the quote's own physical line: a number or a prefix never spans
// a splice in the sources people write.
#pragma once

#include <cstring>

/// Longest delimiter of a raw string literal: `R"delimiter(` ... `)delimiter"`.
constexpr int RAW_DELIMITER_MAX = 16;
/// Longest prefix of a raw string literal: u8R.
constexpr int RAW_PREFIX_MAX = 3;

/// A byte that may continue a name or a number: A-Z a-z 0-9 _ and every byte from 0x80
/// (a character of a name in UTF-8, or a double-byte character in CP932, whose second
/// byte may well be a letter: 0x82 0x52 is one character, not a lead byte and an `R`).
inline bool name_or_number_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}
inline bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
/// What may follow a digit separator: a digit or a nondigit (`0x7f'ff`).
inline bool separated_byte(unsigned char c) {
    return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

/// 1 when a preprocessing number ends right before `end` on the line that starts at
/// `line`. The number is found by reading the line's last name-or-number bytes before
/// `end` forward as the tokenizer would: `x1` is a name, `.5` and `a.5` end in the number
/// .5, `1e+5` is one number, `'a'1` ends in the number 1.
inline bool number_ends_at(const char *line, const char *end) {
    // Back to where the bytes that may form the number begin: name and number bytes,
    // dots, separators, and a sign after an exponent letter.
    const char *start = end;
    while (start > line) {
        const unsigned char c = static_cast<unsigned char>(start[-1]);
        if (name_or_number_byte(c) || c == '.') {
            --start;
        } else if (c == '\'' && start - 1 > line && name_or_number_byte(static_cast<unsigned char>(start[-2]))) {
            --start;
        } else if ((c == '+' || c == '-') && start - 1 > line && (start[-2] == 'e' || start[-2] == 'E' ||
                                                                   start[-2] == 'p' || start[-2] == 'P')) {
            --start;
        } else {
            break;
        }
    }
    // Forward, token by token, up to the end.
    bool number = false;
    for (const char *p = start; p < end;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (ascii_digit(c) || (c == '.' && p + 1 < end && ascii_digit(static_cast<unsigned char>(p[1])))) {
            number = true;
            for (++p; p < end;) {
                const unsigned char d = static_cast<unsigned char>(*p);
                if ((d == 'e' || d == 'E' || d == 'p' || d == 'P') && p + 1 < end && (p[1] == '+' || p[1] == '-'))
                    p += 2;
                else if (name_or_number_byte(d) || d == '.')
                    ++p;
                else if (d == '\'' && p + 1 < end && separated_byte(static_cast<unsigned char>(p[1])))
                    p += 2;
                else
                    break;
            }
            if (p < end) number = false;
        } else if (name_or_number_byte(c)) {
            number = false;
            while (p < end && name_or_number_byte(static_cast<unsigned char>(*p))) ++p;
        } else {
            number = false;  // a dot, a sign, a quote before which no number stood
            ++p;
        }
    }
    return number;
}

/// 1 when the apostrophe at `quote` is a digit separator: it follows a preprocessing
/// number on its line (which starts at `line`) and a digit or a nondigit follows it.
/// `x1'a'` is the name x1 and a character constant.
inline bool digit_separator_at(const char *line, const char *quote) {
    return separated_byte(static_cast<unsigned char>(quote[1])) && number_ends_at(line, quote);
}

/// The bytes of the prefix of a raw string literal that ends right before the double quote
/// at `quote` (R, LR, uR, UR, u8R), when the prefix starts a token: 0 for none. `FOOR"(`
/// is the name FOOR and an ordinary string; `1R"(` is the number 1R.
inline int raw_prefix_before(const char *line, const char *quote) {
    if (quote == line || quote[-1] != 'R') return 0;
    const char *start = quote - 1;
    if (start > line && (start[-1] == 'L' || start[-1] == 'u' || start[-1] == 'U')) {
        --start;
    } else if (start - 1 > line && start[-1] == '8' && start[-2] == 'u') {
        start -= 2;
    }
    if (start > line && (name_or_number_byte(static_cast<unsigned char>(start[-1])) || start[-1] == '\''))
        return 0;
    // `s.R"(x)"` is a member and a raw string, but `1.R"(` is the number 1.R and a string.
    if (start > line && start[-1] == '.' && number_ends_at(line, start)) return 0;
    return static_cast<int>(quote - start);
}

/// The delimiter of a raw string whose double quote is at `quote`: what stands between
/// the quote and the '(' (at most RAW_DELIMITER_MAX bytes, none of them a blank, a
/// parenthesis, a backslash or a control byte). Its length, or -1 when the bytes after
/// the quote open no raw string: the literal is then read as an ordinary one.
inline int raw_delimiter_length(const char *quote) {
    for (int n = 0; n <= RAW_DELIMITER_MAX; ++n) {
        const unsigned char c = static_cast<unsigned char>(quote[1 + n]);
        if (c == '(') return n;
        if (c <= ' ' || c >= 0x7F || c == ')' || c == '\\') return -1;
    }
    return -1;
}

/// 1 when a raw string with the delimiter `delimiter` (of `length` bytes) closes at `p`,
/// a ')': `)delimiter"`.
inline bool raw_string_closes_at(const char *p, const char *delimiter, int length) {
    return p[0] == ')' && std::memcmp(p + 1, delimiter, static_cast<size_t>(length)) == 0 && p[1 + length] == '"';
}

/// What a quote opens.
enum class QuoteOpening { LITERAL, DIGIT_SEPARATOR, RAW_STRING };

/// What the quote at `quote`, on the line that starts at `line`, opens.
inline QuoteOpening quote_opening(const char *line, const char *quote) {
    if (*quote == '\'') return digit_separator_at(line, quote) ? QuoteOpening::DIGIT_SEPARATOR : QuoteOpening::LITERAL;
    if (raw_prefix_before(line, quote) && raw_delimiter_length(quote) >= 0) return QuoteOpening::RAW_STRING;
    return QuoteOpening::LITERAL;
}

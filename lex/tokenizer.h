// The tokenizer of directive text and the two literal readers. Tokens are read from the
// normalized directive line and from the text sources macro expansion pushes on it.
#pragma once

#include "base/char_classes.h"
#include "base/name_head.h"
#include "base/run_scan.h"
#include "lex/text_marks.h"

enum TokenKind : int {
    TOKEN_IDENTIFIER = 'A',
    TOKEN_NUMBER = 'B',
    TOKEN_STRING = 'C',
    TOKEN_WIDE_STRING = 'D',
    TOKEN_CHAR = 'E',
    TOKEN_WIDE_CHAR = 'F',
    TOKEN_OPERATOR = 'G',
    TOKEN_OTHER = 'H',
    TOKEN_SEPARATOR = 'I',
};

/// Operator codes; the evaluator indexes its tables with them and adds 0, 1, 3, 4, 28, 29.
enum OperatorCode : int {
    OP_END = 0, OP_VALUE = 1, OP_LPAREN = 2, OP_POS = 3, OP_NEG = 4,
    OP_COMPL = 5, OP_NOT = 6, OP_MUL = 7, OP_DIV = 8, OP_MOD = 9,
    OP_ADD = 10, OP_SUB = 11, OP_SHL = 12, OP_SHR = 13,
    OP_LT = 14, OP_LE = 15, OP_GT = 16, OP_GE = 17, OP_EQ = 18, OP_NE = 19,
    OP_BITAND = 20, OP_BITXOR = 21, OP_BITOR = 22, OP_AND = 23, OP_OR = 24,
    OP_QUESTION = 25, OP_COLON = 26, OP_RPAREN = 27, OP_NONE = 28, OP_FAILED = 29,
    OP_STRINGIZE = 30, OP_PASTE = 31, OP_ELLIPSIS = 32, OP_PUNCTUATOR = 33,
    OP_OTHER_PAIR = 34, OP_OTHER_TRIPLE = 35,
};

/// The end of a line of directive text: its LF, or the NUL that ends what is read.
inline bool is_line_end(int c) { return c == '\n' || c == 0; }

constexpr int IDENTIFIER_BUFFER_SIZE = 1024;
constexpr int TOKEN_BUFFER_SIZE = 65536;

/// The first byte from `p` on that is no blank of directive text: a collected line holds
/// its blanks as single spaces, and an expansion leaves MARK_SEPARATOR between tokens.
inline const char *skip_directive_blanks(const char *p) {
    while (*p == ' ' || *p == static_cast<char>(MARK_SEPARATOR)) ++p;
    return p;
}

/// 1 when a name whose letters and digits end before `q` ends there in its text too: the
/// byte is neither a backslash (a universal character name may go on) nor the NUL ending
/// the text (the name may go on in the source below).
inline bool name_stands_whole_to(const char *q) { return *q != '\\' && *q != 0; }

/// Where a name ends whose first byte stands just before `rest`, when it stands whole in
/// its text (name_stands_whole_to) and is short enough for the identifier buffer. Null
/// otherwise. The one rule by which the tokenizer and the readers of a condition where it
/// stands take a name.
inline const char *whole_name_end_from(const char *rest) {
    const char *q = ascii_name_run_end(rest);
    while (char_class(*q) & (CHAR_LETTER | CHAR_DIGIT)) ++q;
    if (!name_stands_whole_to(q) || q - rest >= IDENTIFIER_BUFFER_SIZE) return nullptr;
    return q;
}

/// whole_name_end_from for a name that starts at `name`, at once with its head, where the
/// name is shorter than NAME_HEAD_BYTES and made of A-Z a-z 0-9 _ alone: most names of a
/// condition. Null for any other, which the caller reads with whole_name_end_from.
/// NAME_HEAD_BYTES bytes from `name` must be readable (ascii_name_head).
inline const char *whole_short_name_end(const char *name, NameHead *head) {
    const size_t length = ascii_name_head(name, head);
    const char *q = name + length;
    if (length == NAME_HEAD_BYTES || (char_class(*q) & (CHAR_LETTER | CHAR_DIGIT)) || !name_stands_whole_to(q)) return nullptr;
    return q;
}

/// The most digits of a plain decimal constant: nine stay below 2^31, so the constant is
/// the same signed value at either width and converts without a message.
constexpr int PLAIN_DECIMAL_MAX_DIGITS = 9;

/// The digits of the plain decimal constant that starts at `p` (a decimal number of at
/// most PLAIN_DECIMAL_MAX_DIGITS digits without a leading zero, or 0 alone), 0 when none
/// does: `07` is octal, `0x1` hexadecimal. What follows the digits is the caller's to
/// judge (a NUL for a macro's replacement, no further byte of a number in a condition).
inline int plain_decimal_digits(const char *p) {
    if (p[0] == '0') return char_class(p[1]) & CHAR_DIGIT ? 0 : 1;
    int n = 0;
    while (n <= PLAIN_DECIMAL_MAX_DIGITS && (char_class(p[n]) & CHAR_DIGIT)) ++n;
    return n <= PLAIN_DECIMAL_MAX_DIGITS ? n : 0;
}




/// How a literal is followed: written through (ordinary text), stored with its line
/// splices followed (directive collection), or stored as one token of a logical line,
/// where the line end stays unread and nothing is spliced.
enum QuoteMode : int { QUOTE_WRITE, QUOTE_COLLECT, QUOTE_TOKEN };


// The tokenizer of directive text and the two literal readers. Tokens are read from the
// normalized directive line and from the text sources macro expansion pushes on it.
#pragma once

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




/// How a literal is followed: written through (ordinary text), stored with its line
/// splices followed (directive collection), or stored as one token of a logical line,
/// where the line end stays unread and nothing is spliced.
enum QuoteMode : int { QUOTE_WRITE, QUOTE_COLLECT, QUOTE_TOKEN };


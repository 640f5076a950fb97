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

constexpr int IDENTIFIER_BUFFER_SIZE = 1024;
constexpr int TOKEN_BUFFER_SIZE = 65536;

extern char identifier_buffer[IDENTIFIER_BUFFER_SIZE + 1];  ///< last identifier scanned
extern int operator_code;                                   ///< code of the last operator token
extern int parsing_definition;                              ///< 1 while a #define is parsed
extern char token_buffer[TOKEN_BUFFER_SIZE];
extern char *token_cursor;                                  ///< write position in token_buffer

/// Next byte of the top source as a signed char value; pops exhausted text sources.
int next_source_char();
/// Next byte that is neither a blank nor MARK_SEPARATOR, consumed.
int skip_blank_chars();

/// Scans one token whose first byte is `first`; writes its text at *position, leaves
/// *position on its terminating NUL. Fatal "Buffer overflowed" beyond limit.
TokenKind read_token(int first, char **position, char *limit);
void read_identifier(int first);
char *read_pp_number(int first, char *position, char *limit);
char *read_operator(int first, char *position);
/// Reads the rest of a literal from the current source: stored from `start` while a
/// directive is collected, otherwise written through. Returns the end of the stored text.
char *read_quotation(int quote, char *start, char *limit, int diagnose);
/// Writes a literal of a kept directive line; null when it ran into the end marker.
const char *copy_kept_quotation(int quote, const char *position, int diagnose);
/// Pops the text sources above the file source and moves its read position to the end.
void drop_rest_of_directive();

void reset_tokenizer();

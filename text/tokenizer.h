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

/// Next byte of the top source as a signed char value; pops exhausted text sources. The
/// 0 that ends a file source's text is not consumed, so it is never to be pushed back.
int next_source_char();
/// Next byte that is neither a blank nor MARK_SEPARATOR, consumed.
int skip_blank_chars();

/// Scans one token whose first byte is `first`; writes its text at *position, leaves
/// *position on its terminating NUL. `limit` ends the area: nothing, the NUL included,
/// is written at or beyond it (fatal "Buffer overflowed", "Too long numeric" or "Too
/// long quotation" instead). Literals are always stored and end at the line end.
TokenKind read_token(int first, char **position, char *limit);
void read_identifier(int first);
char *read_pp_number(int first, char *position, char *limit);
/// Writes at most three bytes and a NUL at `position`.
char *read_operator(int first, char *position);
/// Reads the rest of a literal from the current source: stored from `start` while a
/// directive is collected, otherwise written through. Returns the end of the stored text
/// (its NUL; `start` when nothing is stored). Nothing is stored at or beyond `limit`;
/// when nothing is stored, `limit - start` is still the room a literal may take
/// (DIRECTIVE_TEXT_MAX when either is null).
char *read_quotation(int quote, char *start, char *limit, int diagnose);
/// Writes a literal of a kept directive line from `position` (the byte after the opening
/// quote); null when it ran into the end marker. A literal continued by backslash-newline
/// stops after that line end without a report and sets kept_quotation_spliced: the rest
/// of it is in the next kept line, where a further call with the same quote copies it.
const char *copy_kept_quotation(int quote, const char *position, int diagnose);
extern int kept_quotation_spliced;  ///< 1 when the last kept literal stopped at a splice

/// How a literal is followed: written through (ordinary text), stored with its line
/// splices followed (directive collection), or stored as one token of a logical line,
/// where the line end stays unread and nothing is spliced.
enum QuoteMode : int { QUOTE_WRITE, QUOTE_COLLECT, QUOTE_TOKEN };
/// read_quotation with the mode chosen by the caller instead of by collecting_directive.
char *scan_quotation(int quote, char *start, char *limit, int diagnose, QuoteMode mode);
/// Pops the text sources above the file source and moves its read position to the end.
void drop_rest_of_directive();

void reset_tokenizer();

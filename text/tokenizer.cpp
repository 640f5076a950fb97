// STUB: replaced by the lexical layer.
#include "text/tokenizer.h"
// Token reading that consumes no source and writes no text: readers return 0, TOKEN_OTHER or the
// position they were given.
char identifier_buffer[IDENTIFIER_BUFFER_SIZE + 1];
int operator_code;
int parsing_definition;
char token_buffer[TOKEN_BUFFER_SIZE];
char *token_cursor = token_buffer;
int next_source_char() { return 0; }
int skip_blank_chars() { return 0; }
TokenKind read_token(int, char **, char *) { return TOKEN_OTHER; }
void read_identifier(int) {}
char *read_pp_number(int, char *p, char *) { return p; }
char *read_operator(int, char *p) { return p; }
// Returning `s` unchanged tells the caller that nothing was stored; no NUL is written there.
char *read_quotation(int, char *s, char *, int) { return s; }
const char *copy_kept_quotation(int, const char *p, int) { return p; }
void drop_rest_of_directive() {}
void reset_tokenizer() {}

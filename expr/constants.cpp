// STUB: replaced by the constants.
#include "expr/constants.h"
void parse_integer_constant(const char *) {}
void parse_char_constant(const char *) {}
long read_constant_char(CharCursor *) { return -1; }

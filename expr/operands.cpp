// STUB: replaced by the operand reader.
#include "expr/operands.h"
int read_operand() { return 29; }
int expand_operand_macros(int, int) { return 0; }

// Operands of #if expressions: names classified known or unknown, macros expanded,
// `defined` in both forms, constants handed to their parsers.
#pragma once

int read_operand();
int expand_operand_macros(int first_char, int warn_defined);

// STUB: replaced by the checked arithmetic.
#include "expr/arithmetic.h"
ValueEntry *apply_operator(ValueEntry *t, int) { return t; }
uint32_t apply_signed(ValueEntry **, uint32_t a, uint32_t, int) { return a; }
uint32_t apply_unsigned(ValueEntry **, uint32_t a, uint32_t, int) { return a; }
void report_out_of_range(const char *, ValueEntry *) {}

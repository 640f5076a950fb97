// Checked 32-bit arithmetic for the evaluator: usual conversions, exact overflow
// detection that never traps, division and shift checks.
#pragma once

#include <cstdint>

struct ValueEntry;

ValueEntry *apply_operator(ValueEntry *top, int op);
uint32_t apply_signed(ValueEntry **entry, uint32_t a, uint32_t b, int op);
uint32_t apply_unsigned(ValueEntry **entry, uint32_t a, uint32_t b, int op);
void report_out_of_range(const char *label, ValueEntry *entry);

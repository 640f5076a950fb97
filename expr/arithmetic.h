// Checked 32-bit arithmetic for the evaluator: usual conversions, exact overflow
// detection that never traps, division and shift checks.
#pragma once

#include <cstdint>

struct ValueEntry;


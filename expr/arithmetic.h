// Checked arithmetic for the evaluator at the width of one evaluation, 32 or 64 bits:
// usual conversions, exact overflow detection that never traps, division and shift checks.
#pragma once

#include <cstdint>

struct ValueEntry;

/// The width of one evaluation: every value is a pattern of `bits` bits (the upper bits of
/// the uint64_t that holds it are 0), read as signed or unsigned. -A 32 gives C's rules for
/// a 32-bit long, -A 64 those of intmax_t and uintmax_t.
struct Arithmetic {
    int bits;           ///< 32 or 64
    uint64_t all_ones;  ///< the largest unsigned value, and the mask of a pattern
    uint64_t sign_bit;  ///< the bit that makes a signed value negative

    constexpr int64_t max() const { return static_cast<int64_t>(all_ones >> 1); }
    constexpr int64_t min() const { return -max() - 1; }
    /// The pattern read as a signed value of this width.
    constexpr int64_t as_signed(uint64_t pattern) const {
        return static_cast<int64_t>(pattern & sign_bit ? pattern | ~all_ones : pattern);
    }
    /// A shift count as the operation uses it: modulo the width (1 << 33 shifts by 1 at 32 bits).
    constexpr unsigned shift_of(uint64_t count) const { return static_cast<unsigned>(count & (bits - 1)); }
};

constexpr Arithmetic ARITHMETIC_32 = {32, 0xFFFFFFFFu, 0x80000000u};
constexpr Arithmetic ARITHMETIC_64 = {64, UINT64_MAX, 0x8000000000000000u};


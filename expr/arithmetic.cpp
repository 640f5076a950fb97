// Checked arithmetic of #if expressions at the width of the evaluation (32 or 64 bits):
// the usual conversion between signed and unsigned operands, then every operation with
// exact overflow detection, division and shift checks. Overflow is found by comparing
// with the width's bounds before computing, and results are computed in uint64_t and
// masked to the width, so nothing ever traps at either width.

#include <cstdio>

#include "expr/expr_run.h"
#include "base/diagnostics.h"

static const char *const MSG_OUT_OF_RANGE = "Result of \"%s\" is out of range%.0ld%s";
static const char *const MSG_DIVISION_BY_ZERO = "%sDivision by zero%.0ld%s";
static const char *const MSG_NOT_PORTABLE = "\"%s\" of negative number isn't portable%.0ld%s";
// The values of these two go into the format itself, written as long long: a long has 32
// bits on Windows, too few for a 64-bit value.
static const char *const MSG_SHIFT_COUNT = "Illegal shift count \"%lld\"%%s";
static const char *const MSG_NEGATIVE_CONVERTED =
    "Negative numeric \"%lld\" is converted to positive \"%llu\"%%s";

/// The warnings of the arithmetic are for evaluated sub-expressions only.
bool ExprRun::arithmetic_warnings_on() { return nonevaluated == 0 && warning_enabled(WARN_BASIC); }

int64_t ExprRun::as_signed(uint64_t bits) { return width.as_signed(bits); }
bool ExprRun::is_negative(const ValueEntry *e) { return e->sign == 1 && (e->value_bits & width.sign_bit); }

/// The value's own text goes into the format, so the warning itself takes no arguments:
/// "Negative numeric "-1" is converted to positive "4294967295"".
void ExprRun::warn_negative_converted(uint64_t bits) {
    char format[MESSAGE_SIZE];
    std::snprintf(format, sizeof format, MSG_NEGATIVE_CONVERTED, static_cast<long long>(as_signed(bits)),
                  static_cast<unsigned long long>(bits));
    diag_warning(format, nullptr, 0, nullptr);
}

/// The count read as signed: `1 << -1` shows "-1".
void ExprRun::warn_shift_count(uint64_t count) {
    char format[MESSAGE_SIZE];
    std::snprintf(format, sizeof format, MSG_SHIFT_COUNT, static_cast<long long>(as_signed(count)));
    diag_warning(format, nullptr, 0, nullptr);
}

void ExprRun::report_out_of_range(const char *label, ValueEntry *entry) {
    if (nonevaluated != 0) return;
    if (entry->sign == 1) {
        diag_error(MSG_OUT_OF_RANGE, label, 0, nullptr);
        entry->sign = -1;
    } else if (warning_enabled(WARN_BASIC)) {
        diag_warning(MSG_OUT_OF_RANGE, label, 0, nullptr);
    }
}

uint64_t ExprRun::bit_or_zero(bool b) { return b ? 1u : 0u; }

namespace {

/// x * y leaves [min, max] (both operands within it); no product is formed to find out.
bool product_out_of_range(int64_t x, int64_t y, int64_t min, int64_t max) {
    if (x == 0 || y == 0) return false;
    if (x > 0) return y > 0 ? x > max / y : y < min / x;
    return y > 0 ? x < min / y : y < max / x;
}

/// x + y leaves [min, max]: the bound minus one operand is the room for the other.
bool sum_out_of_range(int64_t x, int64_t y, int64_t min, int64_t max) {
    return y > 0 ? x > max - y : x < min - y;
}

bool difference_out_of_range(int64_t x, int64_t y, int64_t min, int64_t max) {
    return y < 0 ? x > max + y : x < min + y;
}

}  // namespace

/// Results that do not depend on the signedness of the operation.
bool ExprRun::common_result(ValueEntry **entry, uint64_t a, uint64_t b, int op, uint64_t *r) {
    switch (op) {
    case OP_POS: *r = a; return true;
    case OP_COMPL: *r = ~a & width.all_ones; return true;
    case OP_NOT: *r = bit_or_zero(a == 0); return true;
    case OP_BITAND: *r = a & b; return true;
    case OP_BITXOR: *r = a ^ b; return true;
    case OP_BITOR: *r = a | b; return true;
    case OP_AND: *r = bit_or_zero(a != 0 && b != 0); return true;
    case OP_OR: *r = bit_or_zero(a != 0 || b != 0); return true;
    case OP_SHL: *r = (a << width.shift_of(b)) & width.all_ones; return true;
    case OP_EQ: *r = bit_or_zero(a == b); return true;
    case OP_NE: *r = bit_or_zero(a != b); return true;
    case OP_COLON:
        // The condition's entry lies below the two operands and receives the result.
        *entry -= 1;
        *r = (*entry)->value_bits != 0 ? a : b;
        return true;
    default: return false;
    }
}

uint64_t ExprRun::apply_signed(ValueEntry **entry, uint64_t a, uint64_t b, int op) {
    uint64_t r = 0;
    if (common_result(entry, a, b, op, &r)) return r;
    const char *label = OPERATOR_LABELS[op];
    const int64_t x = as_signed(a), y = as_signed(b);
    const int64_t min = width.min(), max = width.max();
    switch (op) {
    case OP_NEG:
        if (a == width.sign_bit) report_out_of_range(label, *entry);
        return (0u - a) & width.all_ones;
    case OP_MUL:
        if (product_out_of_range(x, y, min, max)) report_out_of_range(label, *entry);
        return (a * b) & width.all_ones;
    case OP_DIV:
    case OP_MOD:
        if (y == 0) return width.all_ones;  // apply_operator has dealt with the zero already
        // The smallest value divided by -1 is the one quotient beyond the range; it is
        // never computed (at 64 bits it would trap) but given as the smallest value again,
        // with the remainder 0.
        if (a == width.sign_bit && y == -1) {
            report_out_of_range(label, *entry);
            return op == OP_DIV ? width.sign_bit : 0;
        }
        if ((x < 0 || y < 0) && arithmetic_warnings_on()) diag_warning(MSG_NOT_PORTABLE, label, 0, nullptr);
        return static_cast<uint64_t>(op == OP_DIV ? x / y : x % y) & width.all_ones;
    case OP_ADD:
        if (sum_out_of_range(x, y, min, max)) report_out_of_range(label, *entry);
        return (a + b) & width.all_ones;
    case OP_SUB:
        if (difference_out_of_range(x, y, min, max)) report_out_of_range(label, *entry);
        return (a - b) & width.all_ones;
    case OP_SHR:
        if (x < 0 && arithmetic_warnings_on()) diag_warning(MSG_NOT_PORTABLE, label, 0, nullptr);
        // The sign bit is copied into every vacated position.
        return static_cast<uint64_t>(x >> width.shift_of(b)) & width.all_ones;
    case OP_LT: return bit_or_zero(x < y);
    case OP_LE: return bit_or_zero(x <= y);
    case OP_GT: return bit_or_zero(x > y);
    case OP_GE: return bit_or_zero(x >= y);
    default: return 0;
    }
}

uint64_t ExprRun::apply_unsigned(ValueEntry **entry, uint64_t a, uint64_t b, int op) {
    uint64_t r = 0;
    if (common_result(entry, a, b, op, &r)) return r;
    const char *label = OPERATOR_LABELS[op];
    switch (op) {
    case OP_NEG:
        if (a != 0) report_out_of_range(label, *entry);
        return (0u - a) & width.all_ones;
    case OP_MUL:
        if (a != 0 && b > width.all_ones / a) report_out_of_range(label, *entry);
        return (a * b) & width.all_ones;
    case OP_DIV: return b == 0 ? width.all_ones : a / b;
    case OP_MOD: return b == 0 ? width.all_ones : a % b;
    case OP_ADD:
        r = (a + b) & width.all_ones;
        if (r < a) report_out_of_range(label, *entry);
        return r;
    case OP_SUB:
        if (b > a) report_out_of_range(label, *entry);
        return (a - b) & width.all_ones;
    case OP_SHR: return a >> width.shift_of(b);
    case OP_LT: return bit_or_zero(a < b);
    case OP_LE: return bit_or_zero(a <= b);
    case OP_GT: return bit_or_zero(a > b);
    case OP_GE: return bit_or_zero(a >= b);
    default: return 0;
    }
}

/// The operators whose operands undergo the usual conversion: * / % + - < <= > >= == !=
/// & ^ | and the conditional. Shifts, && and || keep the signedness of their left operand.
bool ExprRun::converts_operands(int op) {
    return (op >= OP_MUL && op <= OP_SUB) || (op >= OP_LT && op <= OP_BITOR) || op == OP_COLON;
}

bool ExprRun::gives_signed_truth(int op) {
    return op == OP_NOT || (op >= OP_LT && op <= OP_NE) || op == OP_AND || op == OP_OR;
}

ValueEntry *ExprRun::apply_operator(ValueEntry *top, int op) {
    bool unary = op >= OP_POS && op <= OP_NOT;
    ValueEntry zero = {0, 1, EVAL_NO_NAMES};
    ValueEntry *left = unary ? top : top - 1;
    const ValueEntry *right = unary ? &zero : top;
    // A value pushed after an unknown name may be a 0 that stands for that name.
    bool doubtful = left->status_at_push == EVAL_UNDECIDED ||
                    (!unary && right->status_at_push == EVAL_UNDECIDED);

    if (converts_operands(op) && (left->sign == 0 || right->sign == 0)) {
        if (arithmetic_warnings_on()) {
            if (is_negative(left)) warn_negative_converted(left->value_bits);
            else if (is_negative(right)) warn_negative_converted(right->value_bits);
        }
        left->sign = 0;
    }

    // A count read as signed that is negative or not below the width: as an unsigned
    // pattern, one not below the width.
    if ((op == OP_SHL || op == OP_SHR) && right->value_bits >= static_cast<uint64_t>(width.bits) &&
        arithmetic_warnings_on())
        warn_shift_count(right->value_bits);

    if ((op == OP_DIV || op == OP_MOD) && right->value_bits == 0) {
        if (nonevaluated == 0) {
            if (!doubtful) diag_error(MSG_DIVISION_BY_ZERO, nullptr, 0, nullptr);
            left->sign = -1;
        } else {
            left->value_bits = width.all_ones;
        }
        return left;
    }

    int sign_after_conversion = left->sign;
    ValueEntry *result = left;
    uint64_t r = left->sign == 1 ? apply_signed(&result, left->value_bits, right->value_bits, op)
                                 : apply_unsigned(&result, left->value_bits, right->value_bits, op);
    if (result->sign == -1) return result;
    result->sign = gives_signed_truth(op) ? 1 : sign_after_conversion;
    result->value_bits = r;
    return result;
}

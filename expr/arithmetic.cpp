// Checked 32-bit arithmetic of #if expressions: the usual conversion between signed and
// unsigned operands, then every operation with exact overflow detection, division and
// shift checks. Everything is computed in uint32_t or int64_t, so nothing ever traps.

#include <cstdio>

#include "expr/expr_run.h"
#include "base/diagnostics.h"

static const char *const MSG_OUT_OF_RANGE = "Result of \"%s\" is out of range%.0ld%s";
static const char *const MSG_DIVISION_BY_ZERO = "%sDivision by zero%.0ld%s";
static const char *const MSG_SHIFT_COUNT = "Illegal shift count %.0s\"%ld\"%s";
static const char *const MSG_NOT_PORTABLE = "\"%s\" of negative number isn't portable%.0ld%s";
static const char *const MSG_NEGATIVE_CONVERTED =
    "Negative numeric \"%ld\" is converted to positive \"%lu\"%%s";

constexpr uint32_t SIGN_BIT = 0x80000000u;

/// The warnings of the arithmetic are for evaluated sub-expressions only.
bool ExprRun::arithmetic_warnings_on() { return nonevaluated == 0 && warning_enabled(WARN_BASIC); }

int32_t ExprRun::as_signed(uint32_t bits) { return static_cast<int32_t>(bits); }
bool ExprRun::is_negative(const ValueEntry *e) { return e->sign == 1 && (e->value_bits & SIGN_BIT); }

/// The value's own text goes into the format, so the warning itself takes no arguments:
/// "Negative numeric "-1" is converted to positive "4294967295"".
void ExprRun::warn_negative_converted(uint32_t bits) {
    char format[MESSAGE_SIZE];
    std::snprintf(format, sizeof format, MSG_NEGATIVE_CONVERTED, static_cast<long>(as_signed(bits)),
                  static_cast<unsigned long>(bits));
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

uint32_t ExprRun::bit_or_zero(bool b) { return b ? 1u : 0u; }

/// Results that do not depend on the signedness of the operation.
bool ExprRun::common_result(ValueEntry **entry, uint32_t a, uint32_t b, int op, uint32_t *r) {
    switch (op) {
    case OP_POS: *r = a; return true;
    case OP_COMPL: *r = ~a; return true;
    case OP_NOT: *r = bit_or_zero(a == 0); return true;
    case OP_BITAND: *r = a & b; return true;
    case OP_BITXOR: *r = a ^ b; return true;
    case OP_BITOR: *r = a | b; return true;
    case OP_AND: *r = bit_or_zero(a != 0 && b != 0); return true;
    case OP_OR: *r = bit_or_zero(a != 0 || b != 0); return true;
    case OP_SHL: *r = a << (b & 31u); return true;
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

uint32_t ExprRun::apply_signed(ValueEntry **entry, uint32_t a, uint32_t b, int op) {
    uint32_t r = 0;
    if (common_result(entry, a, b, op, &r)) return r;
    const char *label = OPERATOR_LABELS[op];
    int64_t x = as_signed(a), y = as_signed(b);
    switch (op) {
    case OP_NEG:
        if (a == SIGN_BIT) report_out_of_range(label, *entry);
        return 0u - a;
    case OP_MUL: {
        int64_t exact = x * y;
        if (exact < INT32_MIN || exact > INT32_MAX) report_out_of_range(label, *entry);
        return static_cast<uint32_t>(exact);
    }
    case OP_DIV:
    case OP_MOD:
        if (y == 0) return 0xFFFFFFFFu;  // apply_operator has dealt with the zero already
        // -2147483648 / -1 is the one quotient beyond the range; computed in 64 bits it
        // wraps to -2147483648 (remainder 0) instead of trapping.
        if (a == SIGN_BIT && y == -1) {
            report_out_of_range(label, *entry);
        } else if ((x < 0 || y < 0) && arithmetic_warnings_on()) {
            diag_warning(MSG_NOT_PORTABLE, label, 0, nullptr);
        }
        return static_cast<uint32_t>(op == OP_DIV ? x / y : x % y);
    case OP_ADD:
    case OP_SUB: {
        int64_t exact = op == OP_ADD ? x + y : x - y;
        if (exact < INT32_MIN || exact > INT32_MAX) report_out_of_range(label, *entry);
        return static_cast<uint32_t>(exact);
    }
    case OP_SHR:
        if (x < 0 && arithmetic_warnings_on()) diag_warning(MSG_NOT_PORTABLE, label, 0, nullptr);
        // The sign bit is copied into every vacated position.
        return x < 0 ? ~(~a >> (b & 31u)) : a >> (b & 31u);
    case OP_LT: return bit_or_zero(x < y);
    case OP_LE: return bit_or_zero(x <= y);
    case OP_GT: return bit_or_zero(x > y);
    case OP_GE: return bit_or_zero(x >= y);
    default: return 0;
    }
}

uint32_t ExprRun::apply_unsigned(ValueEntry **entry, uint32_t a, uint32_t b, int op) {
    uint32_t r = 0;
    if (common_result(entry, a, b, op, &r)) return r;
    const char *label = OPERATOR_LABELS[op];
    switch (op) {
    case OP_NEG:
        if (a != 0) report_out_of_range(label, *entry);
        return 0u - a;
    case OP_MUL: {
        uint64_t exact = static_cast<uint64_t>(a) * b;
        if (exact > UINT32_MAX) report_out_of_range(label, *entry);
        return static_cast<uint32_t>(exact);
    }
    case OP_DIV: return b == 0 ? 0xFFFFFFFFu : a / b;
    case OP_MOD: return b == 0 ? 0xFFFFFFFFu : a % b;
    case OP_ADD:
        r = a + b;
        if (r < a) report_out_of_range(label, *entry);
        return r;
    case OP_SUB:
        if (b > a) report_out_of_range(label, *entry);
        return a - b;
    case OP_SHR: return a >> (b & 31u);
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

    if ((op == OP_SHL || op == OP_SHR) && right->value_bits >= 32u && arithmetic_warnings_on())
        diag_warning(MSG_SHIFT_COUNT, nullptr, static_cast<long>(as_signed(right->value_bits)), nullptr);

    if ((op == OP_DIV || op == OP_MOD) && right->value_bits == 0) {
        if (nonevaluated == 0) {
            if (!doubtful) diag_error(MSG_DIVISION_BY_ZERO, nullptr, 0, nullptr);
            left->sign = -1;
        } else {
            left->value_bits = 0xFFFFFFFFu;
        }
        return left;
    }

    int sign_after_conversion = left->sign;
    ValueEntry *result = left;
    uint32_t r = left->sign == 1 ? apply_signed(&result, left->value_bits, right->value_bits, op)
                                 : apply_unsigned(&result, left->value_bits, right->value_bits, op);
    if (result->sign == -1) return result;
    result->sign = gives_signed_truth(op) ? 1 : sign_after_conversion;
    result->value_bits = r;
    return result;
}

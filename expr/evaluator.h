// The #if/#elif expression evaluator: operator precedence over a fixed operator stack
// and value stack, signed and unsigned values of 32 or 64 bits, and the partial-mode
// answer of whether the configured names decide the expression.
#pragma once

#include <cstdint>

enum EvalStatus : int {
    EVAL_NO_NAMES = 0,   ///< constants only
    EVAL_UNDECIDED = 1,  ///< an unknown name, a failed expansion, or any error
    EVAL_DECIDED = 2,    ///< known names only; the value decides
};

constexpr int NONEVAL_BRANCH = 1;  ///< in the untaken branch of ?:
constexpr int NONEVAL_SHORT = 2;   ///< in the right operand of a short-circuited && or ||

constexpr int OPERATOR_STACK_SLOTS = 768;  ///< slot 0 holds the bottom marker
constexpr int VALUE_STACK_SLOTS = 512;     ///< the bound checked and the one the message states

struct Operand {
    uint64_t value_bits;  ///< a pattern of the evaluation's width
    int sign;  ///< 1 signed, 0 unsigned, -1 no operand formed
};

struct OperatorEntry {
    int op;
    int prec;  ///< stacked priority
    int skip;  ///< nonevaluated bits for the operand that follows
};

struct ValueEntry {
    uint64_t value_bits;  ///< a pattern of the evaluation's width
    int sign;            ///< 1 signed, 0 unsigned, -1 failed
    int status_at_push;  ///< eval_status when the value was pushed
};


extern const char *const OPERATOR_LABELS[29];
extern const signed char OPERATOR_PRIORITY[29];




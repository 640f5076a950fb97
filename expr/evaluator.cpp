// The #if/#elif expression evaluator: operator precedence over a fixed operator stack and
// value stack in one left-to-right pass, the partial-mode answer of whether the
// configured names decide the expression (eval_status), and the width of the arithmetic:
// one evaluation at the width -A chose, and under -A 32 with -W all a second, quiet one
// at 64 bits that tells where the wider arithmetic would decide otherwise.

#include "expr/expr_run.h"
#include "lex/sources.h"
#include "base/diagnostics.h"

// ---- the evaluator ----

static const char *const MSG_UNTERMINATED = "Unterminated expression";
static const char *const MSG_MISPLACED_CONSTANT = "Misplaced constant \"%s\"";
static const char *const MSG_TOO_MANY_CONSTANTS = "More than %.0s%ld constants contained at %s";
static const char *const MSG_TOO_MANY_OPERATORS = "More than %.0s%ld operators and parens stacked at %s";
static const char *const MSG_MISSING_RPAREN = "Missing \")\"";
static const char *const MSG_EXCESSIVE_RPAREN = "Excessive \")\"";
static const char *const MSG_MISPLACED_COLON = "Misplaced \":\", previous operator is \"%s\"";
static const char *const MSG_DECIDED_OTHERWISE = "Decided otherwise with -A 64";

const char *const OPERATOR_LABELS[29] = {
    "end of expression", "val", "(", "unary +", "unary -", "~", "!", "*", "/", "%",
    "+", "-", "<<", ">>", "<", "<=", ">", ">=", "==", "!=",
    "&", "^", "|", "&&", "||", "?", ":", ")", "(none)",
};

/// Incoming priority of each code, with the two flag bits below folded into it.
const signed char OPERATOR_PRIORITY[29] = {
    0x01,                    // OP_END
    0x02,                    // OP_VALUE (never consulted)
    0x78,                    // (
    0x70, 0x70, 0x70, 0x70,  // unary + unary - ~ !
    0x69, 0x69, 0x69,        // * / %
    0x61, 0x61,              // + -
    0x59, 0x59,              // << >>
    0x51, 0x51, 0x51, 0x51,  // < <= > >=
    0x49, 0x49,              // == !=
    0x41,                    // &
    0x39,                    // ^
    0x31,                    // |
    0x29,                    // &&
    0x21,                    // ||
    0x19, 0x19,              // ? :
    0x0B,                    // )
    0x13,                    // OP_NONE
};

constexpr int PRI_AFTER_OPERAND = 1;  // only directly after a complete operand
constexpr int PRI_ENDS_OPERAND = 2;   // an operand is complete after it

constexpr int STACKED_LPAREN = 11;
constexpr int STACKED_QUESTION = 20;
constexpr int STACKED_UNARY = 108;
constexpr int STACKED_NONE = 19;

void ExprRun::note_known_name() {
    if (eval_status != EVAL_UNDECIDED) eval_status = EVAL_DECIDED;
}

void ExprRun::note_unknown_name() { eval_status = EVAL_UNDECIDED; }

int ExprRun::stacked_priority(int code, int incoming) {
    if (code == OP_LPAREN) return STACKED_LPAREN;
    if (code == OP_QUESTION) return STACKED_QUESTION;
    if (code >= OP_POS && code <= OP_NOT) return STACKED_UNARY;
    return incoming;
}

/// The mark for the operand after a new operator `code` pushed on `stack[top]`; t tells
/// whether the left operand (the value-stack top) is non-zero. Every operator keeps the
/// mark of its surroundings, so that in 1 ? 2 : (0 ? 3 : 1 / 0) nothing of the untaken
/// branch is evaluated, the nested conditional included.
int ExprRun::operand_skip(const OperatorEntry *stack, int top, int code, bool t) {
    const OperatorEntry &below = stack[top];
    switch (code) {
    case OP_AND: return below.skip | (t ? 0 : NONEVAL_SHORT);
    case OP_OR: return below.skip | (t ? NONEVAL_SHORT : 0);
    case OP_QUESTION: return below.skip | (t ? 0 : NONEVAL_BRANCH);
    case OP_COLON: {
        // A `:` that does not follow a `?` fails when it is reduced.
        if (below.op != OP_QUESTION)
            return (below.skip & NONEVAL_SHORT) | (below.skip & NONEVAL_BRANCH ? 0 : NONEVAL_BRANCH);
        // The third operand is skipped unless the `?` itself set the branch bit for the
        // second one (the condition was false).
        int surrounding = stack[top - 1].skip;
        bool condition_false = (below.skip & NONEVAL_BRANCH) && !(surrounding & NONEVAL_BRANCH);
        return surrounding | (condition_false ? 0 : NONEVAL_BRANCH);
    }
    default: return below.skip;
    }
}

int64_t ExprRun::fail(EvalStatus *status_out) {
    nonevaluated = 0;
    *status_out = EVAL_UNDECIDED;
    return 0;
}

bool ExprRun::decides(EvalStatus status) const {
    return status == EVAL_DECIDED || (status == EVAL_NO_NAMES && opt.decide_constant_conditions);
}

namespace {
/// Sets the run's width for one evaluation and gives the earlier one back however the
/// evaluation ends (a fatal error included).
class WidthOfEvaluation {
public:
    WidthOfEvaluation(Arithmetic &width, const Arithmetic &with) : slot(width), before(width) { slot = with; }
    ~WidthOfEvaluation() { slot = before; }
    WidthOfEvaluation(const WidthOfEvaluation &) = delete;
    WidthOfEvaluation &operator=(const WidthOfEvaluation &) = delete;

private:
    Arithmetic &slot;
    Arithmetic before;
};

/// Mutes the run's messages for one quiet evaluation, however it ends.
class MutedMessages {
public:
    explicit MutedMessages(int &muted) : count(muted) { ++count; }
    ~MutedMessages() { --count; }
    MutedMessages(const MutedMessages &) = delete;
    MutedMessages &operator=(const MutedMessages &) = delete;

private:
    int &count;
};

/// What the directive makes of an evaluation: -1 it stays, 0 false, 1 true.
int outcome_of(bool decided, int64_t value) { return decided ? value != 0 : -1; }
}  // namespace

int64_t ExprRun::eval_expression(EvalStatus *status_out) {
    // Most conditions are read where they stand; what that gives holds at either width.
    if (int64_t value = 0; evaluate_in_place(status_out, &value)) return value;
    if (opt.arithmetic_bits == 64) return evaluate(status_out, ARITHMETIC_64);
    // The second reading costs only where its warning is wanted.
    EvalStatus wide_status = EVAL_UNDECIDED;
    int64_t wide_value = 0;
    bool compared = warning_enabled(WARN_BASIC) && evaluate_quietly(ARITHMETIC_64, &wide_status, &wide_value);
    int64_t value = evaluate(status_out, ARITHMETIC_32);
    if (compared) warn_if_wider_decides_otherwise(*status_out, value, wide_status, wide_value);
    return value;
}

/// `#if TIME_MAX == 0xFFFFFFFF` with -DTIME_MAX=-1 is true at 32 bits (-1 becomes
/// 4294967295) and false at 64; `#if 0x100000000 > 1 && A` fails at 32 bits and is true at
/// 64. Either way the filter would write something else under -A 64.
void ExprRun::warn_if_wider_decides_otherwise(EvalStatus status, int64_t value, EvalStatus wide_status,
                                              int64_t wide_value) {
    if (outcome_of(decides(status), value) != outcome_of(decides(wide_status), wide_value))
        diag_warning(MSG_DECIDED_OTHERWISE, nullptr, 0, nullptr);
}

// The quiet evaluation runs before the one that counts, so that this one leaves the run
// exactly as it always has: its messages, the reader's position after it, and what the
// tokens and the expansion left behind are its own. The quiet one takes back what it
// changed: the text sources its expansions pushed, the reader's position in the line and
// the mark of a failed expansion. A fatal error inside it ends it without a message: in
// `#if 0x100000000 || F(...)` with an argument too long for its area, only the 64-bit
// reading gets to the call, the 32-bit one fails at the constant before it. The
// expansion's buffers are let go then, and the loud evaluation meets that error in its
// turn or not at all.
bool ExprRun::evaluate_quietly(const Arithmetic &with, EvalStatus *status_out, int64_t *value_out) {
    InputSource *line = source_top;
    // A text source could be read to its end and popped: only a file's line is read twice.
    if (!line || !line->handle) return false;
    char *start = line->read_pos;
    const long call_line = macro_call_line;
    bool completed = true;
    {
        MutedMessages quiet(messages_muted);
        try {
            *value_out = evaluate(status_out, with);
        } catch (const FatalError &) {
            completed = false;
            reset_macro_expansion();
        }
    }
    while (source_top && source_top != line) source_pop();
    line->read_pos = start;
    macro_call_line = call_line;
    nonevaluated = 0;
    return completed;
}

int64_t ExprRun::evaluate(EvalStatus *status_out, const Arithmetic &with) {
    WidthOfEvaluation in_width(width, with);
    OperatorEntry operators[OPERATOR_STACK_SLOTS];
    ValueEntry values[VALUE_STACK_SLOTS];
    int op_top = 0;       // index of the operator-stack top
    int value_count = 0;  // values on the value stack
    bool after_operand = false;
    bool marked_failed = false;

    eval_status = EVAL_NO_NAMES;
    nonevaluated = 0;
    operators[0] = {OP_NONE, STACKED_NONE, 0};

    for (;;) {
        nonevaluated = operators[op_top].skip;
        int code = read_operand();
        nonevaluated = 0;
        if (code == OP_ADD && !after_operand) code = OP_POS;
        if (code == OP_SUB && !after_operand) code = OP_NEG;
        if (code == OP_FAILED || code < OP_END || code > OP_RPAREN) return fail(status_out);

        if (code == OP_VALUE) {
            if (after_operand) {
                diag_error(MSG_MISPLACED_CONSTANT, token_buffer, 0, nullptr);
                marked_failed = true;
            } else if (value_count == VALUE_STACK_SLOTS) {
                diag_error(MSG_TOO_MANY_CONSTANTS, nullptr, VALUE_STACK_SLOTS, token_buffer);
                marked_failed = true;
            } else {
                values[value_count++] = {current_operand.value_bits, current_operand.sign, eval_status};
                after_operand = true;
            }
            continue;
        }

        int b = OPERATOR_PRIORITY[code];
        if (((b & PRI_AFTER_OPERAND) != 0) != after_operand) {
            if (code == OP_END) diag_error(MSG_UNTERMINATED, nullptr, 0, nullptr);
            return fail(status_out);
        }
        after_operand = (b & PRI_ENDS_OPERAND) != 0;

        // Reduce what the incoming code ends, then push it (or consume it).
        for (;;) {
            const OperatorEntry &top = operators[op_top];
            // a ? b : c ? d : e groups as a ? b : (c ? d : e): a `?` stacks on a waiting `:`.
            if (top.prec < b || (code == OP_QUESTION && top.op == OP_COLON)) {
                if (op_top == OPERATOR_STACK_SLOTS - 1) {
                    diag_error(MSG_TOO_MANY_OPERATORS, nullptr, OPERATOR_STACK_SLOTS - 1, OPERATOR_LABELS[code]);
                    return fail(status_out);
                }
                bool t = value_count > 0 && values[value_count - 1].value_bits != 0;
                int skip = operand_skip(operators, op_top, code, t);
                operators[++op_top] = {code, stacked_priority(code, b), skip};
                break;
            }

            int op = top.op;
            int apply_mark = top.skip;
            if (op == OP_LPAREN) {
                if (code != OP_RPAREN) {
                    diag_error(MSG_MISSING_RPAREN, nullptr, 0, nullptr);
                    return fail(status_out);
                }
                --op_top;
                break;
            }
            if (op == OP_QUESTION) break;  // the token is dropped; the `?` waits for its `:`
            if (op == OP_NONE) {
                if (code == OP_RPAREN) {
                    diag_error(MSG_EXCESSIVE_RPAREN, nullptr, 0, nullptr);
                    return fail(status_out);
                }
                if (code != OP_END || marked_failed || value_count == 0) return fail(status_out);
                *status_out = eval_status;
                return as_signed(values[value_count - 1].value_bits);
            }
            --op_top;
            if (op == OP_COLON) {
                if (operators[op_top].op != OP_QUESTION) {
                    diag_error(MSG_MISPLACED_COLON, OPERATOR_LABELS[operators[op_top].op], 0, nullptr);
                    return fail(status_out);
                }
                --op_top;
                apply_mark = 0;
            }

            int needed = op == OP_COLON ? 3 : op <= OP_NOT ? 1 : 2;
            if (value_count < needed) return fail(status_out);
            nonevaluated = apply_mark;
            ValueEntry *result = apply_operator(&values[value_count - 1], op);
            nonevaluated = 0;
            if (result->sign == -1) return fail(status_out);
            value_count = static_cast<int>(result - values) + 1;
        }
    }
}


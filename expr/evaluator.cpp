// STUB: replaced by the evaluator.
#include "expr/evaluator.h"
EvalStatus eval_status;
int nonevaluated;
Operand current_operand;
const char *const OPERATOR_LABELS[29] = {};
const signed char OPERATOR_PRIORITY[29] = {};
void note_known_name() { if (eval_status != EVAL_UNDECIDED) eval_status = EVAL_DECIDED; }
void note_unknown_name() { eval_status = EVAL_UNDECIDED; }
int32_t eval_expression(EvalStatus *s) { *s = EVAL_UNDECIDED; return 0; }
void reset_evaluator() {}

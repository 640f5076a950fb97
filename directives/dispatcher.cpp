// STUB: replaced by the dispatcher.
#include "directives/dispatcher.h"
int group_active = 1;
ConditionalFrame cond_stack[MAX_OPEN_SECTIONS];
ConditionalFrame *cond_top = cond_stack;
DirectiveVerdict dispatch_directive(DirectiveCode *) { return KEEP; }
ConditionOutcome evaluate_condition(DirectiveCode) { return COND_UNDECIDED; }
void reset_dispatcher() {}

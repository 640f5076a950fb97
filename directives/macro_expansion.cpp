// STUB: replaced by the macro expansion.
#include "directives/macro_expansion.h"
long macro_call_line;
int collecting_arguments;
MacroDefinition *find_macro_call(char **) { return nullptr; }
char *expand_macro_call(MacroDefinition *, char *b, char *) { *b = 0; return b; }
void discard_pending_sources() {}
void reset_macro_expansion() {}

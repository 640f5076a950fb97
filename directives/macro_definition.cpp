// STUB: replaced by the macro definitions.
#include "directives/macro_definition.h"
bool parse_define() { return false; }
void process_undef() {}

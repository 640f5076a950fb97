// STUB: replaced by the text pass.
#include "text/text_pass.h"
char *directive_buffer;
int collecting_directive;
void run_text_pass() {}
void reset_text_pass() {}

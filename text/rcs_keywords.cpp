// STUB: replaced by the lexical layer.
#include "text/rcs_keywords.h"
const RcsKeyword RCS_KEYWORDS[8] = {};
char *guard_rcs_keyword(char *p) { return p; }

// STUB: replaced by the lexical layer.
#include "text/char_classes.h"
const unsigned char char_class_table[256] = {};

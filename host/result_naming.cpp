// STUB: replaced by result naming.
#include "host/result_naming.h"
const char CHANGED_MARK[11] = "\x28\x95\xCF\x8D\x58\x82\xA0\x82\xE8\x29";
void rename_result_path(char *) {}
void mark_window_title(plat::Window, const char *, int, int) {}

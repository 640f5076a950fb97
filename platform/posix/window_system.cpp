// STUB: replaced by the stand-in window system.
#include "platform/platform.h"
#include <cstdio>
namespace plat {
Window find_window(const char *) { return nullptr; }
Window find_window_ex(Window, const char *) { return nullptr; }
Window first_child(Window) { return nullptr; }
int get_window_text(Window, char *dst, int size) { if (size > 0) dst[0] = 0; return 0; }
void set_window_text(Window, const char *) {}
void message_box(const char *text, const char *caption) { std::fprintf(stderr, "%s: %s\n", caption, text); }
}  // namespace plat

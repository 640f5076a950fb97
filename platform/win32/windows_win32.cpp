// The Windows backend for the editor's windows and for message boxes: the window search
// by class, the first child, titles read and written in the ANSI code page.
#include <windows.h>

#include "platform/platform.h"

namespace plat {

Window find_window(const char *class_name) { return FindWindowA(class_name, nullptr); }

Window find_window_ex(Window parent, const char *class_name) {
    return FindWindowExA(static_cast<HWND>(parent), nullptr, class_name, nullptr);
}

Window first_child(Window window) { return window ? GetWindow(static_cast<HWND>(window), GW_CHILD) : nullptr; }

int get_window_text(Window window, char *dst, int size) {
    if (size <= 0) return 0;
    dst[0] = 0;
    if (!window) return 0;
    int n = GetWindowTextA(static_cast<HWND>(window), dst, size);
    if (n < 0) n = 0;
    if (n > size - 1) n = size - 1;
    dst[n] = 0;
    return n;
}

void set_window_text(Window window, const char *text) {
    if (window) SetWindowTextA(static_cast<HWND>(window), text);
}

void message_box(const char *text, const char *caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

}  // namespace plat

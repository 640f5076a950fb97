// The stand-in window system: the editor's windows (class name, title, children) and the
// message boxes, kept in this shared library so that a host program and the module it
// loads see one desktop. Message boxes do not wait for anyone: they are recorded, and
// echoed to the standard error stream the process had when the library was loaded.
#include "platform/posix/window_system.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

struct StandInWindow {
    std::string class_name;
    std::string title;
    StandInWindow *parent;                  // null for a top-level window
    std::vector<StandInWindow *> children;  // top of the order first
    int title_changes;                      // set_window_text calls since creation
};

struct RecordedMessage {
    std::string caption;
    std::string text;
};

// ---- the desktop (vnwin_reset brings it back to its load-time state) -----------------
std::recursive_mutex desk_mutex;             // windows and messages are reached from two threads
std::vector<StandInWindow *> top_windows;    // top-level windows, top of the order first
std::vector<StandInWindow *> all_windows;    // every live window, to tell handles from garbage
std::deque<RecordedMessage> messages;        // message boxes in the order shown
int message_echo = 1;                        // also print message boxes
VnwinMessageHook message_hook;               // a host's hook for every message box, or null
const int echo_fd = dup(2);                  // standard error as it was at load time

StandInWindow *live(void *handle) {
    auto *w = static_cast<StandInWindow *>(handle);
    return std::find(all_windows.begin(), all_windows.end(), w) != all_windows.end() ? w : nullptr;
}

std::vector<StandInWindow *> &siblings_of(StandInWindow *w) {
    return w->parent ? w->parent->children : top_windows;
}

void destroy_tree(StandInWindow *w) {
    while (!w->children.empty()) destroy_tree(w->children.front());
    auto &list = siblings_of(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    all_windows.erase(std::remove(all_windows.begin(), all_windows.end(), w), all_windows.end());
    delete w;
}

int copy_title(const std::string &title, char *dst, int size) {
    if (!dst || size <= 0) return 0;
    size_t n = std::min(title.size(), static_cast<size_t>(size - 1));
    std::memcpy(dst, title.data(), n);
    dst[n] = 0;
    return static_cast<int>(n);
}

/// Writes all of `s`; the echo is a courtesy, a failing write is not an error.
void echo(const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(echo_fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

// ---- the C interface for host programs and tests --------------------------------------

extern "C" VnwinWindow vnwin_create_window(const char *class_name, const char *title,
                                           VnwinWindow parent) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    StandInWindow *p = nullptr;
    if (parent && !(p = live(parent))) return nullptr;
    auto *w = new StandInWindow{class_name ? class_name : "", title ? title : "", p, {}, 0};
    auto &list = p ? p->children : top_windows;
    list.insert(list.begin(), w);
    all_windows.push_back(w);
    return w;
}

extern "C" void vnwin_destroy_window(VnwinWindow window) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    if (StandInWindow *w = live(window)) destroy_tree(w);
}

extern "C" void vnwin_reset(void) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    while (!top_windows.empty()) destroy_tree(top_windows.front());
    messages.clear();
    message_echo = 1;
    message_hook = nullptr;
}

extern "C" int vnwin_get_title(VnwinWindow window, char *dst, int size) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    StandInWindow *w = live(window);
    if (!w) {
        if (dst && size > 0) dst[0] = 0;
        return 0;
    }
    return copy_title(w->title, dst, size);
}

extern "C" int vnwin_title_changes(VnwinWindow window) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    StandInWindow *w = live(window);
    return w ? w->title_changes : 0;
}

extern "C" int vnwin_message_count(void) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    return static_cast<int>(messages.size());
}

extern "C" const char *vnwin_message_caption(int index) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    if (index < 0 || static_cast<size_t>(index) >= messages.size()) return nullptr;
    return messages[static_cast<size_t>(index)].caption.c_str();
}

extern "C" const char *vnwin_message_text(int index) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    if (index < 0 || static_cast<size_t>(index) >= messages.size()) return nullptr;
    return messages[static_cast<size_t>(index)].text.c_str();
}

extern "C" void vnwin_clear_messages(void) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    messages.clear();
}

extern "C" void vnwin_set_message_hook(VnwinMessageHook hook) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    message_hook = hook;
}

extern "C" void vnwin_set_message_echo(int on) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    message_echo = on;
}

// ---- the platform's window functions --------------------------------------------------

namespace plat {

Window find_window(const char *class_name) { return find_window_ex(nullptr, class_name); }

Window find_window_ex(Window parent, const char *class_name) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    StandInWindow *p = nullptr;
    if (parent && !(p = live(parent))) return nullptr;
    for (StandInWindow *w : p ? p->children : top_windows)
        if (!class_name || w->class_name == class_name) return w;
    return nullptr;
}

Window first_child(Window window) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    StandInWindow *w = live(window);
    return w && !w->children.empty() ? w->children.front() : nullptr;
}

int get_window_text(Window window, char *dst, int size) { return vnwin_get_title(window, dst, size); }

void set_window_text(Window window, const char *text) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    if (StandInWindow *w = live(window)) {
        w->title = text ? text : "";
        ++w->title_changes;
    }
}

void message_box(const char *text, const char *caption) {
    std::lock_guard<std::recursive_mutex> lock(desk_mutex);
    messages.push_back(RecordedMessage{caption ? caption : "", text ? text : ""});
    if (message_echo) echo("[message box] " + messages.back().caption + ": " + messages.back().text + "\n");
    if (message_hook) message_hook(messages.back().caption.c_str(), messages.back().text.c_str());
}

}  // namespace plat

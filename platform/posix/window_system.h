// The stand-in window system of the posix platform: top-level windows with a class name
// and a title, their children, and a record of every message box shown. The host program
// builds the editor's windows through this C interface; the tests read what happened.
#pragma once

#if defined(__cplusplus)
extern "C" {
#endif

/// A stand-in window; the same value is a plat::Window.
typedef void *VnwinWindow;

/// Creates a window of `class_name` titled `title`. With a null parent it is a top-level
/// window, otherwise a child of `parent`; either way it goes to the top of its siblings,
/// so the window made last is the one found first. Null when `parent` is no window.
VnwinWindow vnwin_create_window(const char *class_name, const char *title, VnwinWindow parent);
/// Destroys a window and all its children. Unknown handles are ignored.
void vnwin_destroy_window(VnwinWindow window);
/// Destroys every window and forgets every message box: a fresh desktop.
void vnwin_reset(void);

/// Copies the title (at most size - 1 bytes, terminated); returns its length, 0 for an
/// unknown window.
int vnwin_get_title(VnwinWindow window, char *dst, int size);
/// How many times the title was set since the window was created (not counting creation).
int vnwin_title_changes(VnwinWindow window);

/// Number of message boxes shown since the last reset or clear.
int vnwin_message_count(void);
/// Caption and text of message box `index` (0 is the first); null when there is none.
const char *vnwin_message_caption(int index);
const char *vnwin_message_text(int index);
void vnwin_clear_messages(void);
/// Whether message boxes are also printed to the original standard error (on at load).
void vnwin_set_message_echo(int on);
/// Called with every message box as it is shown (after it is recorded); null removes it.
typedef void (*VnwinMessageHook)(const char *caption, const char *text);
void vnwin_set_message_hook(VnwinMessageHook hook);

#if defined(__cplusplus)
}
#endif

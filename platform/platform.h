// What the filter needs from the operating system, in its own words: files opened for
// reading, auto-reset events, one worker thread and the processor it runs on, the
// module's own path, the editor's windows and message boxes. platform/win32 makes the
// real calls; platform/posix is a stand-in with the same behaviour, whose window system
// lives in a small shared library so that a host program and the module loaded into it
// see the same windows.
#pragma once

#include <cstddef>

namespace plat {

/// An open file (or the host's file handle). Null means "no file".
using File = void *;
/// An auto-reset event. Null means "no event".
using Event = void *;
/// A window of the editor. Null means "no window".
using Window = void *;

/// Longest path the editor and the module exchange, terminating NUL included.
constexpr int MAX_PATH_BYTES = 260;

// ---- files -------------------------------------------------------------------------

/// Opens an existing file for reading, others may read it too. Null when it cannot be opened.
File open_for_reading(const char *path);
/// Reads up to `size` bytes; returns the count, 0 at the end, -1 on failure.
int read_file(File file, void *dst, int size);
/// Closes a file opened by open_for_reading (never called for the host's handle).
void close_file(File file);
/// 1 when a file (or directory) of that name exists.
int file_exists(const char *path);
/// Wraps an already open descriptor (posix) or handle (win32) without taking ownership.
File file_from_native(long native);

// ---- module ------------------------------------------------------------------------

/// Stores the module's instance handle (from the library entry routine).
void set_module_instance(void *instance);
/// Writes the module's own full path into `dst` (at most `size` bytes, always terminated);
/// returns its length, 0 when unknown.
int module_path(char *dst, int size);
/// Makes module_path report `path` instead (null: the real path again). Used where the
/// filter runs outside a loaded module: the command-line tool and the tests.
void override_module_path(const char *path);

// ---- events and the worker thread --------------------------------------------------

/// Unnamed auto-reset event, not signalled.
Event create_event();
/// Signals the event; 0 when that failed (for instance the event is closed).
int set_event(Event event);
/// Waits without time-out until the event is signalled, and resets it.
void wait_event(Event event);
void close_event(Event event);

/// A thread started by start_thread. Null means "no thread".
using Thread = void *;
/// Starts proc(arg) on a new thread with the default stack size; null when it cannot be started.
Thread start_thread(void (*proc)(void *), void *arg);
/// Waits until the thread has ended and releases it.
void join_thread(Thread thread);
void sleep_ms(int milliseconds);
/// The processors the system has online (at least 1).
int processor_count();

/// Room for the set of processors a thread may run on, as the system keeps it (a Linux
/// cpu_set_t of 1,024 processors; on Windows a mask of the pointer's width).
constexpr int PROCESSOR_SET_BYTES = 128;
/// The processors a thread could run on, saved to be given back.
struct ProcessorSet {
    unsigned char bytes[PROCESSOR_SET_BYTES] = {};
    bool saved = false;
};
/// Lets `thread` and the calling thread run only on the processor the calling thread runs
/// on now, and keeps in `before` where the calling thread could run until then. 0, with
/// nothing changed, when the system does not say or does not allow it.
int share_current_processor(Thread thread, ProcessorSet &before);
/// Gives the calling thread back the processors saved by share_current_processor.
void restore_processors(const ProcessorSet &before);

// ---- the editor's windows and message boxes -----------------------------------------

/// First top-level window of `class_name` (FindWindow with no title).
Window find_window(const char *class_name);
/// First child of `parent` (or top-level window when parent is null) of `class_name`,
/// searched from the top of the list (FindWindowEx with no "after" window).
Window find_window_ex(Window parent, const char *class_name);
/// First child window of `window`, or null.
Window first_child(Window window);
/// Copies at most `size` - 1 bytes of the title into `dst`, terminated; returns its length.
int get_window_text(Window window, char *dst, int size);
void set_window_text(Window window, const char *text);
/// Modal message box with an OK button and no owner window.
void message_box(const char *text, const char *caption);

}  // namespace plat

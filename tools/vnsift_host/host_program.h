// vnsift-host plays the editor: it builds the editor's windows, loads the module, opens a
// file, calls the load filter's entry points as the editor does, and reports what the
// module gave back. These are the pieces that differ between Windows and the stand-in.
#pragma once

#include <string>

#include "plugin/vnsift.h"

/// The module's entry points, found by the names the editor uses.
struct LoadedModule {
    void *library;
    int(VNX_CALL *pre_open)(char *, void *, void *, void *, void *, void *, void *);
    int(VNX_CALL *pre_read)(VnxHandle, char *, int);
    int(VNX_CALL *pre_close)(void *);
    int(VNX_CALL *post_open)(void *, void *, void *, void *, void *, void *, void *, void *);
    int(VNX_CALL *post_write)(void *, void *, void *);
    int(VNX_CALL *post_close)(void *);
    int(VNX_CALL *post_end)(void *, void *, void *, void *, void *, void *);
};

/// Loads the module and finds all seven entry points; on failure says why in `error`.
bool load_module(const std::string &path, LoadedModule &module, std::string &error);
void unload_module(LoadedModule &module);
/// VNSIFT.PPP in the directory of this program.
std::string default_module_path();

/// The file being loaded, as the editor hands it to VNXPre_read; null when it cannot be opened.
VnxHandle open_host_file(const std::string &path);
void close_host_file(VnxHandle file);
/// Reads up to `size` bytes of the file; the count, 0 at its end or on failure.
int read_host_file(VnxHandle file, char *buffer, int size);

enum class WindowLayout {
    EDITOR,  ///< frame "VARNO ..." of class VNFrameClass32, a child, the document grandchild
    FLAT,    ///< a single VNFrameClass32 window titled like the document
    NONE,    ///< no windows at all
};

struct EditorWindows {
    void *frame;
    void *child;
    void *document;  ///< the window whose title tells the document (the frame when FLAT)
};

bool create_editor_windows(WindowLayout layout, const std::string &frame_title,
                           const std::string &document_title, EditorWindows &windows,
                           std::string &error);
void destroy_editor_windows(EditorWindows &windows);
/// The title as it stands now (raw bytes of the ANSI code page).
std::string window_title(void *window);
/// Message boxes the module raised since the last call, one "message: caption|text" line
/// each. The stand-in records them; on Windows each box is read and answered OK as soon
/// as it appears, as a user would, so that a run never waits for a click.
std::string recorded_messages();

/// Prepares the memory of a document of `size` bytes that the text received goes into.
/// Natively it asks for large pages where the system gives them, so that 100 MB of text
/// is not 25,000 page faults; elsewhere it does nothing.
void prepare_document(char *data, size_t size);

/// This process's memory now: "resident=KiB peak=KiB heap=bytes", the resident set, its
/// peak so far, and the bytes the allocator has handed out and not got back (on Windows
/// the private bytes committed).
std::string memory_use();

/// Writes the module's string resource 0 (the bytes of the ANSI code page 932, the
/// counted NUL included) to `text` and its version strings to `report`, one per line.
bool describe_module(const LoadedModule &module, std::string &text, std::string &report,
                     std::string &error);

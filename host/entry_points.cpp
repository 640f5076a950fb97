// The seven entry points the editor calls. The load filter prepares a run in
// VNXPre_open (configuration next to the module, the editor's windows, the log, the
// result's new name, the two events), hands text over in VNXPre_read and releases the
// run in VNXPre_close; the save filter's entry points do nothing.
#include "host/vnsift.h"

#include <cstring>

#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/options.h"
#include "host/result_naming.h"
#include "host/run.h"
#include "host/sources.h"
#include "platform/platform.h"

namespace {

constexpr const char HOST_WINDOW_CLASS[] = "VNFrameClass32";
constexpr const char HOST_TITLE_WORD[] = "VARNO";
constexpr int HOST_TITLE_WORD_LENGTH = 5;
constexpr const char CONFIG_EXTENSION[] = "cfg";
constexpr int RENAMED_RESULT = 4096;  // VNXPre_open: the path buffer holds the new name

// ---- state of the entry points (every VNXPre_open sets it afresh) ----------------------
char opened_path[plat::MAX_PATH_BYTES];      // the host's path as given, before renaming
char scratch_path[plat::MAX_PATH_BYTES];     // the module's path, then the configuration's
char window_title[TITLE_READ_LIMIT];         // the title of a host window being matched
plat::Window host_main_window;               // the editor's frame window, or null
plat::Window host_document_window;           // the window whose title is marked, or null
int title_by_file_name;                      // that title began with the bare file name

void reset_entry_points() {
    opened_path[0] = scratch_path[0] = window_title[0] = 0;
    host_main_window = host_document_window = nullptr;
    title_by_file_name = 0;
}

/// Copies at most MAX_PATH_BYTES - 1 bytes of `src` and always terminates.
void copy_path(char *dst, const char *src) {
    int n = 0;
    while (n < plat::MAX_PATH_BYTES - 1 && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}

int starts_with(const char *text, const char *prefix, size_t length) {
    return std::strncmp(text, prefix, length) == 0;
}

/// Decides whether `window` is the document window from its title: it begins with the
/// whole path, or else with the file name (then the title is kept to the file name).
int match_document_title(plat::Window window, const char *path, const char *file_name) {
    plat::get_window_text(window, window_title, TITLE_READ_LIMIT);
    size_t path_length = std::strlen(path);
    if (path_length > 0 && starts_with(window_title, path, path_length)) return 1;
    size_t name_length = file_name ? std::strlen(file_name) : 0;
    if (name_length > 0 && starts_with(window_title, file_name, name_length)) {
        title_by_file_name = 1;
        return 1;
    }
    return 0;
}

/// The editor's windows: its frame window titled "VARNO ..." holds the document window
/// as its first grandchild; a frame window titled with the file is the document itself.
void find_host_windows(const char *path, const char *file_name) {
    host_main_window = plat::find_window(HOST_WINDOW_CLASS);
    if (!host_main_window) return;
    plat::get_window_text(host_main_window, window_title, TITLE_READ_LIMIT);
    if (starts_with(window_title, HOST_TITLE_WORD, HOST_TITLE_WORD_LENGTH)) {
        plat::Window child = plat::first_child(host_main_window);
        plat::Window grandchild = child ? plat::first_child(child) : nullptr;
        if (grandchild && match_document_title(grandchild, path, file_name))
            host_document_window = grandchild;
        return;
    }
    plat::Window frame = plat::find_window_ex(nullptr, HOST_WINDOW_CLASS);
    if (frame && match_document_title(frame, path, file_name)) {
        host_document_window = frame;
        host_main_window = frame;
    }
}

/// The file-name part of `path`, after its last directory separator; null when the path
/// has none, since the whole path is then the file name and is compared as such.
const char *file_name_part(const char *path) {
    const char *name = nullptr;
    for (const char *p = path; *p; ++p)
        if (is_path_separator(*p)) name = p + 1;
    return name;
}

/// Turns the module's path in scratch_path into the configuration file's ("VNSIFT.PPP"
/// gives "VNSIFT.cfg"); 0 when it has no "." after its first byte or the name would
/// not fit.
int make_config_path() {
    int length = static_cast<int>(std::strlen(scratch_path));
    int dot = length - 1;
    while (dot > 0 && scratch_path[dot] != '.') --dot;
    if (dot <= 0) return 0;
    if (dot + 1 + static_cast<int>(sizeof CONFIG_EXTENSION) > plat::MAX_PATH_BYTES) return 0;
    std::memcpy(scratch_path + dot + 1, CONFIG_EXTENSION, sizeof CONFIG_EXTENSION);
    return 1;
}

/// Applies the configuration file. A fatal error on the way (in a load file, say) has
/// shown its message box; the run then goes on with what was applied before it, since
/// the editor's thread must not end.
void apply_configuration(plat::File config) {
    try {
        apply_config_file(config);
    } catch (const FatalError &) {
        while (source_top) source_pop();
        output_on = 1;
        current_line = 0;
    }
}

}  // namespace

VNX_EXPORT int VNX_CALL VNXPre_open(char *path, void *, void *, void *, void *, void *, void *) {
    // Every open starts a fresh run: a worker of an earlier run is ended, its state freed.
    reset_run();
    reset_entry_points();
    int result = 0;
    if (path) copy_path(opened_path, path);

    if (path && plat::module_path(scratch_path, plat::MAX_PATH_BYTES) > 0 && make_config_path()) {
        plat::File config = plat::open_for_reading(scratch_path);
        if (config) {
            apply_configuration(config);
            plat::close_file(config);
            // The editor's file starts on an empty input block: a load file abandoned on a
            // fatal error would otherwise hand its unread bytes to the first line.
            chunk_pos = chunk_end = input_chunk;

            const char *file_name = file_name_part(opened_path);
            find_host_windows(opened_path, file_name);
            int matched = static_cast<int>(std::strlen(title_by_file_name ? file_name : opened_path));

            if (log_to_file && !open_log_file(scratch_path)) log_to_file = 0;

            if (rename_result && rename_result_path(path)) {
                mark_window_title(host_document_window, path, matched, title_by_file_name);
                result = RENAMED_RESULT;
            }
        }
    }

    handoff_create_events();
    return result;
}

VNX_EXPORT int VNX_CALL VNXPre_read(VnxHandle file, char *buffer, int capacity) {
    return handoff_read(static_cast<plat::File>(file), buffer, capacity, opened_path);
}

VNX_EXPORT int VNX_CALL VNXPre_close(void *) {
    if (log_to_file) close_log_file();
    // A worker still waiting for a buffer (the editor stopped reading early) is ended
    // before the sources it reads from go away.
    handoff_end_worker();
    reset_sources();
    // handoff_end_worker has joined the worker, so it has finished ending: no pause is
    // needed before its event goes (a fixed one would only hold up every file's close).
    handoff_close_events();
    // The run is over: its tables and buffers go now, not only at the next open, so that
    // a module unloaded after its last file leaves nothing behind.
    reset_run();
    return -1;
}

VNX_EXPORT int VNX_CALL VNXPost_open(void *, void *, void *, void *, void *, void *, void *, void *) {
    return -1;
}

VNX_EXPORT int VNX_CALL VNXPost_write(void *, void *, void *) { return -1; }

VNX_EXPORT int VNX_CALL VNXPost_close(void *) { return -2; }

VNX_EXPORT int VNX_CALL VNXPost_end(void *, void *, void *, void *, void *, void *) { return -1; }

// The seven entry points the editor calls. The load filter prepares a session in
// VNXPre_open (configuration next to the module, the editor's windows, the log, the
// result's new name, the run and its hand-off), hands text over in VNXPre_read and ends
// the session in VNXPre_close; the save filter's entry points do nothing. No exception
// leaves an entry point: a fatal error is caught where the work it ends began.
#include "plugin/vnsift.h"

#include <cstring>
#include <memory>
#include <vector>

#include "api/configuration.h"
#include "pass/run.h"
#include "platform/platform.h"
#include "platform/platform_files.h"
#include "plugin/handoff.h"
#include "plugin/module_messages.h"
#include "plugin/result_naming.h"
#include "plugin/session.h"

namespace {

constexpr const char HOST_WINDOW_CLASS[] = "VNFrameClass32";
constexpr const char HOST_TITLE_WORD[] = "VARNO";
constexpr int HOST_TITLE_WORD_LENGTH = 5;
constexpr const char CONFIG_EXTENSION[] = "cfg";
constexpr int RENAMED_RESULT = 4096;  // VNXPre_open: the path buffer holds the new name

/// One load of a file by the editor, from VNXPre_open to VNXPre_close.
struct Session {
    char opened_path[plat::MAX_PATH_BYTES] = {};   ///< the host's path as given, before renaming
    char scratch_path[plat::MAX_PATH_BYTES] = {};  ///< the module's path, then the configuration's
    char window_title[TITLE_READ_LIMIT] = {};      ///< the title of a host window being matched
    plat::Window host_main_window = nullptr;       ///< the editor's frame window, or null
    plat::Window host_document_window = nullptr;   ///< the window whose title is marked, or null
    int title_by_file_name = 0;                    ///< that title began with the bare file name
    bool log_opened = false;                       ///< standard error is VNSIFT.err
    ModuleSink sink;
    /// The options and names; those of no option at all when there is no VNSIFT.cfg.
    std::unique_ptr<Configuration> config = std::make_unique<Configuration>();
    std::unique_ptr<Run> run;                      ///< filters the editor's file
    std::unique_ptr<plat::FileBytes> host_file;    ///< the editor's handle, from the first read
    std::unique_ptr<WorkerHandOff> handoff;        ///< destroyed first: it ends the worker

    ~Session() {
        handoff.reset();
        if (log_opened) close_log_file();
    }
};

/// The load under way; the module keeps this one pointer.
Session *session;

/// Copies at most MAX_PATH_BYTES - 1 bytes of `src` and always terminates. A path cut
/// there inside a CP932 pair keeps the lead byte, which then stands alone: the cut makes
/// no separator and hides none.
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
int match_document_title(Session &s, plat::Window window, const char *path, const char *file_name) {
    char *window_title = s.window_title;
    plat::get_window_text(window, window_title, TITLE_READ_LIMIT);
    size_t path_length = std::strlen(path);
    if (path_length > 0 && starts_with(window_title, path, path_length)) return 1;
    size_t name_length = file_name ? std::strlen(file_name) : 0;
    if (name_length > 0 && starts_with(window_title, file_name, name_length)) {
        s.title_by_file_name = 1;
        return 1;
    }
    return 0;
}

/// The editor's windows: its frame window titled "VARNO ..." holds the document window
/// as its first grandchild; a frame window titled with the file is the document itself.
void find_host_windows(Session &s, const char *path, const char *file_name) {
    char *window_title = s.window_title;
    plat::Window &host_main_window = s.host_main_window;
    plat::Window &host_document_window = s.host_document_window;
    host_main_window = plat::find_window(HOST_WINDOW_CLASS);
    if (!host_main_window) return;
    plat::get_window_text(host_main_window, window_title, TITLE_READ_LIMIT);
    if (starts_with(window_title, HOST_TITLE_WORD, HOST_TITLE_WORD_LENGTH)) {
        plat::Window child = plat::first_child(host_main_window);
        plat::Window grandchild = child ? plat::first_child(child) : nullptr;
        if (grandchild && match_document_title(s, grandchild, path, file_name))
            host_document_window = grandchild;
        return;
    }
    plat::Window frame = plat::find_window_ex(nullptr, HOST_WINDOW_CLASS);
    if (frame && match_document_title(s, frame, path, file_name)) {
        host_document_window = frame;
        host_main_window = frame;
    }
}

/// The file-name part of `path`, after its last directory separator; null when the path
/// has none, since the whole path is then the file name and is compared as such. On
/// Windows the path is walked in CP932 characters: the name in "C:\ソース\表.c" is "表.c",
/// not the ".c" after 表's second byte 5C.
const char *file_name_part(const char *path) {
    PathParts parts = split_path(path, plat::MAX_PATH_BYTES);
    return parts.separated ? path + parts.name : nullptr;
}

/// Turns the module's path in scratch_path into the configuration file's ("VNSIFT.PPP"
/// gives "VNSIFT.cfg"); 0 when it has no "." after its first byte or the name would
/// not fit. The byte search is right for CP932 paths too: a "." (2E) is never the second
/// byte of a pair, whose range starts at 40.
int make_config_path(char *scratch_path) {
    int length = static_cast<int>(std::strlen(scratch_path));
    int dot = length - 1;
    while (dot > 0 && scratch_path[dot] != '.') --dot;
    if (dot <= 0) return 0;
    if (dot + 1 + static_cast<int>(sizeof CONFIG_EXTENSION) > plat::MAX_PATH_BYTES) return 0;
    std::memcpy(scratch_path + dot + 1, CONFIG_EXTENSION, sizeof CONFIG_EXTENSION);
    return 1;
}

/// Applies the configuration file; what it holds that cannot be applied as written goes to
/// `problems`. A fatal error on the way (in a load file, say) has shown its message box;
/// the load then goes on with what was applied before it, since the editor's thread must
/// not end.
std::unique_ptr<Configuration> read_configuration(Session &s, plat::File file, std::vector<OptionProblem> &problems) {
    plat::FileOpener opener;
    ConfigurationBuilder builder(s.sink, opener);
    plat::FileBytes bytes(file, false);
    builder.apply_config_file(bytes, s.scratch_path);
    problems = builder.problems();
    return builder.finish();
}

/// Prepares the session of VNXPre_open.
int open_session(Session &s, char *path) {
    int result = 0;
    std::vector<OptionProblem> problems;
    const char *config_name = nullptr;  // VNSIFT.cfg without its directories
    if (path) copy_path(s.opened_path, path);
    if (path && plat::module_path(s.scratch_path, plat::MAX_PATH_BYTES) > 0 && make_config_path(s.scratch_path)) {
        plat::File config = plat::open_for_reading(s.scratch_path);
        if (config) {
            s.config = read_configuration(s, config, problems);
            config_name = file_name_part(s.scratch_path);
            plat::close_file(config);

            const char *file_name = file_name_part(s.opened_path);
            find_host_windows(s, s.opened_path, file_name);
            int matched = static_cast<int>(std::strlen(s.title_by_file_name ? file_name : s.opened_path));

            Options &options = s.config->options;
            if (options.log_to_file) {
                s.log_opened = open_log_file(s.scratch_path) != 0;
                if (!s.log_opened) options.log_to_file = 0;
            }
            if (options.rename_result && rename_result_path(path)) {
                mark_window_title(s.host_document_window, path, matched, s.title_by_file_name);
                result = RENAMED_RESULT;
            }
        }
    }
    s.run = std::make_unique<Run>(s.config->options, s.config->names, nullptr, s.sink);
    // A word of VNSIFT.cfg the options pass over (`DA` without its dash, a -D that names no
    // name, a -l file that cannot be read) is an error like the filter's own, now that
    // -E and -Q are known and the log is open; the load goes on without the word. The
    // reading's unknown word and the limits have said so already, as they always have.
    for (const OptionProblem &problem : problems)
        if (problem.kind == OptionProblem::INPUT)
            s.run->diag_error_at(problem.file.c_str(), problem.line, problem.text.c_str(),
                                 config_name ? config_name : problem.file.c_str());
    s.handoff = std::make_unique<WorkerHandOff>(*s.run);
    return result;
}

}  // namespace

const Configuration *session_configuration() { return session ? session->config.get() : nullptr; }

const Run *session_run() { return session ? session->run.get() : nullptr; }

VNX_EXPORT int VNX_CALL VNXPre_open(char *path, void *, void *, void *, void *, void *, void *) {
    // Every open starts a fresh session: a worker of an earlier one is ended, its state freed.
    delete session;
    session = nullptr;
    try {
        session = new Session;
        return open_session(*session, path);
    } catch (...) {
        // Memory for the session itself was not to be had: the load goes on unfiltered
        // reading nothing, and the editor's thread goes on.
        return 0;
    }
}

VNX_EXPORT int VNX_CALL VNXPre_read(VnxHandle file, char *buffer, int capacity) {
    if (!session || !session->handoff) return 0;
    Session &s = *session;
    try {
        if (!s.host_file) s.host_file = std::make_unique<plat::FileBytes>(static_cast<plat::File>(file), false);
        return s.handoff->read(*s.host_file, buffer, capacity, s.opened_path);
    } catch (...) {
        return 0;
    }
}

VNX_EXPORT int VNX_CALL VNXPre_close(void *) {
    // A worker still waiting for a buffer (the editor stopped reading early) is ended
    // before the sources it reads from go away; then the session's tables and buffers go,
    // so that a module unloaded after its last file leaves nothing behind.
    delete session;
    session = nullptr;
    return -1;
}

VNX_EXPORT int VNX_CALL VNXPost_open(void *, void *, void *, void *, void *, void *, void *, void *) {
    return -1;
}

VNX_EXPORT int VNX_CALL VNXPost_write(void *, void *, void *) { return -1; }

VNX_EXPORT int VNX_CALL VNXPost_close(void *) { return -2; }

VNX_EXPORT int VNX_CALL VNXPost_end(void *, void *, void *, void *, void *, void *) { return -1; }

// vnsift-host natively: the module is a shared object loaded with dlopen, the file a
// descriptor, and the editor's windows live in the stand-in window system that the
// module shares with this program.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/platform.h"
#include "platform/posix/window_system.h"
#include "tools/vnsift_host/host_program.h"

namespace {
// The EDITOR layout gives each of its three levels a class of its own; FLAT uses this one alone.
constexpr const char FRAME_CLASS[] = "VNFrameClass32";
constexpr const char CHILD_CLASS[] = "VNSiftHostChild";
constexpr const char DOCUMENT_CLASS[] = "VNSiftHostDocument";

// `Proc` is deduced from the LoadedModule field passed in, so one function serves all the
// signatures. The lookup goes by name alone: the field's declared type must match the function in
// the module.
template <typename Proc>
bool find_entry(void *library, const char *name, Proc &proc, std::string &error) {
    proc = reinterpret_cast<Proc>(dlsym(library, name));
    if (!proc) error = std::string("the module has no entry point ") + name;
    return proc != nullptr;
}
}  // namespace

bool load_module(const std::string &path, LoadedModule &m, std::string &error) {
    // A bare name would be searched along the library path: name the file itself.
    std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the module's undefined functions here, so that a missing one fails the
    // load and not a later call. RTLD_LOCAL keeps its symbols from serving objects loaded
    // afterwards.
    m.library = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.library) {
        // dlerror may return null, and a std::string cannot be built from that.
        const char *why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    // The chain stops at the first name not found, so `error` names that one. The library stays in
    // `m` even then, and unload_module can still release it.
    return find_entry(m.library, "VNXPre_open", m.pre_open, error) &&
           find_entry(m.library, "VNXPre_read", m.pre_read, error) &&
           find_entry(m.library, "VNXPre_close", m.pre_close, error) &&
           find_entry(m.library, "VNXPost_open", m.post_open, error) &&
           find_entry(m.library, "VNXPost_write", m.post_write, error) &&
           find_entry(m.library, "VNXPost_close", m.post_close, error) &&
           find_entry(m.library, "VNXPost_end", m.post_end, error);
}

void unload_module(LoadedModule &m) {
    if (m.library) dlclose(m.library);
    // A second call then does nothing. The entry points keep their old values and must not be
    // called after this.
    m.library = nullptr;
}

std::string default_module_path() {
    char self[PATH_MAX];
    // readlink adds no terminating NUL, so the string below is built from the count.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "VNSIFT.PPP";
    std::string dir(self, static_cast<size_t>(n));
    size_t slash = dir.rfind('/');
    // For a program at /opt/bin/vnsift-host this leaves /opt/bin, and the module is expected at
    // /opt/bin/VNSIFT.PPP.
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    std::string beside = dir + "/VNSIFT.PPP";
#if defined(VNSIFT_INSTALLED_MODULE)
    // Installed, this program is in PREFIX/bin and the module in PREFIX/lib/vnsift.
    std::string installed = dir + "/" VNSIFT_INSTALLED_MODULE;
    // A module beside the program wins over the installed one. When neither exists the path beside
    // is returned, and the load error then names it.
    if (!plat::file_exists(beside.c_str()) && plat::file_exists(installed.c_str())) return installed;
#endif
    return beside;
}

VnxHandle open_host_file(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? nullptr : plat::file_from_native(fd);
}

void close_host_file(VnxHandle file) { plat::close_file(file); }

int read_host_file(VnxHandle file, char *buffer, int size) {
    int n = plat::read_file(file, buffer, size);
    // A failed read is folded into 0, which ends the caller's loop just as the end of the file
    // does.
    return n > 0 ? n : 0;
}

bool create_editor_windows(WindowLayout layout, const std::string &frame_title,
                           const std::string &document_title, EditorWindows &w, std::string &error) {
    // Pointers of an earlier file must not survive: with NONE all three stay null, and the caller
    // reports that there is no window.
    w = EditorWindows{};
    if (layout == WindowLayout::NONE) return true;
    if (layout == WindowLayout::FLAT) {
        w.frame = w.document = vnwin_create_window(FRAME_CLASS, document_title.c_str(), nullptr);
    } else {
        w.frame = vnwin_create_window(FRAME_CLASS, frame_title.c_str(), nullptr);
        w.child = vnwin_create_window(CHILD_CLASS, "", w.frame);
        w.document = vnwin_create_window(DOCUMENT_CLASS, document_title.c_str(), w.child);
    }
    if (!w.document) error = "cannot create the editor's windows";
    return w.document != nullptr;
}

void destroy_editor_windows(EditorWindows &w) {
    // With FLAT the frame and the document are the same window, so only the frame is passed on and
    // nothing is destroyed twice.
    vnwin_destroy_window(w.frame);
    w = EditorWindows{};
}

std::string window_title(void *window) {
    char title[1024];
    int n = vnwin_get_title(window, title, sizeof title);
    return std::string(title, static_cast<size_t>(n));
}

std::string recorded_messages() {
    std::string s;
    for (int i = 0; i < vnwin_message_count(); ++i)
        s += std::string("message: ") + vnwin_message_caption(i) + "|" + vnwin_message_text(i) + "\n";
    // Cleared once read, so that each box is reported a single time although a traced run asks
    // after every read.
    vnwin_clear_messages();
    return s;
}

void prepare_document(char *data, size_t size) {
#if defined(MADV_HUGEPAGE)
    // Only the whole large pages inside the block: the advice applies to what it covers.
    constexpr uintptr_t LARGE_PAGE = 2u << 20;
    // The start is rounded up and the end down. A block of 10 MiB at address 5 MiB ends at 15 MiB:
    // the advice covers 6 MiB to 14 MiB.
    uintptr_t from = (reinterpret_cast<uintptr_t>(data) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(LARGE_PAGE - 1);
    // A small block may hold no whole large page; `to` is then not above `from`, and the unsigned
    // difference could wrap to a huge length. The result is ignored because this is advice:
    // refused, the memory works with ordinary pages.
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

/// A "Name:   N kB" line of /proc/self/status, in KiB; -1 when it is not there.
static long status_kib(const char *name) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    long value = -1;
    char line[256];
    size_t length = std::strlen(name);
    // The colon must follow the name directly, or a longer name with the same beginning would
    // match.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            // strtol skips the blanks after the colon and stops at the unit: "VmRSS:   1234 kB"
            // gives 1234.
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    std::fclose(f);
    return value;
}

std::string memory_use() {
    // Stays -1 in the report where the C library is not glibc.
    long heap = -1;
#if defined(__GLIBC__)
    struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped on their own and counted in hblkhd, not in uordblks; without the sum
    // a big document would be missing from the figure.
    heap = static_cast<long>(info.uordblks + info.hblkhd);
#endif
    return "resident=" + std::to_string(status_kib("VmRSS")) + " peak=" + std::to_string(status_kib("VmHWM")) +
           " heap=" + std::to_string(heap);
}

bool describe_module(const LoadedModule &, std::string &, std::string &, std::string &error) {
    // `text` and `report` stay untouched, so with --resources the caller prints this message,
    // writes nothing to either output and exits with 2.
    error = "a native module carries no resources";
    return false;
}
#endif

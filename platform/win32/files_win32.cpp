// The Windows backend for files and the module's own path: files opened read-only with
// shared read, read with ReadFile; the path from GetModuleFileNameA of the instance the
// library entry routine stored.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace plat {

File open_for_reading(const char *path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

int read_file(File file, void *dst, int size) {
    if (size == 0) return 0;
    if (!file || size < 0) return -1;
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(file), dst, static_cast<DWORD>(size), &got, nullptr)) return -1;
    return static_cast<int>(got);
}

void close_file(File file) {
    if (file) CloseHandle(static_cast<HANDLE>(file));
}

int file_exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0; }

File file_from_native(long native) {
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(native));
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// ---- module ------------------------------------------------------------------------

static HMODULE module_instance;           // stored by the library entry routine
static const char *module_path_override;  // set by override_module_path, or null

void set_module_instance(void *instance) { module_instance = static_cast<HMODULE>(instance); }

void override_module_path(const char *path) { module_path_override = path; }

/// The module this code was linked into, when the entry routine has not said.
static HMODULE own_module() {
    if (module_instance) return module_instance;
    HMODULE found = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&own_module), &found);
    return found;
}

int module_path(char *dst, int size) {
    if (size <= 0) return 0;
    dst[0] = 0;
    if (module_path_override) {
        size_t n = std::strlen(module_path_override);
        if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
        std::memcpy(dst, module_path_override, n);
        dst[n] = 0;
        return static_cast<int>(n);
    }
    // The bytes come in the ANSI code page as they are ("C:\ソース\VNSIFT.PPP" in 932
    // with its 83 5C pair); nothing here looks for separators. A path cut short would
    // name the wrong configuration file: treat it as unknown.
    DWORD n = GetModuleFileNameA(own_module(), dst, static_cast<DWORD>(size));
    if (n == 0 || n >= static_cast<DWORD>(size)) {
        dst[0] = 0;
        return 0;
    }
    dst[n] = 0;
    return static_cast<int>(n);
}

}  // namespace plat

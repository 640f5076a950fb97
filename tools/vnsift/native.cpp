// The posix and Windows forms of the tool's file and terminal calls (see native.h).
#include "tools/vnsift/native.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>

FILE *create_unique_file(const std::string &dir, const char *prefix, std::string &name) {
    static unsigned counter;
    unsigned seed = static_cast<unsigned>(_getpid()) * 2654435761u ^ static_cast<unsigned>(GetTickCount());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x%04x", seed, ++counter & 0xFFFF);
        name = dir + "\\" + prefix + suffix;
        int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE *out = _fdopen(fd, "wb");
        if (!out) {
            _close(fd);
            std::remove(name.c_str());
        }
        return out;
    }
    errno = EEXIST;
    return nullptr;
}

bool replace_file(const std::string &source, const std::string &target) {
    if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

void copy_permissions(const std::string &, FILE *) {}

void default_permissions(FILE *) {}

plat::File standard_input_file() {
    return plat::file_from_native(static_cast<long>(_get_osfhandle(_fileno(stdin))));
}

void binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

std::string open_failure_text() {
    DWORD code = GetLastError();
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    if (n == 0) return "error " + std::to_string(code);
    return std::string(text, n);
}

#else
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

FILE *create_unique_file(const std::string &dir, const char *prefix, std::string &name) {
    std::string pattern = dir + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    int fd = mkstemp(buffer.data());
    if (fd < 0) return nullptr;
    FILE *out = fdopen(fd, "wb");
    if (!out) {
        int saved = errno;
        close(fd);
        unlink(buffer.data());
        errno = saved;
        return nullptr;
    }
    name = buffer.data();
    return out;
}

bool replace_file(const std::string &source, const std::string &target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}

void copy_permissions(const std::string &path, FILE *out) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) fchmod(fileno(out), st.st_mode & 07777);
}

// Reading the umask means setting it for a moment, which -j's threads creating files and
// directories then would see (and one could leave it at 0): it is read once, before main.
static const mode_t process_umask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

void default_permissions(FILE *out) { fchmod(fileno(out), 0666 & ~process_umask); }

plat::File standard_input_file() { return plat::file_from_native(0); }

void binary_standard_streams() {}

bool standard_error_is_terminal() { return isatty(2) != 0; }

std::string open_failure_text() { return std::strerror(errno); }

#endif

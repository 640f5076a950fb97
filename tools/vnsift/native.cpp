// The posix and Windows forms of the tool's file and terminal calls (see native.h).
#include "tools/vnsift/native.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "tools/vnsift/stop_signals.h"

namespace {

/// Links followed before a chain counts as a loop (the kernel's own limit is 40).
constexpr int MAX_LINK_HOPS = 40;

}  // namespace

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

static int errno_of_last_error() {
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    default: return EIO;
    }
}

bool facts_of(const std::string &path, FileFacts &facts) {
    facts = FileFacts{};
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of_last_error();
        return false;
    }
    if (GetFileType(h) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(h, &info)) {
            facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            facts.regular = !facts.directory;
            facts.links = info.nNumberOfLinks;
            facts.identity.device = info.dwVolumeSerialNumber;
            facts.identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            if (facts.regular)
                facts.size = static_cast<long long>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
        }
    }
    CloseHandle(h);
    return true;
}

bool is_symbolic_link(const std::string &path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Windows resolves a link when the file is opened, and replacing a link's name replaces
// the link: the path is taken as it is.
bool follow_links(const std::string &path, std::string &end, FileFacts &facts) {
    end = path;
    return facts_of(path, facts);
}

FILE *open_as_it_is(const std::string &path) {
    int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) return nullptr;
    FILE *out = _fdopen(fd, "wb");
    if (!out) _close(fd);
    return out;
}

bool replace_file(const std::string &source, const std::string &target) {
    if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = errno_of_last_error();
    return false;
}

void keep_attributes(FILE *, const FileFacts &) {}

void default_permissions(FILE *) {}

bool keep_original_as(const std::string &original, const std::string &backup) {
    if (CreateHardLinkA(backup.c_str(), original.c_str(), nullptr)) return true;
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        errno = EEXIST;
        return false;
    }
    // FAT volumes have no second names: a copy, which keeps the times, never over a file.
    if (CopyFileA(original.c_str(), backup.c_str(), TRUE)) return true;
    errno = errno_of_last_error();
    return false;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (owned && native != -1) plat::close_file(reinterpret_cast<plat::File>(native));
    native = -1;
    owned = false;
    known_size = -1;
}

bool InputFile::open(const std::string &path) {
    plat::File file = plat::open_for_reading(path.c_str());
    if (!file) return false;
    native = reinterpret_cast<std::intptr_t>(file);
    owned = true;
    is_regular = GetFileType(static_cast<HANDLE>(file)) == FILE_TYPE_DISK;
    LARGE_INTEGER bytes;
    known_size = is_regular && GetFileSizeEx(static_cast<HANDLE>(file), &bytes) ? bytes.QuadPart : -1;
    return true;
}

void InputFile::use_standard_input() {
    native = static_cast<std::intptr_t>(_get_osfhandle(_fileno(stdin)));
    owned = false;
    is_regular = native != -1 && GetFileType(reinterpret_cast<HANDLE>(native)) == FILE_TYPE_DISK;
}

int InputFile::read(char *dst, int size) {
    if (native == -1) return -1;
    if (stop_signal()) {
        was_stopped = true;
        return -1;
    }
    return plat::read_file(reinterpret_cast<plat::File>(native), dst, size);
}

void give_back_large_blocks() {}

void binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

long long standard_output_offset() { return -1; }
bool standard_output_apart() { return false; }
bool seek_standard_output(long long) { return false; }
bool cut_standard_output() { return false; }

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
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *create_unique_file(const std::string &dir, const char *prefix, std::string &name) {
    std::string pattern = dir + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    int fd = mkostemp(buffer.data(), O_CLOEXEC);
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


bool is_symbolic_link(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

/// The facts of what `st` describes.
static void take_facts(const struct stat &st, FileFacts &facts) {
    facts.regular = S_ISREG(st.st_mode);
    facts.directory = S_ISDIR(st.st_mode);
    facts.links = static_cast<unsigned>(st.st_nlink);
    facts.identity.device = static_cast<std::uint64_t>(st.st_dev);
    facts.identity.inode = static_cast<std::uint64_t>(st.st_ino);
    facts.mode = st.st_mode & 07777;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
    if (facts.regular) facts.size = static_cast<long long>(st.st_size);
}

bool facts_of(const std::string &path, FileFacts &facts) {
    facts = FileFacts{};
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    take_facts(st, facts);
    return true;
}

bool follow_links(const std::string &path, std::string &end, FileFacts &facts) {
    facts = FileFacts{};
    end = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st;
        if (lstat(end.c_str(), &st) != 0) return false;
        if (!S_ISLNK(st.st_mode)) {
            take_facts(st, facts);
            return true;
        }
        std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        ssize_t n = readlink(end.c_str(), text.data(), text.size());
        if (n <= 0) return facts_of(end, facts);
        std::string to(text.data(), static_cast<size_t>(n));
        // A relative link is read from the directory that holds it.
        size_t slash = end.rfind('/');
        if (to[0] != '/' && slash != std::string::npos) to = end.substr(0, slash + 1) + to;
        end = to;
    }
    end.clear();
    errno = ELOOP;
    return false;
}

FILE *open_as_it_is(const std::string &path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    FILE *out = fdopen(fd, "wb");
    if (!out) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return out;
}

bool replace_file(const std::string &source, const std::string &target) {
    // The file replaced is held over the rename and let go after it. Replacing a file
    // frees its blocks as its last link goes, and rename does that while it holds the
    // directory: on a disk that discards blocks as they are freed, threads putting results
    // in place in one directory waited behind each other's discards (4,000 replacements a
    // second, as many as one thread, against 8,500 with the file held). Let go after the
    // rename, the file is freed by this thread while the others go on. O_PATH asks for no
    // permission to read it.
#ifdef O_PATH
    const int replaced = ::open(target.c_str(), O_PATH | O_CLOEXEC);
#else
    const int replaced = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
#endif
    const bool ok = std::rename(source.c_str(), target.c_str()) == 0;
    const int saved = errno;
    if (replaced >= 0) close(replaced);
    errno = saved;
    return ok;
}

/// keep_attributes on a descriptor.
static void keep_attributes_of(int fd, const FileFacts &facts) {
    struct stat now;
    if (fstat(fd, &now) != 0) return;
    // A user who is not root may give a file only a group of their own: what cannot be
    // kept is left as the new file has it, without a word.
    bool owner_kept = facts.owner < 0 || now.st_uid == static_cast<uid_t>(facts.owner);
    bool group_kept = facts.group < 0 || now.st_gid == static_cast<gid_t>(facts.group);
    if (!owner_kept || !group_kept) {
        uid_t uid = owner_kept ? static_cast<uid_t>(-1) : static_cast<uid_t>(facts.owner);
        gid_t gid = group_kept ? static_cast<gid_t>(-1) : static_cast<gid_t>(facts.group);
        if (fchown(fd, uid, gid) == 0)
            owner_kept = group_kept = true;
        else if (!group_kept && fchown(fd, static_cast<uid_t>(-1), gid) == 0)
            group_kept = true;
    }
    // A set-user-id bit on a file of another owner would give that owner's rights away.
    mode_t mode = static_cast<mode_t>(facts.mode);
    if (!owner_kept) mode &= static_cast<mode_t>(~S_ISUID);
    if (!group_kept) mode &= static_cast<mode_t>(~S_ISGID);
    fchmod(fd, mode);
}

void keep_attributes(FILE *out, const FileFacts &facts) { keep_attributes_of(fileno(out), facts); }

// Reading the umask means setting it for a moment, which -j's threads creating files and
// directories then would see (and one could leave it at 0): it is read once, before main.
static const mode_t process_umask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

void default_permissions(FILE *out) { fchmod(fileno(out), 0666 & ~process_umask); }

/// The copy a backup falls back to: a new file (never one that exists) with the bytes,
/// the attributes and the times of the original.
static bool copy_as_backup(const std::string &original, const std::string &backup) {
    int in = ::open(original.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    bool ok = true;
    char piece[65536];
    for (;;) {
        ssize_t n = ::read(in, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, piece + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            done += w > 0 ? w : 0;
        }
        if (!ok) break;
    }
    struct stat st;
    if (ok && fstat(in, &st) == 0) {
        FileFacts facts;
        facts.mode = st.st_mode & 07777;
        facts.owner = st.st_uid;
        facts.group = st.st_gid;
        keep_attributes_of(out, facts);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    int saved = errno;
    close(in);
    if (close(out) != 0) ok = false;
    if (!ok) {
        unlink(backup.c_str());
        errno = saved;
    }
    return ok;
}

bool keep_original_as(const std::string &original, const std::string &backup) {
    if (link(original.c_str(), backup.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    // No second names here: a file system without them, or a kernel that lets a user link
    // only their own files (fs.protected_hardlinks).
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS || errno == EXDEV)
        return copy_as_backup(original, backup);
    return false;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
    if (owned && native >= 0) ::close(static_cast<int>(native));
    native = -1;
    owned = false;
    known_size = -1;
}

bool InputFile::open(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool usable = fstat(fd, &st) == 0;
    if (!usable || S_ISDIR(st.st_mode)) {
        int saved = usable ? EISDIR : errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    native = fd;
    owned = true;
    is_regular = S_ISREG(st.st_mode);
    known_size = is_regular ? static_cast<long long>(st.st_size) : -1;
    return true;
}

void InputFile::use_standard_input() {
    native = 0;
    owned = false;
    struct stat st;
    is_regular = fstat(0, &st) == 0 && S_ISREG(st.st_mode);
}

int InputFile::read(char *dst, int size) {
    if (native < 0 || size < 0) return -1;
    if (size == 0) return 0;
    const int fd = static_cast<int>(native);
    for (;;) {
        if (stop_signal()) {
            was_stopped = true;
            return -1;
        }
        if (!is_regular) {
            // A pipe may wait for its writer without end: wait for it or for a stop.
            const int stop_watch = stop_watch_descriptor();
            struct pollfd watch[2] = {{fd, POLLIN, 0}, {stop_watch, POLLIN, 0}};
            int ready = poll(watch, stop_watch >= 0 ? 2 : 1, -1);
            if (ready < 0 && errno != EINTR) return -1;
            if (ready <= 0 || watch[0].revents == 0) continue;
        }
        ssize_t n = ::read(fd, dst, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR && errno != EAGAIN) return -1;
    }
}

void give_back_large_blocks() {
#ifdef __GLIBC__
    // Setting the line also keeps it where it is set. The top of the heap is given back
    // above twice that, the margin the library's own rule keeps, so that the blocks of
    // one file after another do not take and give back the same pages each time.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(LARGE_BLOCK));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * LARGE_BLOCK));
#endif
}

void binary_standard_streams() {}

bool standard_error_is_terminal() { return isatty(2) != 0; }

long long standard_output_offset() {
    if (std::fflush(stdout) != 0) return -1;
    const int fd = fileno(stdout);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_APPEND)) return -1;
    return lseek(fd, 0, SEEK_CUR);
}

bool standard_output_apart() {
    struct stat out, err;
    if (fstat(fileno(stdout), &out) != 0 || !S_ISREG(out.st_mode)) return false;
    return fstat(fileno(stderr), &err) != 0 || err.st_dev != out.st_dev || err.st_ino != out.st_ino;
}

bool seek_standard_output(long long offset) {
    std::fflush(stdout);  // what it could not write is taken back with the rest
    return fseeko(stdout, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool cut_standard_output() {
    if (std::fflush(stdout) != 0) return false;
    const off_t end = ftello(stdout);
    return end >= 0 && ftruncate(fileno(stdout), end) == 0;
}

std::string open_failure_text() { return std::strerror(errno); }

#endif

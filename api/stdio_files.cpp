// Files as the library reads them: opening through the C library, refusing directories,
// and reading in the blocks the run asks for.
#include "api/stdio_files.h"

#include <cerrno>
#include <system_error>
#include <filesystem>

std::FILE *open_for_reading_stdio(const char *path, std::string *why) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *why = "is a directory";
        return nullptr;
    }
    errno = 0;
    std::FILE *file = std::fopen(path, "rb");
    if (!file) *why = errno ? std::error_code(errno, std::generic_category()).message() : "cannot be opened";
    return file;
}

int StdioBytes::read(char *dst, int size) {
    if (size <= 0) return 0;
    size_t n = std::fread(dst, 1, static_cast<size_t>(size), handle);
    if (n == 0 && std::ferror(handle)) return -1;
    return static_cast<int>(n);
}

std::unique_ptr<ByteSource> StdioFileOpener::open(const char *path) {
    std::string why;
    std::FILE *file = open_for_reading_stdio(path, &why);
    if (file) {
        try {
            return std::make_unique<StdioBytes>(file);
        } catch (...) {
            std::fclose(file);
            throw;
        }
    }
    failure = why;
    return nullptr;
}

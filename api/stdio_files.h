// Files as the library reads them, through the C library alone: a ByteSource over a
// std::FILE and the opener of load files, which says why a file it could not open failed
// (the library has no platform layer under it).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "api/configuration.h"
#include "lex/input.h"

/// Opens `path` for reading in binary mode; null when it cannot, with the reason in *why
/// ("is a directory", or the C library's text for errno). A directory is refused here:
/// the C library would open it and only its first read would fail.
std::FILE *open_for_reading_stdio(const char *path, std::string *why);

/// The bytes of an open std::FILE, which it closes.
class StdioBytes final : public ByteSource {
public:
    explicit StdioBytes(std::FILE *file) : handle(file) {}
    ~StdioBytes() override { std::fclose(handle); }
    StdioBytes(const StdioBytes &) = delete;
    StdioBytes &operator=(const StdioBytes &) = delete;
    int read(char *dst, int size) override;

private:
    std::FILE *handle;
};

/// Opens load files with open_for_reading_stdio; the builder notes a file it cannot open
/// with the reason the opener gives.
class StdioFileOpener final : public FileOpener {
public:
    std::unique_ptr<ByteSource> open(const char *path) override;
    std::string why_not() const override { return failure; }

private:
    std::string failure;  ///< why the last file that could not be opened could not
};

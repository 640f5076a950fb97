// Files of the platform as the filter reads them: a ByteSource over an open plat::File
// and the opener of load files, for the plug-in and the tools.
#pragma once

#include <memory>

#include "api/configuration.h"
#include "lex/input.h"
#include "platform/platform.h"

namespace plat {

/// The bytes of an open file; closes it when it owns it (not the editor's handle).
class FileBytes final : public ByteSource {
public:
    FileBytes(File file, bool owned) : handle(file), owns(owned) {}
    ~FileBytes() override {
        if (owns && handle) close_file(handle);
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    int read(char *dst, int size) override { return read_file(handle, dst, size); }
    File file() const { return handle; }

private:
    File handle;
    bool owns;
};

/// Opens load files for reading through the platform.
class FileOpener final : public ::FileOpener {
public:
    std::unique_ptr<ByteSource> open(const char *path) override {
        File f = open_for_reading(path);
        if (!f) return nullptr;
        return std::make_unique<FileBytes>(f, true);
    }
};

}  // namespace plat

// A test fixture that stands where the editor stands: a directory holding the module's
// VNSIFT.cfg (the module's path is pointed there), the editor's windows in the stand-in
// window system, a 260-byte path buffer watched for writes beyond its end, and the
// load filter's calls in the editor's order.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/vnsift.h"
#include "platform/platform.h"
#include "platform/posix/window_system.h"
#include "tests/support/test_support.h"

namespace plugin_test {

constexpr int PATH_BUFFER = 260;
constexpr int GUARD = 64;
constexpr char GUARD_BYTE = '\x5A';
const std::string MARK = "\x28\x95\xCF\x8D\x58\x82\xA0\x82\xE8\x29";

/// What VNXPre_open left: its result, the path buffer, and whether it stayed in bounds.
struct Opened {
    int result;
    std::string path;
    bool guard_intact;
    bool terminated;
};

/// Equal texts, or where they part: long texts are not printed whole.
inline ::testing::AssertionResult same_text(const std::string &got, const std::string &expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "texts of " << got.size() << " and " << expected.size()
                                         << " bytes differ from byte " << at << ": got \""
                                         << got.substr(at, 40) << "\", expected \"" << expected.substr(at, 40) << "\"";
}

class PluginTest : public ::testing::Test {
protected:
    std::string dir;          // holds VNSIFT.cfg, the files loaded, the log
    std::string module_path;  // dir/VNSIFT.PPP; must outlive the override
    std::vector<char> path_buffer;

    void SetUp() override {
        // No "-" and no "." in the name: it appears in configuration texts and module paths.
        char pattern[] = "/tmp/vnsiftplugXXXXXX";
        char *made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir = made;
        use_module_path(dir + "/VNSIFT.PPP");
        vnwin_reset();
        vnwin_set_message_echo(0);
    }

    void TearDown() override {
        VNXPre_close(nullptr);
        start_clean_run();
        plat::override_module_path(nullptr);
        vnwin_reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    void use_module_path(const std::string &path) {
        module_path = path;
        plat::override_module_path(module_path.c_str());
    }

    /// Writes a file into the directory; returns its full path.
    std::string write_file(const std::string &name, const std::string &content) {
        std::string path = dir + "/" + name;
        write_file_bytes(path, content);
        return path;
    }

    void write_config(const std::string &content) { write_file("VNSIFT.cfg", content); }

    Opened open(const std::string &path) {
        path_buffer.assign(PATH_BUFFER + GUARD, GUARD_BYTE);
        std::memset(path_buffer.data(), 0, PATH_BUFFER);
        std::memcpy(path_buffer.data(), path.data(), std::min(path.size(), size_t(PATH_BUFFER - 1)));
        int result = VNXPre_open(path_buffer.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        Opened o{result, "", true, std::memchr(path_buffer.data(), 0, PATH_BUFFER) != nullptr};
        for (int i = 0; i < GUARD; ++i)
            if (path_buffer[PATH_BUFFER + i] != GUARD_BYTE) o.guard_intact = false;
        if (o.terminated) o.path = path_buffer.data();
        return o;
    }

    /// Reads with VNXPre_read until it returns 0 (or `max_calls` calls gave text).
    std::string read_text(plat::File file, int buffer_size = 4096, int max_calls = 0) {
        std::string text;
        std::vector<char> buffer(static_cast<size_t>(buffer_size));
        for (int calls = 0; max_calls == 0 || calls < max_calls; ++calls) {
            int n = VNXPre_read(file, buffer.data(), buffer_size);
            if (n <= 0) break;
            text.append(buffer.data(), static_cast<size_t>(n));
        }
        return text;
    }

    /// The whole load of one file as the editor does it: open, read until 0, close.
    std::string load(const std::string &path, Opened *opened = nullptr) {
        Opened o = open(path);
        if (opened) *opened = o;
        plat::File file = plat::open_for_reading(path.c_str());
        std::string text = file ? read_text(file) : "(cannot open)";
        EXPECT_EQ(VNXPre_close(nullptr), -1);
        plat::close_file(file);
        return text;
    }

    /// The editor's windows: frame "VARNO ...", a child, the document grandchild.
    VnwinWindow editor_windows(const std::string &document_title) {
        VnwinWindow frame = vnwin_create_window("VNFrameClass32", ("VARNO - " + document_title).c_str(), nullptr);
        VnwinWindow child = vnwin_create_window("VNClient", "", frame);
        return vnwin_create_window("VNDocument", document_title.c_str(), child);
    }

    static std::string title(VnwinWindow w) {
        char buffer[1024];
        int n = vnwin_get_title(w, buffer, sizeof buffer);
        return std::string(buffer, static_cast<size_t>(n));
    }
};

}  // namespace plugin_test

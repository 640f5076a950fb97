// Shared test helpers: clean runs, captured message boxes, directive lines to read from,
// and the whole filter run over a string, inline or through the plug-in's hand-off.
#include "tests/support/test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/options.h"
#include "host/run.h"
#include "host/sources.h"

std::vector<std::string> captured_messages;

static void capture_message(const char *text, const char *caption) {
    captured_messages.push_back(std::string(caption) + "|" + text);
}

void start_clean_run() {
    reset_run();
    captured_messages.clear();
    message_sink = capture_message;
}

/// Marks a source as a file source without any file behind it.
static char fake_file_marker;

void start_directive_line(const std::string &text) {
    InputSource *source = source_new("line", FILE_BLOCK_CAPACITY);
    source->handle = &fake_file_marker;
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    if (line.size() >= static_cast<size_t>(FILE_BLOCK_CAPACITY)) line.resize(FILE_BLOCK_CAPACITY - 2), line += '\n';
    std::memcpy(source->buffer, line.data(), line.size());
    source->buffer[line.size()] = 0;
    source->read_pos = source->buffer;
}

std::string rest_of_line() {
    if (!source_top) return "";
    return std::string(source_top->read_pos);
}

void apply_config_text(const std::string &config) {
    std::string path = temp_file(config, ".cfg");
    plat::File file = plat::open_for_reading(path.c_str());
    apply_config_file(file);
    plat::close_file(file);
}

std::string temp_file(const std::string &content, const std::string &suffix) {
    static int counter;
    char dir_template[] = "/tmp/vnsift-test-XXXXXX";
    static std::string dir;
    if (dir.empty()) {
        char *made = mkdtemp(dir_template);
        dir = made ? made : "/tmp";
    }
    std::string path = dir + "/t" + std::to_string(getpid()) + "_" + std::to_string(++counter) + suffix;
    write_file_bytes(path, content);
    return path;
}

void write_file_bytes(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::string> compact_messages() {
    std::vector<std::string> out;
    for (const std::string &m : captured_messages) {
        size_t bar = m.find('|');
        std::string caption = m.substr(0, bar);
        std::string kind = caption.rfind("Error", 0) == 0 ? "E:" : caption.rfind("Warning", 0) == 0 ? "W:" : "?:";
        out.push_back(kind + m.substr(bar + 1));
    }
    return out;
}

static std::string inline_output;

static void collect_inline(const char *data, long size) { inline_output.append(data, static_cast<size_t>(size)); }

/// Option processing raises fatal errors on the calling thread; a test run survives them.
static void apply_config_guarded(const std::string &config) {
    ends_in_fatal([&] { apply_config_text(config); });
}

FilterResult run_filter(const std::string &input, const std::string &config) {
    start_clean_run();
    apply_config_guarded(config);
    std::string path = temp_file(input);
    plat::File file = plat::open_for_reading(path.c_str());
    inline_output.clear();
    int status = run_inline(file, path.c_str(), collect_inline);
    plat::close_file(file);
    FilterResult result{inline_output, captured_messages, status};
    return result;
}

FilterResult run_filter_plugin(const std::string &input, const std::string &config, int capacity) {
    start_clean_run();
    apply_config_guarded(config);
    std::string path = temp_file(input);
    plat::File file = plat::open_for_reading(path.c_str());
    handoff_create_events();
    std::string output;
    int size = capacity > 0 ? capacity : DEFAULT_HOST_BUFFER_CAPACITY;
    std::vector<char> buffer(static_cast<size_t>(size));
    int status = 0;
    for (;;) {
        int n = handoff_read(file, buffer.data(), size, path.c_str());
        if (n <= 0) break;
        output.append(buffer.data(), static_cast<size_t>(n));
    }
    if (read_status == READ_FAILED) status = READ_FAILED;
    handoff_end_worker();
    reset_sources();
    handoff_close_events();
    plat::close_file(file);
    return FilterResult{output, captured_messages, status};
}

std::string read_file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string source_path(const std::string &relative) {
    return std::string(VNSIFT_SOURCE_DIR) + "/tests/" + relative;
}

std::string joined_system_headers(size_t limit, bool without_nul) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    std::error_code ec;
    const fs::path root = "/usr/include";
    if (!fs::is_directory(root, ec)) return "";
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".h") paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const std::string &p : paths) {
        if (text.size() >= limit) break;
        std::string data = read_file_bytes(p);
        if (without_nul && data.find('\0') != std::string::npos) continue;
        text += data;
        text += '\n';
    }
    return text;
}

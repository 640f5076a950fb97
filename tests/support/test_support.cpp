// Shared test helpers: fresh runs, captured message boxes, directive lines to read from,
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

#include "api/filter.h"
#include "platform/platform_files.h"
#include "plugin/handoff.h"

// Keeps one process-wide context, holding the message sink, the configuration builder and the
// current run, and lets tests reach into it. A clean start replaces the whole context, while a new
// run is built over the configuration already there. The filter helpers chain these steps: clean
// start, configuration text, input in a temporary file, then the run itself, whose output,
// messages and status come back together. References into the run or the context go stale as soon
// as either is replaced.
std::vector<std::string> captured_messages;
NoBytes fake_file;

void CapturingSink::message_box(const char *text, const char *caption) {
    captured_messages.push_back(std::string(caption) + "|" + text);
}

void CapturingSink::log(const char *text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

namespace {
/// What the tests work with: the sink, the configuration being built, the run.
struct TestContext {
    // The run is built from the sink and the builder's configuration, so it is declared last:
    // members are destroyed in reverse order, and it goes first.
    CapturingSink sink;
    plat::FileOpener opener;
    std::unique_ptr<ConfigurationBuilder> builder = std::make_unique<ConfigurationBuilder>(sink, opener);
    std::unique_ptr<Run> run;
};
std::unique_ptr<TestContext> context;

TestContext &the_context() {
    // start_clean_run() sets context before start_new_run() comes back here, so this does not
    // recurse.
    if (!context) start_clean_run();
    return *context;
}

/// The seams every new run gets.
void (*directive_watch)(const char *text);
bool direct_reading_on = true;

void install_seams(Run &run) {
    // The lambda captures nothing, so it converts to a plain function pointer; it looks up
    // directive_watch at each call and is installed only when that is set.
    void (*relay)(const char *, void *) = [](const char *text, void *) { directive_watch(text); };
    run.directive_collected_hook = directive_watch ? relay : nullptr;
    run.direct_reading_enabled = direct_reading_on ? 1 : 0;
}
}  // namespace

void watch_directives(void (*hook)(const char *text)) {
    // Kept outside the context, so the hook carries over into later runs, even after a clean
    // start, until it is replaced.
    directive_watch = hook;
    if (context && context->run) install_seams(*context->run);
}

void use_direct_reading(bool on) {
    direct_reading_on = on;
    if (context && context->run) install_seams(*context->run);
}

Run &R() { return *the_context().run; }
Configuration &C() { return the_context().builder->configuration(); }
Options &O() { return C().options; }
CapturingSink &test_sink() { return the_context().sink; }

void start_new_run() {
    TestContext &c = the_context();
    c.run.reset();
    Configuration &config = c.builder->configuration();
    c.run = std::make_unique<Run>(config.options, config.names, &config.names, c.sink);
    install_seams(*c.run);
}

void start_clean_run() {
    if (context) context->run.reset();
    context.reset();
    context = std::make_unique<TestContext>();
    // Messages shown while the old run was torn down are dropped here, while those from building
    // the new one are kept.
    captured_messages.clear();
    start_new_run();
}

int MemoryBytes::read(char *dst, int size) {
    // A read past the end is cut short: with 10 bytes held and position 8, asking for 4 gives 2,
    // and the next call gives 0.
    size_t n = std::min(static_cast<size_t>(size), data.size() - position);
    std::memcpy(dst, data.data() + position, n);
    position += n;
    return static_cast<int>(n);
}

void start_directive_line(const std::string &text) {
    InputSource *source = R().source_new("line", FILE_BLOCK_CAPACITY);
    source->handle = &fake_file;
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    // Leaves room for the LF and the NUL: at a capacity of 65536 the text is cut to 65534 bytes,
    // the LF makes 65535, and the NUL takes the last byte.
    if (line.size() >= static_cast<size_t>(FILE_BLOCK_CAPACITY)) line.resize(FILE_BLOCK_CAPACITY - 2), line += '\n';
    std::memcpy(source->buffer, line.data(), line.size());
    source->buffer[line.size()] = 0;
    source->read_pos = source->buffer;
}

void pop_all_sources() {
    while (R().source_top) R().source_pop();
    // Must follow the pops, since popping a source can put back the line number saved at its push.
    R().current_line = 0;
}

std::string rest_of_line() {
    if (!R().source_top) return "";
    return std::string(R().source_top->read_pos);
}

void apply_config_text(const std::string &config) {
    MemoryBytes bytes(config);
    TestContext &c = the_context();
    // The old run goes before the builder changes the configuration it was built from.
    c.run.reset();
    ends_in_fatal([&] { c.builder->apply_config_file(bytes); });
    start_new_run();
}

const std::vector<OptionProblem> &option_problems() { return the_context().builder->problems(); }

namespace {
/// The directory of a test process's temporary files, made at the first one and removed
/// with everything in it when the process ends (by the process that made it only: a child
/// that leaves through exit() must not take its parent's files away).
struct TestTempDir {
    std::string path;
    pid_t owner = 0;
    ~TestTempDir() {
        // "/tmp" is the fallback when mkdtemp fails; removing it would delete files that are not
        // the test's.
        if (path.empty() || path == "/tmp" || getpid() != owner) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

std::string temp_file(const std::string &content, const std::string &suffix) {
    static int counter;
    static TestTempDir dir;
    if (dir.path.empty()) {
        char dir_template[] = "/tmp/vnsift-test-XXXXXX";
        char *made = mkdtemp(dir_template);
        dir.path = made ? made : "/tmp";
        dir.owner = getpid();
    }
    // A forked child inherits both the directory and the counter, so the process id keeps its
    // names apart from its parent's.
    std::string path = dir.path + "/t" + std::to_string(getpid()) + "_" + std::to_string(++counter) + suffix;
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
        // Splits at the first bar, so the text may hold more of them: "Error in line3|Too long
        // line" becomes "E:Too long line".
        size_t bar = m.find('|');
        std::string caption = m.substr(0, bar);
        std::string kind = caption.rfind("Error", 0) == 0 ? "E:" : caption.rfind("Warning", 0) == 0 ? "W:" : "?:";
        out.push_back(kind + m.substr(bar + 1));
    }
    return out;
}

namespace {
/// The output of an inline run, gathered.
class StringFlush final : public OutputFlush {
public:
    std::string text;
    void write(const char *data, long size) override { text.append(data, static_cast<size_t>(size)); }
};
}  // namespace

FilterResult run_filter(const std::string &input, const std::string &config) {
    start_clean_run();
    apply_config_text(config);
    std::string path = temp_file(input);
    plat::File file = plat::open_for_reading(path.c_str());
    plat::FileBytes bytes(file, true);
    StringFlush flush;
    int status = filter_inline(R(), bytes, path.c_str(), flush);
    return FilterResult{flush.text, captured_messages, status};
}

FilterResult run_filter_plugin(const std::string &input, const std::string &config, int capacity) {
    start_clean_run();
    apply_config_text(config);
    std::string path = temp_file(input);
    plat::File file = plat::open_for_reading(path.c_str());
    plat::FileBytes bytes(file, true);
    std::string output;
    int size = capacity > 0 ? capacity : DEFAULT_HOST_BUFFER_CAPACITY;
    std::vector<char> buffer(static_cast<size_t>(size));
    int status = 0;
    {
        // Scoped so that the hand-off's teardown, which ends the worker, is over before the
        // messages are copied into the result.
        WorkerHandOff handoff(R());
        for (;;) {
            int n = handoff.read(bytes, buffer.data(), size, path.c_str());
            if (n <= 0) break;
            output.append(buffer.data(), static_cast<size_t>(n));
        }
        // The loop stops alike at the end of the text and on a failure; only read_status tells
        // them apart.
        if (R().read_status == READ_FAILED) status = READ_FAILED;
    }
    return FilterResult{output, captured_messages, status};
}

std::string read_file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives the same result as an empty one.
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
    // With the error code passed in, a failing step ends the walk instead of throwing, and the
    // paths found so far are still used.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".h") paths.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting makes the joined text the same for the same set of
    // headers.
    std::sort(paths.begin(), paths.end());
    std::string text;
    for (const std::string &p : paths) {
        // Checked before each file, so the last one may overshoot: with a limit of 100, files of
        // 60 and 70 bytes give 132 with their added LFs.
        if (text.size() >= limit) break;
        std::string data = read_file_bytes(p);
        if (without_nul && data.find('\0') != std::string::npos) continue;
        text += data;
        text += '\n';
    }
    return text;
}

// vnsift-host: plays the editor. It builds the editor's windows, loads VNSIFT.PPP once,
// and for each file in turn calls VNXPre_open / VNXPre_read until 0 / VNXPre_close as the
// editor does, writes the text it received, and reports the results, the new path, the
// title and, when asked, its own memory after each file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/vnsift_host/host_program.h"

namespace {

constexpr int HOST_PATH_BUFFER = 260;  // the editor's path buffer
constexpr int GUARD_BYTES = 64;        // watched bytes after each buffer the module writes
constexpr char GUARD_BYTE = '\x5A';
constexpr int DEFAULT_BUFFER = 4096;
constexpr size_t OUTPUT_PIECE = 512 * 1024;  // the text received goes out in pieces this large

const char USAGE[] =
    "Usage: vnsift-host [OPTION...] FILE...\n"
    "Loads the filter module once and runs each FILE in turn through its load filter as\n"
    "the editor does: VNXPre_open, VNXPre_read until it returns 0, VNXPre_close.\n"
    "\n"
#if defined(_WIN32)
    "  --module PATH      the module to load (default: VNSIFT.PPP beside this program);\n"
    "                     it reads VNSIFT.cfg from its own directory\n"
#else
    "  --module PATH      the module to load (default: VNSIFT.PPP beside this program,\n"
    "                     or installed, PREFIX/lib/vnsift/VNSIFT.PPP); it reads VNSIFT.cfg\n"
    "                     from its own directory\n"
#endif
    "  --output PATH      write the text received to PATH (default: standard output)\n"
    "  --report PATH      write the report to PATH (default: standard error)\n"
    "  --buffer N         bytes of each read buffer, also passed as its size (default 4096)\n"
    "  --stop-after N     stop reading after N calls that returned text (0: close right\n"
    "                     after the open), then close; applies to the FILEs after it\n"
    "  --stop-after none  read until 0 again, for the FILEs after it (the default)\n"
    "  --runs N           load the FILEs, one after the other, N times (default 1)\n"
    "  --path TEXT        the path handed to VNXPre_open (default: FILE; one FILE only)\n"
    "  --trace            report every VNXPre_read call as \"read: N\", N its result, in\n"
    "                     order; each message box goes right before the line of the call\n"
    "                     it came in (VNXPre_open's \"open\", or a \"read\")\n"
    "  --stream           keep no document: the text received goes out in pieces from\n"
    "                     one buffer used over and over (what the filter's side of a\n"
    "                     load costs, without the memory a held document takes)\n"
    "  --pass-through     receive the file's own bytes instead of calling VNXPre_read: N\n"
    "                     bytes per read as --buffer says, the rest of the load as always\n"
    "                     (what the editor's side of a load costs, without the filter)\n"
    "  --memory           after each file, report this process's memory: resident set\n"
    "                     and its peak in KiB, and the heap in use in bytes (the private\n"
    "                     bytes on Windows)\n"
    "  --windows LAYOUT   editor: a frame window \"VARNO ...\" of class VNFrameClass32,\n"
    "                     a child and a grandchild titled with the document (default);\n"
    "                     flat: one VNFrameClass32 window titled with the document;\n"
    "                     none: no windows\n"
    "  --frame-title TEXT title of the frame window in the editor layout\n"
    "                     (default: \"VARNO - \" and the document title)\n"
    "  --title TEXT       the document title (default: the path, then the tail)\n"
    "  --title-name       the document title starts with the file name, not the path\n"
    "  --title-tail TEXT  text after the name in the document title (default none)\n"
    "  --resources        write the module's description (string 0, code page 932) to the\n"
    "                     output and its version strings to the report, then stop\n"
    "  --help             this text\n"
    "\n"
    "The report has one line per fact: open, path, path-guard, title, (read,) reads, bytes,\n"
    "buffer-guard, close, message (each message box, answered OK), memory, then the save\n"
    "filter's results. With --runs above 1 each run starts with \"run: N\"; with several\n"
    "FILEs each file's lines start with \"file: FILE\".\n"
    "Exit status: 0 when every call behaved, 2 on bad usage or a module that cannot be used.\n";

/// One FILE operand and how far it is read.
struct HostFile {
    std::string path;
    int stop_after;  ///< calls that returned text before the close; -1: until 0
};

struct HostOptions {
    std::vector<HostFile> files;
    std::string module;
    std::string output;
    std::string report;
    std::string path;
    std::string frame_title;
    std::string title;
    std::string title_tail;
    bool has_title = false;
    bool has_frame_title = false;
    bool title_name = false;
    bool resources = false;
    bool memory = false;
    bool trace = false;
    bool pass_through = false;
    bool stream = false;
    WindowLayout layout = WindowLayout::EDITOR;
    int buffer = DEFAULT_BUFFER;
    int runs = 1;
};

[[noreturn]] void usage_error(const std::string &what) {
    std::fprintf(stderr, "vnsift-host: %s\nTry 'vnsift-host --help'.\n", what.c_str());
    std::exit(2);
}

int number_at_least(const char *text, const char *option, long least) {
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (!*text || *end || n < least || n > 1 << 24) usage_error(std::string("bad number for ") + option + ": " + text);
    return static_cast<int>(n);
}

int positive_number(const char *text, const char *option) { return number_at_least(text, option, 1); }

HostOptions parse_arguments(int argc, char **argv) {
    HostOptions o;
    int stop_after = -1;              // for the FILEs that follow
    bool stop_after_pending = false;  // a --stop-after that no FILE has followed yet
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) usage_error("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (arg == "--module") {
            o.module = value();
        } else if (arg == "--output") {
            o.output = value();
        } else if (arg == "--report") {
            o.report = value();
        } else if (arg == "--buffer") {
            o.buffer = positive_number(value(), "--buffer");
        } else if (arg == "--stop-after") {
            const char *n = value();
            stop_after = std::strcmp(n, "none") == 0 ? -1 : number_at_least(n, "--stop-after", 0);
            stop_after_pending = true;
        } else if (arg == "--runs") {
            o.runs = positive_number(value(), "--runs");
        } else if (arg == "--path") {
            o.path = value();
        } else if (arg == "--windows") {
            std::string layout = value();
            if (layout == "editor") o.layout = WindowLayout::EDITOR;
            else if (layout == "flat") o.layout = WindowLayout::FLAT;
            else if (layout == "none") o.layout = WindowLayout::NONE;
            else usage_error("unknown window layout: " + layout);
        } else if (arg == "--frame-title") {
            o.frame_title = value();
            o.has_frame_title = true;
        } else if (arg == "--title") {
            o.title = value();
            o.has_title = true;
        } else if (arg == "--title-name") {
            o.title_name = true;
        } else if (arg == "--title-tail") {
            o.title_tail = value();
        } else if (arg == "--resources") {
            o.resources = true;
        } else if (arg == "--memory") {
            o.memory = true;
        } else if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--pass-through") {
            o.pass_through = true;
        } else if (arg == "--stream") {
            o.stream = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option: " + arg);
        } else {
            o.files.push_back(HostFile{arg, stop_after});
            stop_after_pending = false;
        }
    }
    if (o.files.empty() && !o.resources) usage_error("no FILE given");
    if (stop_after_pending && !o.files.empty()) usage_error("--stop-after applies to the FILEs after it, and none follows");
    if (!o.path.empty() && o.files.size() > 1) usage_error("--path goes with one FILE only");
    if (o.module.empty()) o.module = default_module_path();
    return o;
}

std::string file_name_of(const std::string &path) {
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool guard_intact(const char *guard) {
    for (int i = 0; i < GUARD_BYTES; ++i)
        if (guard[i] != GUARD_BYTE) return false;
    return true;
}

struct Output {
    FILE *stream;
    bool owned;
};

Output open_output(const std::string &path, FILE *fallback) {
    if (path.empty()) return Output{fallback, false};
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) usage_error("cannot write " + path);
    return Output{f, true};
}

void close_output(Output &out) {
    if (out.owned) std::fclose(out.stream);
    else std::fflush(out.stream);
}

void put_line(std::string &report, const char *key, const std::string &value) {
    report += key;
    report += ": ";
    report += value;
    report += '\n';
}

/// The text received for one file, held whole as the editor holds its document. Each read
/// goes straight to the document's end, so every byte is written into it once and the
/// memory is touched once (a read into a buffer of its own, then appended, was 100 MB
/// copied twice for a 100 MB file). What has been received goes to the output as it
/// grows, a piece of at least OUTPUT_PIECE bytes at a time, while it is still in the
/// processor's cache, where a document written at the end of the load would be read back
/// from memory.
///
/// Streamed (--stream), the document holds only the piece not yet written: once a piece
/// is out, the next read goes to the start of the same memory again. A document held
/// whole is fresh memory, which the system clears before the first write into each page:
/// on a 100 MB file that clearing was half of the host's time without the filter, a cost
/// of the editor's memory that is the same with or without it.
class Document {
public:
    Document(FILE *output, bool streaming) : out(output), streamed(streaming) {}
    ~Document() { std::free(bytes); }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    /// Sizes the document for `expected` bytes of text, as an editor sizes it from the
    /// file: the text received is about as long, and growing it in steps would be moving
    /// it over and over. Streamed, a piece and a read are the most it holds.
    void expect(size_t expected, size_t read_size) {
        size_t wanted = expected + read_size;
        if (streamed && wanted > OUTPUT_PIECE + read_size) wanted = OUTPUT_PIECE + read_size;
        make_room(wanted + GUARD_BYTES);
    }

    /// Where the next read of up to `n` bytes goes: the end of the text, with `n` bytes
    /// and GUARD_BYTES watched bytes of room behind it; null when the memory is not to be
    /// had. The watched bytes are set anew, since they hold text received before.
    char *read_room(size_t n) {
        if (!make_room(length + n + GUARD_BYTES)) return nullptr;
        std::memset(bytes + length + n, GUARD_BYTE, GUARD_BYTES);
        return bytes + length;
    }
    /// The read into read_room gave `n` bytes: they are part of the text now.
    void received(size_t n) {
        length += n;
        if (length - written < OUTPUT_PIECE) return;
        flush();
        if (streamed) length = written = 0;
    }
    /// Writes what has not been written yet.
    void flush() {
        if (length > written) std::fwrite(bytes + written, 1, length - written, out);
        written = length;
    }

private:
    /// At least `wanted` bytes of memory. Growing doubles it and lets the allocator move
    /// the pages it has (a large block is remapped, not copied), so a text longer than the
    /// file was costs no fresh copy of what came before.
    bool make_room(size_t wanted) {
        if (wanted <= capacity) return true;
        size_t grown = capacity * 2 > wanted ? capacity * 2 : wanted;
        char *moved = static_cast<char *>(std::realloc(bytes, grown));
        if (!moved) return false;
        bytes = moved;
        // The memory not yet received into is new: large pages where the system has them.
        prepare_document(bytes + length, grown - length);
        capacity = grown;
        return true;
    }

    FILE *out;
    bool streamed;       ///< only the piece not yet written is held
    char *bytes = nullptr;
    size_t capacity = 0;
    size_t length = 0;   ///< bytes of text held
    size_t written = 0;  ///< bytes of them already written
};

/// One load of the file, as the editor does it; appends the text and the report lines.
/// Returns false when a call misbehaved (a buffer written beyond its end).
bool run_once(const HostOptions &o, const HostFile &f, const LoadedModule &m, const EditorWindows &windows,
              Document &document, std::string &report) {
    bool well = true;
    const std::string &given = o.path.empty() ? f.path : o.path;
    std::vector<char> path(HOST_PATH_BUFFER + GUARD_BYTES, GUARD_BYTE);
    size_t n = given.size() < HOST_PATH_BUFFER - 1 ? given.size() : HOST_PATH_BUFFER - 1;
    std::memcpy(path.data(), given.data(), n);
    std::memset(path.data() + n, 0, HOST_PATH_BUFFER - n);

    int opened = m.pre_open(path.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (o.trace) report += recorded_messages();
    put_line(report, "open", std::to_string(opened));
    bool path_well = guard_intact(path.data() + HOST_PATH_BUFFER);
    put_line(report, "path-guard", path_well ? "intact" : "overrun");
    if (!path_well) well = false;
    bool terminated = std::memchr(path.data(), 0, HOST_PATH_BUFFER) != nullptr;
    if (!terminated) well = false;
    put_line(report, "path", terminated ? std::string(path.data()) : "(not terminated)");
    put_line(report, "title", windows.document ? window_title(windows.document) : "(no window)");

    VnxHandle file = open_host_file(f.path);
    if (!file) {
        put_line(report, "error", "cannot open " + f.path);
        // The editor closes a load it could not read, as every other.
        put_line(report, "close", std::to_string(m.pre_close(nullptr)));
        report += recorded_messages();
        return false;
    }
    std::error_code size_ec;
    const auto file_size = std::filesystem::file_size(f.path, size_ec);
    if (!size_ec && file_size < (1ull << 31)) document.expect(static_cast<size_t>(file_size), static_cast<size_t>(o.buffer));
    // Without the filter the file's bytes are read into a buffer of their own and copied
    // on, as the module copies its text: read by the system straight into the document's
    // fresh memory, 100 MB took a third longer (its pages are then first touched inside
    // the system's copy).
    std::vector<char> own_buffer(o.pass_through ? static_cast<size_t>(o.buffer) : 0);
    int reads = 0;
    long bytes = 0;
    bool buffer_well = true;
    while (f.stop_after < 0 || reads < f.stop_after) {
        char *buffer = document.read_room(static_cast<size_t>(o.buffer));
        if (!buffer) {
            put_line(report, "error", "no memory for the document");
            well = false;
            break;
        }
        int got = o.pass_through ? read_host_file(file, own_buffer.data(), o.buffer) : m.pre_read(file, buffer, o.buffer);
        if (o.trace) {
            // A box the module showed came while this call waited: it goes before the call.
            report += recorded_messages();
            put_line(report, "read", std::to_string(got));
        }
        if (!guard_intact(buffer + o.buffer)) buffer_well = false;
        if (got <= 0) break;
        if (got > o.buffer) {
            buffer_well = false;
            got = o.buffer;
        }
        ++reads;
        bytes += got;
        if (o.pass_through) std::memcpy(buffer, own_buffer.data(), static_cast<size_t>(got));
        document.received(static_cast<size_t>(got));
    }
    put_line(report, "reads", std::to_string(reads));
    put_line(report, "bytes", std::to_string(bytes));
    put_line(report, "buffer-guard", buffer_well ? "intact" : "overrun");
    if (!buffer_well) well = false;
    put_line(report, "close", std::to_string(m.pre_close(nullptr)));
    close_host_file(file);
    std::string messages = recorded_messages();
    report += messages;
    return well;
}

}  // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    HostOptions o = parse_arguments(argc, argv);
    LoadedModule m{};
    std::string error;
    if (!load_module(o.module, m, error)) {
        std::fprintf(stderr, "vnsift-host: %s\n", error.c_str());
        return 2;
    }
    Output out = open_output(o.output, stdout);
    Output rep = open_output(o.report, stderr);

    if (o.resources) {
        std::string text, report;
        bool ok = describe_module(m, text, report, error);
        if (!ok) std::fprintf(stderr, "vnsift-host: %s\n", error.c_str());
        std::fwrite(text.data(), 1, text.size(), out.stream);
        std::fwrite(report.data(), 1, report.size(), rep.stream);
        close_output(out);
        close_output(rep);
        unload_module(m);
        return ok ? 0 : 2;
    }

    bool well = true;
    for (int run = 1; run <= o.runs; ++run) {
        if (o.runs > 1) {
            std::string line;
            put_line(line, "run", std::to_string(run));
            std::fwrite(line.data(), 1, line.size(), rep.stream);
        }
        for (const HostFile &f : o.files) {
            const std::string &given = o.path.empty() ? f.path : o.path;
            std::string document_title =
                o.has_title ? o.title : (o.title_name ? file_name_of(given) : given) + o.title_tail;
            std::string frame_title = o.has_frame_title ? o.frame_title : "VARNO - " + document_title;
            // Each load finds the document's own title, as for a freshly opened file.
            EditorWindows windows{};
            if (!create_editor_windows(o.layout, frame_title, document_title, windows, error)) {
                std::fprintf(stderr, "vnsift-host: %s\n", error.c_str());
                return 2;
            }
            Document document(out.stream, o.stream);
            std::string report;
            if (o.files.size() > 1) put_line(report, "file", f.path);
            if (!run_once(o, f, m, windows, document, report)) well = false;
            destroy_editor_windows(windows);
            if (o.memory) put_line(report, "memory", memory_use());
            document.flush();
            std::fwrite(report.data(), 1, report.size(), rep.stream);
        }
    }

    // The save filter does nothing; the editor still calls it when a file is saved.
    std::string report;
    put_line(report, "post-open", std::to_string(m.post_open(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)));
    put_line(report, "post-write", std::to_string(m.post_write(nullptr, nullptr, nullptr)));
    put_line(report, "post-close", std::to_string(m.post_close(nullptr)));
    put_line(report, "post-end", std::to_string(m.post_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)));
    std::fwrite(report.data(), 1, report.size(), rep.stream);

    close_output(out);
    close_output(rep);
    unload_module(m);
    return well ? 0 : 2;
}

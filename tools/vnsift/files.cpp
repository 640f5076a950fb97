// The files of an invocation: standard input spooled, whole files read and copied, line
// counts, and the check of a file's bytes for what makes it no text (see files.h).
#include "tools/vnsift/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/vnsift/native.h"
#include "tools/vnsift/stop_signals.h"
#include "base/byte_search.h"

namespace fs = std::filesystem;

namespace {

/// The pieces in which the tool reads and copies whole files itself.
constexpr size_t COPY_PIECE_SIZE = 65536;

}  // namespace

std::string spool_stdin(TemporaryHold &hold) {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    std::string name;
    FILE *out = create_unique_file(ec ? std::string(".") : dir.string(), "vnsift-stdin-", name);
    if (!out) return "";
    hold.take(name);
    InputFile in;
    in.use_standard_input();
    std::string piece(COPY_PIECE_SIZE, '\0');
    int n;
    bool ok = true;
    while (ok && (n = in.read(piece.data(), static_cast<int>(piece.size()))) > 0)
        ok = std::fwrite(piece.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
    if (n < 0) ok = false;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::remove(name.c_str());
        hold.release();
        return "";
    }
    return name;
}

long count_lines(const std::string &path) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) return -1;
    long lines = 0;
    bool open_line = false;
    char piece[COPY_PIECE_SIZE];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) {
        lines += static_cast<long>(std::count(piece, piece + n, '\n'));
        open_line = piece[n - 1] != '\n';
    }
    std::fclose(in);
    return lines + (open_line ? 1 : 0);
}

bool read_whole_file(const std::string &path, std::string &bytes) {
    bytes.clear();
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char piece[COPY_PIECE_SIZE];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) bytes.append(piece, n);
    bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

bool copy_file_to(const std::string &path, FILE *out) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char piece[COPY_PIECE_SIZE];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0) ok = std::fwrite(piece, 1, n, out) == n;
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    return ok;
}

void TextCheck::look(const char *bytes, long size) {
    if (size <= 0) return;
    for (long i = 0; head_size < 4 && i < size; ++i) head[head_size++] = static_cast<unsigned char>(bytes[i]);
    // The marks: FE FF (UTF-16, big-endian), FF FE (UTF-16, little-endian, unless two NUL
    // bytes follow: UTF-32), 00 00 FE FF (UTF-32, big-endian). A mark is the reason given
    // even where the NUL bytes of UTF-32 come first.
    const unsigned char *h = head;
    const char *mark = nullptr;
    if (head_size >= 2 && h[0] == 0xFE && h[1] == 0xFF) mark = "UTF-16";
    if (head_size >= 2 && h[0] == 0xFF && h[1] == 0xFE)
        mark = head_size >= 4 && h[2] == 0 && h[3] == 0 ? "UTF-32" : "UTF-16";
    if (head_size >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 0xFE && h[3] == 0xFF) mark = "UTF-32";
    if (mark) {
        verdict.kind = NotText::BYTE_ORDER_MARK;
        verdict.encoding = mark;
    } else if (!verdict) {
        const char *nul = find_byte(bytes, bytes + size, 0);
        if (nul) {
            verdict.kind = NotText::NUL_BYTE;
            verdict.offset = seen + (nul - bytes);
        }
    }
    seen += size;
}

bool check_whole_file(const std::string &path, NotText &found) {
    InputFile in;
    if (!in.open(path)) return false;
    TextCheck check;
    char piece[COPY_PIECE_SIZE];
    int n;
    while ((n = in.read(piece, static_cast<int>(sizeof piece))) > 0) {
        check.look(piece, n);
        if (check.found()) break;
    }
    found = check.found();
    return n >= 0 || found;
}

std::string not_text_reason(const NotText &found) {
    if (found.kind == NotText::BYTE_ORDER_MARK)
        return std::string("it starts with a byte-order mark of ") + found.encoding;
    return "it holds a NUL byte (at byte " + std::to_string(found.offset) + ")";
}

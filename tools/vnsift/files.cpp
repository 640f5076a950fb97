// The files of an invocation: the jobs its operands give (trees walked with --recursive),
// temporary files beside their targets, standard input spooled, whole-file copies.
#include "tools/vnsift/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/vnsift/cli.h"
#include "tools/vnsift/native.h"

namespace fs = std::filesystem;

static bool has_extension(const fs::path &p, const std::vector<std::string> &extensions) {
    std::string ext = p.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

bool collect_jobs(const Invocation &inv, std::vector<Job> &jobs, bool &trouble) {
    bool all_ok = true;
    for (const std::string &op : inv.operands) {
        if (op == "-") {
            jobs.push_back(Job{"-", "(standard input)", inv.output_file});
            continue;
        }
        std::error_code ec;
        fs::file_status st = fs::status(op, ec);
        if (ec || !fs::exists(st)) {
            std::fprintf(stderr, "vnsift: %s: Error: cannot open: %s\n", op.c_str(), std::strerror(ENOENT));
            trouble = true;
            all_ok = false;
        } else if (fs::is_directory(st)) {
            if (!inv.recursive) {
                std::fprintf(stderr, "vnsift: %s: Error: is a directory (use --recursive)\n", op.c_str());
                trouble = true;
                all_ok = false;
                continue;
            }
            std::vector<Job> found;
            for (fs::recursive_directory_iterator it(op, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file(ec) || !has_extension(it->path(), inv.extensions)) continue;
                // The walk builds every path from `op`, so the relative path is read off the
                // path itself: resolving it through the file system would cost some readlink
                // calls per file.
                std::string out = inv.mode == OutputMode::OUTPUT_DIR
                                      ? (fs::path(inv.output_dir) / it->path().lexically_relative(op)).string()
                                      : "";
                found.push_back(Job{it->path().string(), it->path().string(), out});
            }
            std::sort(found.begin(), found.end(), [](const Job &a, const Job &b) { return a.input < b.input; });
            jobs.insert(jobs.end(), found.begin(), found.end());
        } else {
            std::string out = inv.mode == OutputMode::OUTPUT_DIR ? (fs::path(inv.output_dir) / fs::path(op).filename()).string()
                              : inv.mode == OutputMode::FILE ? inv.output_file
                                                             : "";
            jobs.push_back(Job{op, op, out});
        }
    }
    return all_ok;
}

/// A temporary file beside `target`, opened for writing; empty name on failure.
std::string make_temp_beside(const std::string &target, FILE **out) {
    fs::path dir = fs::path(target).parent_path();
    std::string name;
    *out = create_unique_file((dir.empty() ? fs::path(".") : dir).string(), ".vnsift-", name);
    // Written in large pieces, like standard output.
    if (*out) std::setvbuf(*out, nullptr, _IONBF, 0);
    return *out ? name : "";
}

/// Spools standard input into a temporary file, so it can be read twice.
std::string spool_stdin() {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    std::string name;
    FILE *out = create_unique_file(ec ? std::string(".") : dir.string(), "vnsift-stdin-", name);
    if (!out) return "";
    char piece[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(piece, 1, sizeof piece, stdin)) > 0) ok = std::fwrite(piece, 1, n, out) == n;
    if (std::ferror(stdin)) ok = false;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::remove(name.c_str());
        return "";
    }
    return name;
}

/// Lines of a file: its line ends, and a last line without one; -1 when it cannot be read.
long count_lines(const std::string &path) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) return -1;
    long lines = 0;
    bool open_line = false;
    char piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) {
        lines += static_cast<long>(std::count(piece, piece + n, '\n'));
        open_line = piece[n - 1] != '\n';
    }
    std::fclose(in);
    return lines + (open_line ? 1 : 0);
}

/// Writes `text` to `path` through a temporary file beside it; false on trouble (reported).
bool write_whole_file(const std::string &path, const std::string &text) {
    FILE *out = nullptr;
    std::string temp = make_temp_beside(path, &out);
    if (temp.empty()) {
        std::fprintf(stderr, "vnsift: %s: Error: cannot write: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0) ok = false;
    if (ok && !replace_file(temp, path)) ok = false;
    if (!ok) {
        std::fprintf(stderr, "vnsift: %s: Error: cannot write: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
    }
    return ok;
}

/// Copies `source` over `target` (its permissions too) through a temporary file beside
/// the target, which then replaces it in one step; false (errno set) on failure.
bool copy_whole_file(const std::string &source, const std::string &target) {
    FILE *in = std::fopen(source.c_str(), "rb");
    if (!in) return false;
    FILE *out = nullptr;
    std::string temp = make_temp_beside(target, &out);
    bool ok = !temp.empty();
    char piece[65536];
    size_t n;
    while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0) ok = std::fwrite(piece, 1, n, out) == n;
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (out) {
        if (ok) copy_permissions(source, out);
        if (std::fclose(out) != 0) ok = false;
        if (ok) ok = replace_file(temp, target);
        if (!ok) {
            int saved = errno;
            std::remove(temp.c_str());
            errno = saved;
        }
    }
    return ok;
}


// Filtering the jobs of one invocation: each file gets a fresh run that starts from the
// same options and load files, its output streams to standard output or to a temporary
// file that replaces the target only when the run ended well. With --symbols the output
// is discarded and the names of the conditions are gathered instead.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/options.h"
#include "host/run.h"
#include "platform/platform.h"
#include "text/text_pass.h"
#include "tools/vnsift/cli.h"
#include "tools/vnsift/native.h"
#include "tools/vnsift/symbols.h"

namespace fs = std::filesystem;

// ---- state of the job being filtered -------------------------------------------------
static const char *current_display = "-";  // how messages name the file being filtered
static FILE *current_out;                  // where its output goes
static FILE *current_compare;              // its input again, read alongside the output
static bool current_differs;               // the output differs from the input so far
static bool current_write_failed;          // writing the output failed
static long current_directives;            // directives the run collected
static long current_output_lines;          // line ends written, and a last line without one
static bool current_output_open_line;      // the output so far ends inside a line
static bool counting_output_lines;         // --stats: the output's lines are counted
static bool listing_symbols;               // --symbols: gather the names of the conditions

/// What --symbols reports of a name: the directives it appears in, what the options say.
struct SymbolUse {
    long directives = 0;
    std::string state;
};
static std::map<std::string, SymbolUse> symbol_uses;

/// Watches every directive the run collects (the text pass's seam), in dropped groups too.
static void watch_directive(const char *text) {
    ++current_directives;
    if (!listing_symbols) return;
    for (const std::string &name : condition_names(text)) {
        SymbolUse &use = symbol_uses[name];
        // The tables hold the configuration here: the file's own #define and #undef
        // lines are not run.
        if (use.directives++ == 0) use.state = name_state(name.c_str());
    }
}

static void print_message(const char *text, const char *caption) {
    std::fprintf(stderr, "vnsift: %s: %s: %s\n", current_display, caption, text);
}

static void flush_output(const char *data, long size) {
    if (size <= 0) return;
    if (counting_output_lines) {
        current_output_lines += static_cast<long>(std::count(data, data + size, '\n'));
        current_output_open_line = data[size - 1] != '\n';
    }
    if (current_out && std::fwrite(data, 1, static_cast<size_t>(size), current_out) != static_cast<size_t>(size))
        current_write_failed = true;
    if (current_compare && !current_differs) {
        char piece[65536];
        long done = 0;
        while (done < size && !current_differs) {
            size_t want = static_cast<size_t>(std::min<long>(size - done, static_cast<long>(sizeof piece)));
            size_t got = std::fread(piece, 1, want, current_compare);
            if (got != want || std::memcmp(piece, data + done, want) != 0) current_differs = true;
            done += static_cast<long>(want);
        }
    }
}

/// Applies the configuration pieces in order, each from a fresh scanner position, the way
/// VNSIFT.cfg is applied: options first, then that piece's load files.
static bool apply_configuration(const Invocation &inv) {
    reset_run();
    message_sink = print_message;
    bool ok = true;
    bool applied = false;
    try {
        for (const ConfigPiece &piece : inv.config) {
            option_index = 1;
            option_char_pos = 1;
            option_arg = nullptr;
            if (piece.is_file) {
                plat::File file = plat::open_for_reading(piece.path.c_str());
                if (!file) {
                    std::fprintf(stderr, "vnsift: %s: cannot read the configuration: %s\n", piece.path.c_str(),
                                 open_failure_text().c_str());
                    ok = false;
                    continue;
                }
                apply_config_file(file);
                plat::close_file(file);
            } else {
                // The scanner writes into its arguments (a -D value's "=" becomes a NUL).
                std::vector<std::string> copies(piece.args);
                std::vector<char *> argv{nullptr};
                for (std::string &c : copies) argv.push_back(c.data());
                argv.push_back(nullptr);
                process_options(static_cast<int>(copies.size() + 1), argv.data());
            }
            applied = true;
        }
        if (!applied) {
            char *none[] = {nullptr};
            process_options(0, none);
        }
    } catch (const FatalError &) {
        return false;
    }
    // Errors and warnings go to standard error in the log's line format (file, line,
    // severity, message, the line and the chain of sources); the log file itself and the
    // renaming belong to the plug-in.
    log_to_file = 1;
    rename_result = 1;
    return ok;
}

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
            std::fprintf(stderr, "vnsift: %s: cannot open: %s\n", op.c_str(), std::strerror(ENOENT));
            trouble = true;
            all_ok = false;
        } else if (fs::is_directory(st)) {
            if (!inv.recursive) {
                std::fprintf(stderr, "vnsift: %s: is a directory (use --recursive)\n", op.c_str());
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
static std::string make_temp_beside(const std::string &target, FILE **out) {
    fs::path dir = fs::path(target).parent_path();
    std::string name;
    *out = create_unique_file((dir.empty() ? fs::path(".") : dir).string(), ".vnsift-", name);
    // Written in large pieces, like standard output.
    if (*out) std::setvbuf(*out, nullptr, _IONBF, 0);
    return *out ? name : "";
}

/// Spools standard input into a temporary file, so it can be read twice.
static std::string spool_stdin() {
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
static long count_lines(const std::string &path) {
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
static bool write_whole_file(const std::string &path, const std::string &text) {
    FILE *out = nullptr;
    std::string temp = make_temp_beside(path, &out);
    if (temp.empty()) {
        std::fprintf(stderr, "vnsift: %s: cannot write: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0) ok = false;
    if (ok && !replace_file(temp, path)) ok = false;
    if (!ok) {
        std::fprintf(stderr, "vnsift: %s: cannot write: %s\n", path.c_str(), std::strerror(errno));
        std::remove(temp.c_str());
    }
    return ok;
}

/// Copies `source` over `target` (its permissions too) through a temporary file beside
/// the target, which then replaces it in one step; false (errno set) on failure.
static bool copy_whole_file(const std::string &source, const std::string &target) {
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

/// Filters one job; false on trouble (already reported).
static bool filter_job(const Invocation &inv, const Job &job) {
    current_display = job.display.c_str();
    current_differs = false;
    current_write_failed = false;
    current_compare = nullptr;
    current_out = nullptr;
    current_directives = 0;
    current_output_lines = 0;
    current_output_open_line = false;
    counting_output_lines = inv.stats;
    bool from_stdin = job.input == "-";
    std::string spooled;
    std::string input_path = job.input;
    if (from_stdin && (inv.changed_status || inv.stats)) {
        spooled = spool_stdin();
        if (spooled.empty()) {
            std::fprintf(stderr, "vnsift: cannot spool standard input\n");
            return false;
        }
        input_path = spooled;
        from_stdin = false;
    }
    plat::File file = from_stdin ? standard_input_file() : plat::open_for_reading(input_path.c_str());
    if (!file) {
        std::fprintf(stderr, "vnsift: %s: cannot open: %s\n", job.display.c_str(), open_failure_text().c_str());
        if (!spooled.empty()) std::remove(spooled.c_str());
        return false;
    }
    if (inv.changed_status) current_compare = std::fopen(input_path.c_str(), "rb");
    long input_lines = inv.stats ? count_lines(input_path) : 0;

    std::string target;  // the file a temporary result replaces
    if (!inv.symbols) {
        if (inv.mode == OutputMode::IN_PLACE && !from_stdin) target = job.input;
        if ((inv.mode == OutputMode::FILE || inv.mode == OutputMode::OUTPUT_DIR) && !job.output.empty()) target = job.output;
    }
    std::string temp;
    if (!target.empty()) {
        std::error_code ec;
        fs::path parent = fs::path(target).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        temp = make_temp_beside(target, &current_out);
        if (temp.empty()) {
            std::fprintf(stderr, "vnsift: %s: cannot write: %s\n", target.c_str(), std::strerror(errno));
            if (!from_stdin) plat::close_file(file);
            if (current_compare) std::fclose(current_compare);
            if (!spooled.empty()) std::remove(spooled.c_str());
            return false;
        }
    } else if (!inv.symbols) {
        current_out = stdout;
    }

    bool configured = apply_configuration(inv);
    message_sink = print_message;
    // Watching starts after the configuration: its load files' directives are not the file's.
    long decided_before = decided_directives;
    listing_symbols = inv.symbols;
    directive_collected_hook = inv.stats || inv.symbols ? watch_directive : nullptr;
    int status = configured ? run_inline(file, job.display.c_str(), flush_output) : READ_FAILED;
    directive_collected_hook = nullptr;
    long resolved = decided_directives - decided_before;
    if (!from_stdin) plat::close_file(file);
    if (current_compare) {
        if (!current_differs && std::fgetc(current_compare) != EOF) current_differs = true;
        std::fclose(current_compare);
        current_compare = nullptr;
    }
    if (!spooled.empty()) std::remove(spooled.c_str());

    bool ok = status == 0;
    if (!configured) std::fprintf(stderr, "vnsift: %s: not filtered: the configuration failed\n", job.display.c_str());
    else if (!ok) std::fprintf(stderr, "vnsift: %s: not filtered: the run ended in a fatal error%s\n", job.display.c_str(),
                               temp.empty() ? "" : "; left as it was");
    if (current_out == stdout) {
        if (std::fflush(stdout) != 0) current_write_failed = true;
    } else if (current_out) {
        if (std::fflush(current_out) != 0) current_write_failed = true;
        if (ok && !current_write_failed) {
            // The result keeps the permissions of the file it replaces; a new file gets
            // those of any new file, not the temporary file's private ones.
            std::error_code exists_ec;
            if (inv.mode == OutputMode::IN_PLACE)
                copy_permissions(job.input, current_out);
            else if (fs::exists(target, exists_ec))
                copy_permissions(target, current_out);
            else
                default_permissions(current_out);
        }
        if (std::fclose(current_out) != 0) current_write_failed = true;
        current_out = nullptr;
        if (ok && !current_write_failed && inv.mode == OutputMode::IN_PLACE && !inv.backup_suffix.empty()) {
            std::string backup = job.input + inv.backup_suffix;
            if (!copy_whole_file(job.input, backup)) {
                std::fprintf(stderr, "vnsift: %s: cannot keep the original: %s\n", backup.c_str(), std::strerror(errno));
                current_write_failed = true;
            }
        }
        if (ok && !current_write_failed && !replace_file(temp, target)) {
            std::fprintf(stderr, "vnsift: %s: cannot write: %s\n", target.c_str(), std::strerror(errno));
            current_write_failed = true;
        }
        if (!ok || current_write_failed) std::remove(temp.c_str());
    }
    if (current_write_failed && ok)
        std::fprintf(stderr, "vnsift: %s: writing the result failed\n", job.display.c_str());
    if (inv.stats && ok) {
        long output_lines = current_output_lines + (current_output_open_line ? 1 : 0);
        std::fprintf(stderr, "vnsift: %s: resolved=%ld kept=%ld lines-removed=%ld\n", job.display.c_str(), resolved,
                     current_directives - resolved, input_lines - output_lines);
    }
    return ok && !current_write_failed;
}

/// The --symbols listing: one line per name, in byte order of the names.
static std::string symbol_listing() {
    std::string text;
    for (const auto &[name, use] : symbol_uses)
        text += name + "\t" + std::to_string(use.directives) + "\t" + use.state + "\n";
    return text;
}

int run_jobs(const Invocation &inv, const std::vector<Job> &jobs, bool trouble) {
    bool any_changed = false;
    // The --stats lines tell the progress themselves.
    bool tty = standard_error_is_terminal() && !inv.quiet && !inv.stats;
    bool progress_shown = false;
    auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!filter_job(inv, jobs[i])) trouble = true;
        if (current_differs) any_changed = true;
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (tty && jobs.size() > 1 && elapsed > 0.5) {
            std::fprintf(stderr, "\rvnsift: %zu/%zu files", i + 1, jobs.size());
            progress_shown = true;
        }
    }
    if (progress_shown) std::fprintf(stderr, "\n");
    reset_run();
    if (inv.symbols) {
        std::string listing = symbol_listing();
        if (inv.mode == OutputMode::FILE) {
            if (!write_whole_file(inv.output_file, listing)) trouble = true;
        } else if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "vnsift: writing the listing failed\n");
            trouble = true;
        }
    }
    if (trouble) return EXIT_TROUBLE;
    if (inv.changed_status && any_changed) return EXIT_CHANGED;
    return EXIT_ALL_WELL;
}

// Filtering the jobs of one invocation: each file gets a fresh run that starts from the
// same options and load files, its output streams to standard output or to a temporary
// file that replaces the target only when the run ended well.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/options.h"
#include "host/run.h"
#include "platform/platform.h"
#include "tools/vnsift/cli.h"

namespace fs = std::filesystem;

// ---- state of the job being filtered -------------------------------------------------
static const char *current_display = "-";  // how messages name the file being filtered
static FILE *current_out;                  // where its output goes
static FILE *current_compare;              // its input again, read alongside the output
static bool current_differs;               // the output differs from the input so far
static bool current_write_failed;          // writing the output failed

static void print_message(const char *text, const char *caption) {
    std::fprintf(stderr, "vnsift: %s: %s: %s\n", current_display, caption, text);
}

static void flush_output(const char *data, long size) {
    if (size <= 0) return;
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
    FatalLanding landing;
    landing.outer = fatal_landing;
    fatal_landing = &landing;
    bool ok = true;
    if (setjmp(landing.where) != 0) {
        fatal_landing = landing.outer;
        return false;
    }
    bool applied = false;
    for (const ConfigPiece &piece : inv.config) {
        option_index = 1;
        option_char_pos = 1;
        option_arg = nullptr;
        if (piece.is_file) {
            plat::File file = plat::open_for_reading(piece.path.c_str());
            if (!file) {
                std::fprintf(stderr, "vnsift: %s: cannot read the configuration: %s\n", piece.path.c_str(),
                             std::strerror(errno));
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
    fatal_landing = landing.outer;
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
                std::string relative = fs::relative(it->path(), op, ec).string();
                std::string out = inv.mode == OutputMode::OUTPUT_DIR ? (fs::path(inv.output_dir) / relative).string() : "";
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
    std::string pattern = (dir.empty() ? fs::path(".") : dir).string() + "/.vnsift-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return "";
    *out = fdopen(fd, "wb");
    if (!*out) {
        close(fd);
        unlink(name.data());
        return "";
    }
    return std::string(name.data());
}

/// Spools standard input into a temporary file, so it can be read twice.
static std::string spool_stdin() {
    char name[] = "/tmp/vnsift-stdin-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return "";
    char piece[65536];
    ssize_t n;
    while ((n = read(0, piece, sizeof piece)) > 0) {
        if (write(fd, piece, static_cast<size_t>(n)) != n) {
            close(fd);
            unlink(name);
            return "";
        }
    }
    close(fd);
    return name;
}

/// Filters one job; false on trouble (already reported).
static bool filter_job(const Invocation &inv, const Job &job) {
    current_display = job.display.c_str();
    current_differs = false;
    current_write_failed = false;
    current_compare = nullptr;
    current_out = nullptr;
    bool from_stdin = job.input == "-";
    std::string spooled;
    std::string input_path = job.input;
    if (from_stdin && inv.changed_status) {
        spooled = spool_stdin();
        if (spooled.empty()) {
            std::fprintf(stderr, "vnsift: cannot spool standard input\n");
            return false;
        }
        input_path = spooled;
        from_stdin = false;
    }
    plat::File file = from_stdin ? plat::file_from_native(0) : plat::open_for_reading(input_path.c_str());
    if (!file) {
        std::fprintf(stderr, "vnsift: %s: cannot open: %s\n", job.display.c_str(), std::strerror(errno));
        return false;
    }
    if (inv.changed_status) current_compare = std::fopen(input_path.c_str(), "rb");

    std::string target;  // the file a temporary result replaces
    if (inv.mode == OutputMode::IN_PLACE && !from_stdin) target = job.input;
    if ((inv.mode == OutputMode::FILE || inv.mode == OutputMode::OUTPUT_DIR) && !job.output.empty()) target = job.output;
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
            return false;
        }
    } else {
        current_out = stdout;
    }

    bool configured = apply_configuration(inv);
    message_sink = print_message;
    int status = configured ? run_inline(file, job.display.c_str(), flush_output) : READ_FAILED;
    if (!from_stdin) plat::close_file(file);
    if (current_compare) {
        if (!current_differs && std::fgetc(current_compare) != EOF) current_differs = true;
        std::fclose(current_compare);
        current_compare = nullptr;
    }
    if (!spooled.empty()) unlink(spooled.c_str());

    bool ok = status == 0;
    if (!configured) std::fprintf(stderr, "vnsift: %s: not filtered: the configuration failed\n", job.display.c_str());
    else if (!ok) std::fprintf(stderr, "vnsift: %s: not filtered: the run ended in a fatal error%s\n", job.display.c_str(),
                               temp.empty() ? "" : "; left as it was");
    if (current_out == stdout) {
        if (std::fflush(stdout) != 0) current_write_failed = true;
    } else if (current_out) {
        if (std::fflush(current_out) != 0) current_write_failed = true;
        if (ok && !current_write_failed && inv.mode == OutputMode::IN_PLACE) {
            struct stat st;
            if (stat(job.input.c_str(), &st) == 0) fchmod(fileno(current_out), st.st_mode & 07777);
        }
        if (std::fclose(current_out) != 0) current_write_failed = true;
        current_out = nullptr;
        if (ok && !current_write_failed && inv.mode == OutputMode::IN_PLACE && !inv.backup_suffix.empty()) {
            std::string backup = job.input + inv.backup_suffix;
            std::error_code ec;
            fs::copy_file(job.input, backup, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                std::fprintf(stderr, "vnsift: %s: cannot keep the original: %s\n", backup.c_str(), ec.message().c_str());
                current_write_failed = true;
            }
        }
        if (ok && !current_write_failed && std::rename(temp.c_str(), target.c_str()) != 0) {
            std::fprintf(stderr, "vnsift: %s: cannot write: %s\n", target.c_str(), std::strerror(errno));
            current_write_failed = true;
        }
        if (!ok || current_write_failed) unlink(temp.c_str());
    }
    if (current_write_failed && ok)
        std::fprintf(stderr, "vnsift: %s: writing the result failed\n", job.display.c_str());
    return ok && !current_write_failed;
}

int run_jobs(const Invocation &inv, const std::vector<Job> &jobs, bool trouble) {
    bool any_changed = false;
    bool tty = isatty(2) && !inv.quiet;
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
    if (trouble) return EXIT_TROUBLE;
    if (inv.changed_status && any_changed) return EXIT_CHANGED;
    return EXIT_ALL_WELL;
}

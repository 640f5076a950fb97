// The editor played by vnsift-host as a child process: a directory of its own holding
// VNSIFT.PPP, its VNSIFT.cfg and the files loaded, one run of the host over a list of
// files with one load of the module, and a watchdog that kills a host that hangs and
// fails the test instead. In the sanitize build the host and the module carry the
// sanitizers, so a leak or a memory error shows as a failed exit and a report on the
// host's standard error, both checked after every run.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char **environ;

namespace lifecycle_test {

/// How long one host run may take before it counts as hung (the test's own CTest limit
/// is longer, so the watchdog speaks first).
constexpr int HOST_WATCHDOG_SECONDS = 120;

const std::string MARK = "\x28\x95\xCF\x8D\x58\x82\xA0\x82\xE8\x29";  // "(変更あり)" in code page 932
const std::string SAVE_FILTER = "post-open: -1\npost-write: -1\npost-close: -2\npost-end: -1\n";

struct HostRun {
    int status;          ///< exit status; -1 when killed by a signal or the watchdog
    bool hung;           ///< the watchdog had to kill it
    std::string output;  ///< the text received
    std::string report;  ///< the report
    std::string errors;  ///< its standard error
};

/// Equal texts, or where they part: long texts are not printed whole.
inline ::testing::AssertionResult same_text(const std::string &got, const std::string &expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "texts of " << got.size() << " and " << expected.size()
                                         << " bytes differ from byte " << at << ": got \"" << got.substr(at, 60)
                                         << "\", expected \"" << expected.substr(at, 60) << "\"";
}

/// A host run that ended by itself, with status 0 and no sanitizer report.
inline ::testing::AssertionResult ended_well(const HostRun &r) {
    if (r.hung) return ::testing::AssertionFailure() << "vnsift-host hung and was killed";
    bool sanitizer = r.errors.find("Sanitizer") != std::string::npos ||
                     r.errors.find("runtime error:") != std::string::npos;
    if (r.status != 0 || sanitizer)
        return ::testing::AssertionFailure() << "vnsift-host exit status " << r.status << ", standard error:\n"
                                             << r.errors;
    return ::testing::AssertionSuccess();
}

/// The report of one file loaded as the editor loads it, from the open to the close.
inline std::string load_report(int open, const std::string &path, const std::string &title, int reads, long bytes,
                               const std::string &messages = "") {
    return "open: " + std::to_string(open) + "\npath-guard: intact\npath: " + path + "\ntitle: " + title +
           "\nreads: " + std::to_string(reads) + "\nbytes: " + std::to_string(bytes) +
           "\nbuffer-guard: intact\nclose: -1\n" + messages;
}

/// `path` with "_proc00" before its extension: the first new name of a result.
inline std::string renamed(const std::string &path) {
    size_t dot = path.rfind('.');
    return path.substr(0, dot) + "_proc00" + path.substr(dot);
}

/// Number of times `what` occurs in `text`.
inline size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class HostLifecycle : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        // No "-" and no "." in the name: it stands in configuration texts and module paths.
        char pattern[] = "/tmp/vnsiftlifeXXXXXX";
        char *made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir = made;
        std::filesystem::copy_file(std::string(VNSIFT_BINARY_DIR) + "/VNSIFT.PPP", dir + "/VNSIFT.PPP");
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir + "/VNSIFT.cfg", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir, ignored);
    }

    /// Writes a file into the directory; returns its full path.
    std::string write_file(const std::string &name, const std::string &content) {
        std::string path = dir + "/" + name;
        write_file_bytes(path, content);
        return path;
    }

    void write_config(const std::string &content) { write_file("VNSIFT.cfg", content); }

    /// Runs `prefix` (a program that runs the host, such as valgrind; may be empty), then
    /// vnsift-host with `arguments`, the module of the directory, and output and report
    /// into the directory; kills it when the watchdog runs out.
    HostRun run_host(const std::vector<std::string> &arguments, const std::vector<std::string> &prefix = {},
                     int watchdog_seconds = HOST_WATCHDOG_SECONDS) {
        std::vector<std::string> words = prefix;
        for (const std::string &w : {std::string(VNSIFT_BINARY_DIR) + "/vnsift-host", std::string("--module"),
                                     dir + "/VNSIFT.PPP", std::string("--output"), dir + "/out.txt",
                                     std::string("--report"), dir + "/report.txt"})
            words.push_back(w);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        std::filesystem::remove(dir + "/out.txt");
        std::filesystem::remove(dir + "/report.txt");
        std::string errors_path = dir + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        HostRun r{-1, false, "", "", ""};
        int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            r.errors = "cannot start " + words[0];
            return r;
        }
        // The watchdog: poll for the child's end; past the limit, kill it (this child only).
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdog_seconds);
        int status = 0;
        for (;;) {
            pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                r.hung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!r.hung && WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.output = read_file_bytes(dir + "/out.txt");
        r.report = read_file_bytes(dir + "/report.txt");
        r.errors = read_file_bytes(errors_path);
        return r;
    }
};

/// A file of `lines` lines of exactly 64 bytes each, LF included: 64 of them fill one
/// 4,096-byte block of the host's file, so each hand-off returns whole blocks.
inline std::string block_lines(int first, int lines) {
    std::string text;
    for (int i = first; i < first + lines; ++i) {
        std::string line = "plain line " + std::to_string(i);
        line.resize(63, ' ');
        text += line + "\n";
    }
    return text;
}

}  // namespace lifecycle_test

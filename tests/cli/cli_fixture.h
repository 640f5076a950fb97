// What the tests of the command-line tool share: running the built vnsift through the
// shell with its standard streams captured (in a directory of the test's choosing, as
// another user), and a scratch tree of files that goes away with the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

/// The built tool.
inline std::string vnsift_path() { return std::string(VNSIFT_BINARY_DIR) + "/vnsift"; }

/// Runs vnsift with `args` (shell words) in the directory `dir` (empty: the test's own),
/// `input` on standard input, started through `runner` (a command that runs it as another
/// user, or empty). A sanitizer's report on standard error (the sanitizer builds
/// instrument vnsift too) fails the test.
inline CliRun vnsift_in(const std::string &dir, const std::string &args, const std::string &input = "",
                        const std::string &runner = "") {
    std::string in = temp_file(input, ".in");
    std::string out = in + ".out";
    std::string err = in + ".err";
    std::string cmd = (dir.empty() ? "" : "cd '" + dir + "' && ") + (runner.empty() ? "" : runner + " ") +
                      vnsift_path() + " " + args + " <" + in + " >" + out + " 2>" + err;
    int raw = std::system(cmd.c_str());
    CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file_bytes(out), read_file_bytes(err)};
    if (r.err.find("Sanitizer") != std::string::npos)
        ADD_FAILURE() << "vnsift " << args << ":\n" << r.err.substr(0, 4000);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

/// Runs vnsift with `args` (shell words), `input` on standard input.
inline CliRun vnsift(const std::string &args, const std::string &input = "") { return vnsift_in("", args, input); }

/// The command that runs a program as the unprivileged user nobody, when the tests run as
/// root; "" when they do not (they are unprivileged already) or when no such command works
/// here: `why` then says so.
inline std::string unprivileged_runner(std::string &why) {
    why.clear();
    if (geteuid() != 0) return "";
    for (const char *runner : {"setpriv --reuid=nobody --regid=nogroup --clear-groups", "runuser -u nobody --"}) {
        std::string probe = std::string(runner) + " " + vnsift_path() + " --version >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return runner;
    }
    why = "running as root, and neither setpriv nor runuser can run vnsift as nobody here";
    return "";
}

/// A directory of its own for the test's files, removed with everything in it. The
/// tests' temporary directory is private to its owner; an open tree lies beside it, where
/// another user may enter it.
struct Tree {
    std::filesystem::path root;
    explicit Tree(bool open = false) {
        if (open) {
            char name[] = "/tmp/vnsift-open-XXXXXX";
            root = mkdtemp(name) ? name : "";
            chmod(root.c_str(), 0755);
            return;
        }
        root = std::filesystem::path(temp_file("", ".d"));
        std::filesystem::remove(root);
        std::filesystem::create_directories(root);
    }
    ~Tree() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    std::string put(const std::string &relative, const std::string &content) {
        std::filesystem::path p = root / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string get(const std::string &relative) const { return read_file_bytes((root / relative).string()); }
    std::string path(const std::string &relative) const { return (root / relative).string(); }
};

/// The files under `dir` that the tool's temporary files would be (".vnsift-..." beside a
/// result), by their paths relative to it.
inline std::vector<std::string> temporary_files_under(const std::filesystem::path &dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(".vnsift-", 0) == 0)
            found.push_back(it->path().lexically_relative(dir).string());
    return found;
}

inline bool has(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

inline long lines_of(const std::string &text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

inline const std::string SECTION = "#ifdef A\na\n#else\nb\n#endif\n";

// What the tests of the command-line tool share: running the built vnsift through the
// shell with its standard streams captured, and a scratch tree of files that goes away
// with the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

/// Runs vnsift with `args` (shell words), `input` on standard input. A sanitizer's report
/// on standard error (the sanitizer builds instrument vnsift too) fails the test.
inline CliRun vnsift(const std::string &args, const std::string &input = "") {
    std::string in = temp_file(input, ".in");
    std::string out = in + ".out";
    std::string err = in + ".err";
    std::string cmd = std::string(VNSIFT_BINARY_DIR) + "/vnsift " + args + " <" + in + " >" + out + " 2>" + err;
    int raw = std::system(cmd.c_str());
    CliRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file_bytes(out), read_file_bytes(err)};
    if (r.err.find("Sanitizer") != std::string::npos)
        ADD_FAILURE() << "vnsift " << args << ":\n" << r.err.substr(0, 4000);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

/// A directory of its own for the test's files, removed with everything in it.
struct Tree {
    std::filesystem::path root;
    Tree() {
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
};

inline const std::string SECTION = "#ifdef A\na\n#else\nb\n#endif\n";

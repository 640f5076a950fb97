// The files of an invocation: temporary files beside their targets, standard input
// spooled so that it can be read twice, line counts and whole-file copies.
#pragma once

#include <cstdio>
#include <string>

/// A temporary file beside `target`, opened for writing; empty name on failure.
std::string make_temp_beside(const std::string &target, FILE **out);
/// Spools standard input into a temporary file, so it can be read twice; "" on failure.
std::string spool_stdin();
/// Lines of a file: its line ends, and a last line without one; -1 when it cannot be read.
long count_lines(const std::string &path);
/// Writes `text` to `path` through a temporary file beside it; false on trouble (reported).
bool write_whole_file(const std::string &path, const std::string &text);
/// Copies `source` over `target` (its permissions too) through a temporary file beside
/// the target, which then replaces it in one step; false (errno set) on failure.
bool copy_whole_file(const std::string &source, const std::string &target);

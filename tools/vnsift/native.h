// The few file and terminal calls of the command-line tool that differ between posix and
// Windows: unique temporary files, replacing a file in one step, permissions, the
// standard streams.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

/// Creates a new file in `dir` whose name starts with `prefix` and opens it for binary
/// writing; `name` receives its path. Null (errno set) when none could be created.
FILE *create_unique_file(const std::string &dir, const char *prefix, std::string &name);
/// Puts `source` in the place of `target` in one step; an existing target is replaced
/// atomically. False (errno set) on failure.
bool replace_file(const std::string &source, const std::string &target);
/// Gives the open file `out` the permission bits of the file at `path` (posix only).
void copy_permissions(const std::string &path, FILE *out);
/// Gives the open file `out` the permission bits of a newly created file: read and write
/// for all, less the process's umask (posix only; a temporary file starts private).
void default_permissions(FILE *out);
/// Standard input as a file the filter reads from (not to be closed).
plat::File standard_input_file();
/// Standard input and output in binary mode: no line end is translated.
void binary_standard_streams();
bool standard_error_is_terminal();
/// Why the last plat::open_for_reading failed, in words.
std::string open_failure_text();

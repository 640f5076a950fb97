// The result's new file name ("_proc" and two digits, the first free number) and the
// editor's document window title marked as changed.
#pragma once

#include "platform/platform.h"

/// The mark "(変更あり)" in code page 932.
extern const char CHANGED_MARK[11];
constexpr int CHANGED_MARK_LENGTH = 10;
/// Longest title read from a window, terminating NUL included.
constexpr int TITLE_READ_LIMIT = 324;
/// Numbers tried for the suffix: "_proc00" to "_proc99".
constexpr int RESULT_NUMBERS = 100;
/// A composed title: the new path, the rest of the old title, the mark and a NUL.
constexpr int COMPOSED_TITLE_SIZE = plat::MAX_PATH_BYTES + TITLE_READ_LIMIT + CHANGED_MARK_LENGTH + 1;

/// 1 for a byte that separates directories in a path: the backslash, and the slash
/// that both platforms accept too.
inline int is_path_separator(char c) { return c == '\\' || c == '/'; }

/// Rewrites `path` (a host buffer of MAX_PATH_BYTES) with the new name; never writes
/// beyond MAX_PATH_BYTES and always leaves it terminated. Returns 1 when the buffer now
/// holds the new name, 0 when that name would not fit and the path was left as it was.
int rename_result_path(char *path);
/// Marks the document window's title; `matched_length` is the part of the old title
/// that matched (the full path, or the file name when by_file_name is set).
void mark_window_title(plat::Window document, const char *new_path, int matched_length,
                       int by_file_name);

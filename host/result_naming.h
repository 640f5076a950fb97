// The result's new file name ("_proc" and two digits, the first free number) and the
// editor's document window title marked as changed.
#pragma once

#include "platform/platform.h"

/// The mark "(変更あり)" in code page 932.
extern const char CHANGED_MARK[11];
constexpr int TITLE_READ_LIMIT = 324;

/// Rewrites `path` (a host buffer of MAX_PATH_BYTES) with the new name; never writes
/// beyond MAX_PATH_BYTES and always leaves it terminated.
void rename_result_path(char *path);
/// Marks the document window's title; `matched_length` is the part of the old title
/// that matched (the full path, or the file name when by_file_name is set).
void mark_window_title(plat::Window document, const char *new_path, int matched_length,
                       int by_file_name);

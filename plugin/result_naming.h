// The result's new file name ("_proc" and two digits, the first free number) and the
// editor's document window title marked as changed.
#pragma once

#include "lex/cp932.h"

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

/// How the bytes of a path make characters. Windows hands the module its paths in the
/// ANSI code page, which for the editor's users is 932: there a lead byte 0x81-0x9F or
/// 0xE0-0xFC and a trail byte 0x40-0x7E or 0x80-0xFC after it are one character, and the
/// trail byte may be 0x5C, the backslash: "C:\表.c" is 43 3A 5C 95 5C 2E 63, one
/// separator only. A POSIX path is no CP932 text (UTF-8 "あ\" is E3 81 82 5C: a CP932
/// walk would pair 82 5C and lose the separator), so there every byte stands alone.
enum class PathBytes { SINGLE, CP932 };

/// The rule of the paths this build's module is given.
#if defined(_WIN32)
constexpr PathBytes HOST_PATH_BYTES = PathBytes::CP932;
#else
constexpr PathBytes HOST_PATH_BYTES = PathBytes::SINGLE;
#endif

/// Bytes of the character that starts at `p` (1 or 2): 2 for a CP932 lead byte followed
/// by a trail byte. A lead byte before the terminating NUL, or before a byte outside the
/// trail range, stands alone, as do the half-width katakana 0xA1-0xDF.
inline int path_character_length(const char *p, PathBytes rule) {
    if (rule != PathBytes::CP932) return 1;
    return cp932_pair_at(p) ? 2 : 1;
}

/// A path's pieces, found by walking it from its start in characters: a separator is a
/// backslash or a slash that is a character of its own, never the second byte of a pair.
struct PathParts {
    int length;     ///< bytes walked
    int name;       ///< where the file name starts: after the last separator, 0 without one
    bool separated; ///< the path has a separator
    int dot;        ///< the last full stop at or after `name`, -1 when there is none
};

/// Walks the first `limit` bytes of `path` at most, stopping at its NUL. No pair is read
/// across `limit`: a lead byte just before it stands alone.
PathParts split_path(const char *path, int limit, PathBytes rule = HOST_PATH_BYTES);

/// Rewrites `path` (a host buffer of MAX_PATH_BYTES) with the new name; never writes
/// beyond MAX_PATH_BYTES and always leaves it terminated. Returns 1 when the buffer now
/// holds the new name, 0 when that name would not fit and the path was left as it was.
int rename_result_path(char *path, PathBytes rule = HOST_PATH_BYTES);
/// Marks the document window's title; `matched_length` is the part of the old title
/// that matched (the full path, or the file name when by_file_name is set).
void mark_window_title(plat::Window document, const char *new_path, int matched_length,
                       int by_file_name, PathBytes rule = HOST_PATH_BYTES);

// The result's new name and the editor's title: the text the editor receives differs from
// the file on disk, so it gets a name of its own ("a.c" becomes "a_proc00.c", the first
// number naming no existing file) and the document window's title is marked as changed.
#include "plugin/result_naming.h"

#include <cstdlib>
#include <cstring>

const char CHANGED_MARK[11] = "\x28\x95\xCF\x8D\x58\x82\xA0\x82\xE8\x29";

namespace {

constexpr const char SUFFIX_WORD[] = "_proc";
constexpr int SUFFIX_WORD_LENGTH = 5;
constexpr int SUFFIX_LENGTH = SUFFIX_WORD_LENGTH + 2;  // "_proc" and two digits
constexpr int EXTENSION_SIZE = 1024;                   // the full stop and what follows

/// Length of `s`, looking at no more than `limit` bytes.
int bounded_length(const char *s, int limit) {
    int n = 0;
    while (n < limit && s[n]) ++n;
    return n;
}

/// Where the numbering of an earlier result starts again: "a_proc07" goes on at 8, and
/// 99 wraps to 0. The two digits are read as strtol reads them, so "_proc-3" reads as
/// a number below 0, which names nothing: it starts at 0 like an unnumbered name.
int start_number(const char *digits) {
    char pair[3] = {digits[0], digits[1], 0};
    long next = std::strtol(pair, nullptr, 10) + 1;
    if (next > RESULT_NUMBERS - 1 || next < 0) next = 0;
    return static_cast<int>(next);
}

/// Appends at most `n` bytes of `s` to `dst` at `*used`, keeping one byte for the NUL.
void append(char *dst, int size, int *used, const char *s, int n) {
    int room = size - 1 - *used;
    if (n > room) n = room;
    if (n <= 0) return;
    std::memcpy(dst + *used, s, static_cast<size_t>(n));
    *used += n;
}

/// 1 when a character starts at `at`, walking from `from` (where one starts). The "_" of
/// an earlier suffix must: in "ダproc07.c" (ダ is 83 5F) the bytes "_proc07" are there,
/// but the name is "ダproc07", which has no suffix and becomes "ダproc07_proc00.c".
int starts_character(const char *path, int from, int at, PathBytes rule) {
    int i = from;
    while (i < at) i += path_character_length(path + i, rule);
    return i == at;
}

}  // namespace

PathParts split_path(const char *path, int limit, PathBytes rule) {
    PathParts parts{0, 0, false, -1};
    int i = 0;
    // Only the first byte of each character is looked at; neither separator nor full
    // stop is ever a lead byte.
    while (i < limit && path[i]) {
        if (path[i] == '\\' || path[i] == '/') {
            parts.name = i + 1;
            parts.separated = true;
            parts.dot = -1;
        } else if (path[i] == '.') {
            parts.dot = i;
        }
        i += i + 1 < limit ? path_character_length(path + i, rule) : 1;
    }
    parts.length = i;
    return parts;
}

int rename_result_path(char *path, PathBytes rule) {
    char result[plat::MAX_PATH_BYTES];
    char extension[EXTENSION_SIZE];
    int length = bounded_length(path, plat::MAX_PATH_BYTES - 1);
    std::memcpy(result, path, static_cast<size_t>(length));
    result[length] = 0;

    // The extension starts at the last full stop after the last directory separator, so
    // the "." of "C:\v1.2\readme" is no extension; a path starting with "." has none.
    // In "C:\ソース\a.表" (ソ 83 5C, 表 95 5C) the extension is ".表": no backslash
    // after the full stop is a separator.
    const PathParts parts = split_path(result, length, rule);
    int stem = length;
    int extension_length = 0;
    if (parts.dot > 0) {
        extension_length = length - parts.dot;
        std::memcpy(extension, result + parts.dot, static_cast<size_t>(extension_length));
        stem = parts.dot;
    }
    extension[extension_length] = 0;

    int start = 0;
    // An earlier suffix lies inside the file name, so "C:\x_proc\1.c" has none.
    if (stem > SUFFIX_LENGTH && stem - SUFFIX_LENGTH >= parts.name &&
        starts_character(result, parts.name, stem - SUFFIX_LENGTH, rule) &&
        std::memcmp(result + stem - SUFFIX_LENGTH, SUFFIX_WORD, SUFFIX_WORD_LENGTH) == 0) {
        start = start_number(result + stem - 2);
        stem -= SUFFIX_LENGTH;
    }
    if (stem + SUFFIX_LENGTH + extension_length > plat::MAX_PATH_BYTES - 1) return 0;

    // Every number is tried once; when all 100 names exist, the last one tried is used.
    int number = start;
    for (int tries = 0; tries < RESULT_NUMBERS; ++tries) {
        char *at = result + stem;
        std::memcpy(at, SUFFIX_WORD, SUFFIX_WORD_LENGTH);
        at[SUFFIX_WORD_LENGTH] = static_cast<char>('0' + number / 10);
        at[SUFFIX_WORD_LENGTH + 1] = static_cast<char>('0' + number % 10);
        std::memcpy(at + SUFFIX_LENGTH, extension, static_cast<size_t>(extension_length) + 1);
        if (!plat::file_exists(result)) break;
        number = (number + 1) % RESULT_NUMBERS;
        if (number == start) break;
    }
    std::memcpy(path, result, std::strlen(result) + 1);
    return 1;
}

void mark_window_title(plat::Window document, const char *new_path, int matched_length,
                       int by_file_name, PathBytes rule) {
    if (!document) return;
    char old_title[TITLE_READ_LIMIT];
    int old_length = plat::get_window_text(document, old_title, TITLE_READ_LIMIT);
    // The tail is what followed the matched name; a title that has since become shorter
    // has none.
    int tail = matched_length >= 0 && matched_length <= old_length ? matched_length : old_length;

    char composed[COMPOSED_TITLE_SIZE];
    int used = 0;
    int path_length = bounded_length(new_path, plat::MAX_PATH_BYTES - 1);
    append(composed, COMPOSED_TITLE_SIZE, &used, new_path, path_length);
    append(composed, COMPOSED_TITLE_SIZE, &used, old_title + tail, old_length - tail);
    append(composed, COMPOSED_TITLE_SIZE, &used, CHANGED_MARK, CHANGED_MARK_LENGTH);
    composed[used] = 0;

    // A title that showed the bare file name goes on showing only the new file name:
    // "表_proc00.c" for "C:\ソース\表_proc00.c", whose last 5C byte is 表's second.
    int shown = by_file_name ? split_path(new_path, path_length, rule).name : 0;
    plat::set_window_text(document, composed + shown);
}

// The files of an invocation: standard input spooled so that it can be read twice, whole
// files read and copied, line counts, and what a file's bytes say about it before it is
// filtered (a NUL byte, a byte-order mark of UTF-16 or UTF-32: no text for the filter).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class TemporaryHold;

/// Spools standard input into a temporary file, so it can be read twice, and holds its name
/// in `hold`; "" on failure.
std::string spool_stdin(TemporaryHold &hold);
/// Lines of a file: its line ends, and a last line without one; -1 when it cannot be read.
long count_lines(const std::string &path);
/// The bytes of a file; false (errno set) when it cannot be read.
bool read_whole_file(const std::string &path, std::string &bytes);
/// Copies the file `path` to `out`; false (errno set) on failure.
bool copy_file_to(const std::string &path, FILE *out);

/// Why a file is no text the filter may read, found in its bytes.
struct NotText {
    enum Kind { NONE, NUL_BYTE, BYTE_ORDER_MARK } kind = NONE;
    long long offset = 0;        ///< where the NUL byte is
    const char *encoding = "";   ///< the encoding whose byte-order mark it starts with
    explicit operator bool() const { return kind != NONE; }
};

/// Looks at the bytes of a file in the order they are read: its first bytes for a
/// byte-order mark of UTF-16 or UTF-32 (FF FE, FE FF, FF FE 00 00, 00 00 FE FF), every
/// byte for a NUL. A filter that took such a file would write a text that is not it.
class TextCheck {
public:
    /// Looks at the next `size` bytes of the file.
    void look(const char *bytes, long size);
    const NotText &found() const { return verdict; }

private:
    NotText verdict;
    long long seen = 0;
    unsigned char head[4] = {};
    int head_size = 0;
};

/// Reads the whole file `path` through a TextCheck; false (errno set) when it cannot be read.
bool check_whole_file(const std::string &path, NotText &found);
/// The reason a message gives: "it holds a NUL byte (at byte 12)" and the like.
std::string not_text_reason(const NotText &found);

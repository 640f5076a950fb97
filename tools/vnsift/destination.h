// Where a result goes when it goes to a file (-o, --output-dir, --in-place, the listing of
// --symbols): a file that is not a regular one (a device such as /dev/null, a FIFO, a
// terminal) is written as it is; otherwise the result is written into a temporary file
// beside the file that the chain of symbolic links ends in, which then replaces that file
// in one step, so that the link stays a link and the file is never seen half written.
#pragma once

#include <cstdio>
#include <string>

#include "tools/vnsift/native.h"
#include "tools/vnsift/stop_signals.h"

class Destination {
public:
    Destination() = default;
    ~Destination() { abandon(); }
    Destination(const Destination &) = delete;
    Destination &operator=(const Destination &) = delete;

    /// Opens the destination `path`, making the missing directories of a new file; false
    /// with `error` set to the reason on failure.
    bool open(const std::string &path, std::string &error);
    /// After an open that failed because a directory of the path could not be made: the
    /// message that names it and says why (the tool's form, with its line end); else empty.
    std::string directory_message;
    /// Where the result is written while the destination is open.
    FILE *stream() const { return out; }
    /// Written as it is (no temporary file, nothing to put in place).
    bool direct() const { return is_direct; }

    /// Puts the result in place: the temporary file takes the permissions, owner and group
    /// of the file it replaces (those of a new file when there was none) and replaces it.
    /// With `backup`, the replaced file is first kept under that name, which must not
    /// exist: then `backup_exists` is set and nothing is replaced. False with `error` set
    /// on failure; the destination is left as it was.
    bool commit(const std::string &backup, std::string &error, bool &backup_exists);
    /// Removes the temporary file; the destination is left as it was.
    void abandon();

private:
    std::string target;     ///< the file the links end in
    std::string temporary;  ///< the temporary file, while it exists
    FILE *out = nullptr;
    bool is_direct = false;
    bool existed = false;   ///< the target existed when the destination was opened
    FileFacts before;       ///< its facts then
    TemporaryHold hold;
};

/// Standard output, when it is a regular file opened without O_APPEND (`vnsift f.c > out`):
/// what a file's result has written to it so far can be taken back, so that the file need
/// not be read twice (once for NUL bytes and byte-order marks, once to filter it) before
/// anything is written. On a terminal, a pipe or an appending file nothing can be taken
/// back, and the whole file is looked at first.
class StdoutRewind {
public:
    /// Notes where the next result begins; false when it could not be taken back.
    bool begin();
    /// Puts standard output back where the result began, for the file's own bytes to be
    /// written there; false on failure.
    bool rewind();
    /// After the file's own bytes: cuts what is left of the result that was taken back.
    bool cut();

private:
    long long start = -1;  ///< the offset where the result began
};

/// Writes `text` to the destination `path`; false on trouble, reported on standard error.
bool write_whole_file(const std::string &path, const std::string &text);

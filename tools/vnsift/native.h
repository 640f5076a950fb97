// The file and terminal calls of the command-line tool that differ between posix and
// Windows: unique temporary files, replacing a file in one step, what a path names and
// who owns it, symbolic links, backups as second names, and the input files (whose reads
// of a pipe end when a stop is asked, see stop_signals.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lex/input.h"

// ---- what a path names ---------------------------------------------------------------

/// The same file has the same identity whatever path leads to it: its device and inode
/// (on Windows the volume and the file index).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
    auto operator<=>(const FileIdentity &) const = default;
};

/// What the tool needs to know of a file, links followed.
struct FileFacts {
    bool regular = false;     ///< a regular file (not a directory, device, FIFO, socket)
    bool directory = false;
    unsigned links = 1;       ///< its names (hard links)
    FileIdentity identity;
    unsigned mode = 0;        ///< permission bits, set-id and sticky bits (posix)
    long long owner = -1;     ///< user and group (posix; -1 when unknown)
    long long group = -1;
    long long size = -1;      ///< bytes of a regular file (-1 when unknown)
};

/// The facts of the file `path` names, links followed; false (errno set) when there is none.
bool facts_of(const std::string &path, FileFacts &facts);
/// True when `path` itself is a symbolic link.
bool is_symbolic_link(const std::string &path);
/// Follows the chain of symbolic links starting at `path` to where it ends, `end`: `path`
/// itself when it is no link, the path a dangling link names (so that writing through the
/// link creates its file). True, with the facts of the file there, when there is one;
/// false when there is none, and with `end` empty (errno set) for a loop of links. A path
/// that is no link costs one look-up.
bool follow_links(const std::string &path, std::string &end, FileFacts &facts);

// ---- files the tool writes -----------------------------------------------------------

/// Creates a new file in `dir` whose name starts with `prefix` and opens it for binary
/// writing; `name` receives its path. Null (errno set) when none could be created.
FILE *create_unique_file(const std::string &dir, const char *prefix, std::string &name);
/// Opens the existing `path`, which is not a regular file (a device, a FIFO, a terminal),
/// for writing as it is. Null (errno set) on failure.
FILE *open_as_it_is(const std::string &path);
/// Puts `source` in the place of `target` in one step; an existing target is replaced
/// atomically. False (errno set) on failure.
bool replace_file(const std::string &source, const std::string &target);
/// Gives the open file `out` the mode, owner and group of `facts` as far as the process
/// may set them; a set-user-id or set-group-id bit only where that owner or group could
/// be kept (posix; nothing on Windows).
void keep_attributes(FILE *out, const FileFacts &facts);
/// Gives the open file `out` the permission bits of a newly created file: read and write
/// for all, less the process's umask (posix only; a temporary file starts private).
void default_permissions(FILE *out);
/// Makes `backup` a second name of the file `original`, so that the original itself, its
/// inode, times and owner, is what is kept; where the file system has no second names, a
/// copy with the same times. Never replaces anything: false with errno EEXIST when
/// `backup` exists, false with errno set on any other failure.
bool keep_original_as(const std::string &original, const std::string &backup);

// ---- files the tool reads ------------------------------------------------------------

/// A file the tool filters: one it opened or standard input. A read of what is not a
/// regular file (a pipe, a FIFO, a terminal) can wait without end; it ends, as a failure,
/// once a stop is asked (posix).
class InputFile final : public ByteSource {
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    /// Opens `path` for reading; false when it cannot be opened (open_failure_text says why).
    bool open(const std::string &path);
    /// Reads standard input (which is not closed).
    void use_standard_input();
    int read(char *dst, int size) override;
    /// Closes the file before its end (a file is replaced only once it is closed).
    void close();
    /// A regular file, whose reads never wait on anyone.
    bool regular() const { return is_regular; }
    /// The size of a regular file when it was opened; -1 when it is not known.
    long long size() const { return known_size; }
    /// A read ended because a stop was asked.
    bool stopped() const { return was_stopped; }

private:
    std::intptr_t native = -1;  ///< the descriptor (posix) or handle (Windows); -1: none
    bool owned = false;
    bool is_regular = false;
    long long known_size = -1;
    bool was_stopped = false;
};

/// Blocks of LARGE_BLOCK bytes and more are taken from the system and given back when
/// freed. The C library would otherwise raise that line to the largest block freed, and
/// keep every later block below it once freed: with -j each thread then holds to the end
/// the room of the largest file it met, and memory grows with the files of a tree.
constexpr size_t LARGE_BLOCK = 256 << 10;
void give_back_large_blocks();
/// Standard input and output in binary mode: no line end is translated.
void binary_standard_streams();
bool standard_error_is_terminal();
/// Where the next byte written to standard output goes, when what is written there can be
/// taken back: standard output is a regular file that is not opened for appending (posix;
/// never on Windows). -1 otherwise. Flushes standard output first.
long long standard_output_offset();
/// Standard output is a regular file that standard error does not write to as well: what
/// goes there may be written by a thread of its own without changing the order of what
/// the user sees (posix; never on Windows).
bool standard_output_apart();
/// Flushes standard output and puts its position at `offset`; false on failure.
bool seek_standard_output(long long offset);
/// Flushes standard output and cuts its file at the current position; false on failure.
bool cut_standard_output();
/// Why the last open failed, in words.
std::string open_failure_text();

// One job of an invocation: a file filtered by a run of its own over the invocation's
// Configuration, its output streamed to standard output or to its destination (see
// destination.h), which it replaces only when the run ended well, or compared with the
// file for --diff and --list-changed. A file that is no text (a NUL byte, a byte-order
// mark of UTF-16 or UTF-32) is not filtered but copied through, and a stop that a signal
// asks abandons the job. Jobs run side by side with -j: each keeps what it has to say in
// its report, which the main thread writes in file order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "api/filter.h"
#include "tools/vnsift/cli.h"

struct Configuration;

/// What a thread keeps from one job to the next, so that a file does not take its large
/// blocks afresh: the run's output buffer, and the bytes of a file read whole.
struct JobScratch {
    InlineOutput output;
    /// The bytes of the file read whole: `size` of them, in room for `room`.
    std::unique_ptr<char[]> input;
    size_t room = 0;
    size_t size = 0;

    /// The room for input kept from one file to the next. A larger file's room is let go
    /// once it is filtered, and after a file of LARGE_OUTPUT bytes or more the output
    /// buffer too, whose pages its output touched: each of 15 threads that had met a
    /// header of 850 KB would otherwise keep room for it to the end, and memory would grow
    /// with the files of a tree. (The output buffer is not let go after every file above
    /// KEPT_ROOM: taking it afresh costs more than its pages.)
    static constexpr size_t KEPT_ROOM = 64 << 10;
    static constexpr size_t LARGE_OUTPUT = 256 << 10;
    /// After a job: lets go of room above KEPT_ROOM.
    void settle() {
        size = 0;
        if (room <= KEPT_ROOM) return;
        if (room > LARGE_OUTPUT) output = InlineOutput();
        input.reset();
        room = 0;
    }
};

/// What a job leaves behind.
struct JobReport {
    bool ok = true;                  ///< read, filtered and written without trouble
    bool differs = false;            ///< the output differs from the input
    long errors = 0;                 ///< errors its run met, shown or not (--strict)
    bool interrupted = false;        ///< a stop was asked: the job was abandoned or not begun
    std::string messages;            ///< its lines for standard error, when kept
    std::string output;              ///< its text for standard output, when kept
    std::vector<std::string> names;  ///< --symbols: the names of each condition, in order
};

/// Filters `job`. `config` is null when the configuration failed. With `keep`, what goes
/// to standard output and standard error is kept in the report instead of written. A
/// thread that filters many files passes the scratch it keeps for them.
JobReport filter_job(const Invocation &inv, const Job &job, const Configuration *config, bool keep,
                     JobScratch *scratch = nullptr);

// One job of an invocation: a file filtered by a run of its own over the invocation's
// Configuration, its output streamed to standard output or to a temporary file that
// replaces the target only when the run ended well. Jobs run side by side with -j: each
// keeps what it has to say in its report, which the main thread writes in file order.
#pragma once

#include <string>
#include <vector>

#include "tools/vnsift/cli.h"

struct Configuration;
class InlineOutput;

/// What a job leaves behind.
struct JobReport {
    bool ok = true;                  ///< read, filtered and written without trouble
    bool differs = false;            ///< the output differs from the input (--changed-status)
    long errors = 0;                 ///< errors its run met, shown or not (--strict)
    std::string messages;            ///< its lines for standard error, when kept
    std::string output;              ///< its text for standard output, when kept
    std::vector<std::string> names;  ///< --symbols: the names of each condition, in order
};

/// Filters `job`. `config` is null when the configuration failed. With `keep`, what goes
/// to standard output and standard error is kept in the report instead of written. A
/// thread that filters many files passes the output buffer it keeps for them.
JobReport filter_job(const Invocation &inv, const Job &job, const Configuration *config, bool keep,
                     InlineOutput *output_buffer = nullptr);

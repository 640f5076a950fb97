// The jobs an invocation's operands give (see operands.cpp), taken up a part at a time.
#pragma once

#include <cstddef>
#include <memory>

#include "tools/vnsift/cli.h"

class JobList;

class OperandFiles {
public:
    explicit OperandFiles(const Invocation &inv);
    ~OperandFiles();
    OperandFiles(const OperandFiles &) = delete;
    OperandFiles &operator=(const OperandFiles &) = delete;

    /// Looks at every operand before any is read: reports each that cannot be used (one
    /// that does not exist, a directory without --recursive) on a line of its own, and
    /// returns false on any: nothing is filtered then.
    bool check(bool &trouble) const;
    /// The next part of the jobs, in order, into `jobs` (which it replaces): a tree of many
    /// files is taken a part at a time, and the files of --output-dir and -o all at once.
    /// What -r cannot read and what it leaves alone is reported as the part is taken up,
    /// and the first sets `trouble`. Returns false when the jobs are refused: each output
    /// path --output-dir cannot give, or more than one input for -o, is reported, and
    /// nothing is filtered then. A part may be empty.
    bool next(JobList &jobs, bool &trouble);
    /// No operand is left to take up.
    bool done() const;

private:
    struct State;
    const Invocation &inv;
    std::unique_ptr<State> state;
    size_t part_files;  ///< the most files of a part
};

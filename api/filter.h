// Filtering one input on the calling thread: a Run reads the input in 64 KiB blocks and
// hands its output to a flush in pieces of about half a megabyte, so that the output is
// written in large pieces. The command-line tool, the library and the tests filter so.
#pragma once

#include <memory>

#include "lex/input.h"

class Run;

constexpr int INLINE_OUTPUT_SIZE = 1048576;  ///< the output buffer of an inline run
/// An inline run hands its text to the flush once this much has gathered (at the next
/// refill of the input block).
constexpr int INLINE_FLUSH_SIZE = INLINE_OUTPUT_SIZE / 2;

/// Receives the output of an inline run, in order.
class OutputFlush {
public:
    virtual ~OutputFlush() = default;
    virtual void write(const char *data, long size) = 0;
    /// Takes the first `size` bytes of the run's output buffer, `buffer` (of
    /// INLINE_OUTPUT_SIZE bytes), as write() takes its data, and gives the buffer the run
    /// goes on writing into: this one once its bytes are taken, unless the flush keeps it
    /// until they are written (on a thread of its own) and gives another of the same size.
    virtual char *hand_over(char *buffer, long size) {
        write(buffer, size);
        return buffer;
    }
};

/// The output buffer of inline runs, kept by a caller that filters many files (a thread of
/// the tool), so that each run does not take a megabyte afresh.
class InlineOutput {
public:
    char *bytes();

private:
    std::unique_ptr<char[]> buffer;
};

/// Filters `input` (named `name` in messages) with `run`, which is fresh and whose hooks
/// the caller has set. Returns 0, or READ_FAILED after a fatal error; as with the editor,
/// what was written since the last hand-off before a fatal error is not flushed. The
/// output is gathered in `reuse` when given, else in a buffer of the call's own.
int filter_inline(Run &run, ByteSource &input, const char *name, OutputFlush &flush, InlineOutput *reuse = nullptr);

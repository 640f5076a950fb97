// A result written to its file on a thread of its own, beside the run that makes it.
// Writing into a file is mostly the kernel's work (the copy into the page cache, the file
// system's reservation of blocks): on a large result it took as long as the filter
// itself, one after the other. One piece is in flight at a time, from memory its owner
// leaves untouched until it is written, so that nothing is copied for it.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/platform.h"

class WritingThread {
public:
    /// Writes to `out`, which stays the caller's and is not touched but by the thread
    /// while a piece is in flight. Nothing starts before the first piece written beside.
    explicit WritingThread(FILE *out) : stream(out) {}
    /// Waits for the piece in flight, and ends the thread.
    ~WritingThread();
    WritingThread(const WritingThread &) = delete;
    WritingThread &operator=(const WritingThread &) = delete;

    /// Writes `size` bytes of `data` after everything before, on the thread: `data` stays
    /// untouched until the next call or finish(). Where the thread cannot start, the
    /// bytes are written at once, here and from then on.
    void write_beside(const char *data, size_t size);
    /// Writes `size` bytes of `data` after everything before, at once: data the caller
    /// does not keep.
    void write(const char *data, size_t size);
    /// Waits until everything is written (the memory of the pieces is the caller's
    /// again). False when a write failed, `error` then the errno of the first that did
    /// (0 when it set none).
    bool finish(int &error);

private:
    static void thread_main(void *self);
    void wait_for_piece();
    void write_now(const char *data, size_t size);

    // The thread reads the piece and the flags after its event, the caller after the
    // other: each event orders what was written before it.
    FILE *const stream;
    plat::Thread thread = nullptr;
    bool alone = false;                ///< the thread could not be started: bytes are written at once
    plat::Event piece_ready = nullptr; ///< a piece waits for the thread (or the thread is to end)
    plat::Event piece_done = nullptr;  ///< the thread has written it
    const char *piece = nullptr;       ///< the piece in flight
    size_t piece_size = 0;
    bool in_flight = false;            ///< a piece was started and not yet waited for
    bool ending = false;               ///< the thread is to end
    bool failed = false;               ///< a write failed...
    int first_error = 0;               ///< ...with this errno
};

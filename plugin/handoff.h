// The worker thread and the hand-off: the text pass runs on a worker that writes filtered
// text straight into the buffer of the editor's current VNXPre_read call, and stops to let
// that call return each time it needs the next 4,096-byte block of the file. The two
// threads take strict turns through two auto-reset events, so nothing here is locked.
#pragma once

#include "lex/input.h"
#include "platform/platform.h"

class Run;

/// Room assumed in the host's buffer when the host does not say how large it is.
constexpr int DEFAULT_HOST_BUFFER_CAPACITY = 65536;

class WorkerHandOff final : public HandOff {
public:
    /// Creates the two events (unnamed, auto-reset, not signalled); `run` filters the file.
    explicit WorkerHandOff(Run &run);
    /// Ends a worker that still waits and closes the events.
    ~WorkerHandOff() override;
    WorkerHandOff(const WorkerHandOff &) = delete;
    WorkerHandOff &operator=(const WorkerHandOff &) = delete;

    /// The body of VNXPre_read: pushes the file and starts the worker on the first call,
    /// then hands over `buffer` and returns the bytes written, 0 when no more will come.
    /// Never writes more than `capacity` bytes into buffer (capacity <= 0: the default);
    /// what a hand-off produced beyond that is returned by the following calls.
    int read(ByteSource &file, char *buffer, int capacity, const char *opened_path);
    /// Ends a worker that still waits for a buffer (the host stopped reading early)
    /// without letting it touch anything, and waits for its thread.
    void end_worker();

    /// The worker's side of a hand-off, before each refill of the input block.
    void before_refill() override;

    plat::Event chunk_done_event = nullptr;   ///< worker to host: output up to here is ready, or the end
    plat::Event next_buffer_event = nullptr;  ///< host to worker: a new buffer is in place

private:
    /// The first read: pushes the file and starts the worker, which signals before it
    /// reads its first block. 0 when the worker cannot run.
    int start_worker(ByteSource &file, const char *opened_path);
    static void worker_thread(void *self);
    /// The worker's last act: the host learns that no more text will come.
    void signal_worker_end();

    Run &run;
    bool first_read = true;        ///< until the first read
    plat::Thread worker = nullptr; ///< the worker thread, once started
    bool worker_ended = false;     ///< the worker has finished (or was never started)
    bool worker_cancel = false;    ///< set by the host to make a waiting worker end at once
};

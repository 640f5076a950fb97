// The hand-off between the editor's VNXPre_read calls and the worker that runs the text
// pass over the editor's file.
#include "plugin/handoff.h"

#include "pass/run.h"

namespace {
/// Thrown inside the worker when the host ends the run while the worker waits: it leaves
/// the pass at once, touching nothing the host may have taken apart.
struct WorkerCancelled {};
}  // namespace

WorkerHandOff::WorkerHandOff(Run &filtering) : run(filtering) {
    chunk_done_event = plat::create_event();
    next_buffer_event = plat::create_event();
}

WorkerHandOff::~WorkerHandOff() {
    end_worker();
    if (chunk_done_event) plat::close_event(chunk_done_event);
    // next_buffer_event is the worker's to close once it has started.
    if (next_buffer_event) plat::close_event(next_buffer_event);
}

void WorkerHandOff::before_refill() {
    plat::set_event(chunk_done_event);
    plat::wait_event(next_buffer_event);
    if (worker_cancel) {
        // The host stopped reading and ends the run: leave without touching sources.
        run.read_status = READ_FAILED;
        throw WorkerCancelled{};
    }
}

void WorkerHandOff::signal_worker_end() {
    // The worker closes its event before the signal: once the host runs again, the worker
    // touches nothing it shares.
    worker_ended = true;
    plat::close_event(next_buffer_event);
    next_buffer_event = nullptr;
    plat::set_event(chunk_done_event);
}

void WorkerHandOff::worker_thread(void *self) {
    WorkerHandOff &h = *static_cast<WorkerHandOff *>(self);
    try {
        h.run.run_text_pass();
    } catch (const FatalError &) {
    } catch (const WorkerCancelled &) {
    } catch (...) {
        // Nothing may end the editor's process: whatever else went wrong ends the run.
        h.run.read_status = READ_FAILED;
    }
    h.signal_worker_end();
}

int WorkerHandOff::start_worker(ByteSource &file, const char *opened_path) {
    if (!chunk_done_event || !next_buffer_event) return 0;
    // Pushing the file is the one allocation of the host's thread here; if it fails, the
    // read reports the end instead of taking the host's thread down.
    try {
        run.source_push_file(&file, opened_path);
    } catch (const FatalError &) {
        return 0;
    }
    run.hand_off = this;
    worker = plat::start_thread(worker_thread, this);
    if (!worker) return 0;
    plat::wait_event(chunk_done_event);
    return 1;
}

int WorkerHandOff::read(ByteSource &file, char *buffer, int capacity, const char *opened_path) {
    if (capacity <= 0) capacity = DEFAULT_HOST_BUFFER_CAPACITY;
    if (first_read) {
        first_read = false;
        if (!start_worker(file, opened_path)) {
            worker_ended = true;
            return 0;
        }
    }
    run.read_status = 0;
    run.out.set_buffer(buffer, capacity);
    if (run.out.spill_length > 0) {
        // Text of an earlier hand-off that did not fit the host's buffer comes first.
        return static_cast<int>(run.out.take_spill(buffer, capacity));
    }
    for (;;) {
        if (worker_ended) return 0;
        if (!plat::set_event(next_buffer_event)) return 0;
        plat::wait_event(chunk_done_event);
        if (run.read_status != 0) {
            run.out.drop_spill();
            return 0;
        }
        if (run.out.cursor != buffer) return static_cast<int>(run.out.cursor - buffer);
    }
}

void WorkerHandOff::end_worker() {
    if (worker && !worker_ended) {
        // The worker waits for a buffer: wake it with the cancel mark, wait for its end.
        worker_cancel = true;
        plat::set_event(next_buffer_event);
        plat::wait_event(chunk_done_event);
    }
    plat::join_thread(worker);
    worker = nullptr;
    worker_cancel = false;
}

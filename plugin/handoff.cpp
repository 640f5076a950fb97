// The hand-off between the editor's VNXPre_read calls and the worker that runs the text
// pass over the editor's file. The worker writes a turn of blocks into the hand-off's
// buffer; the host hands them over a block (or a buffer's worth of one) per read and wakes
// the worker only once it has handed over all of them.
#include "plugin/handoff.h"

#include <cstring>
#include <new>

#include "pass/run.h"

namespace {
/// Thrown inside the worker when the host ends the run while the worker waits: it leaves
/// the pass at once, touching nothing the host may have taken apart.
struct WorkerCancelled {};

/// While the editor's thread waits for a turn of the worker, the two keep to the processor
/// the editor's thread is on: the worker writes the turn's text into that processor's
/// caches and the editor's reads take it from there. Left to run anywhere, the woken
/// thread mostly came up on another processor, and every byte of text crossed between
/// the two (on a file of 100 MB natively 1.56 times the tool's time, kept together 1.36).
/// The threads still take strict turns; the editor's thread has its own processors back
/// as soon as it runs again.
class SharedProcessor {
public:
    explicit SharedProcessor(plat::Thread worker) { plat::share_current_processor(worker, editor_processors); }
    ~SharedProcessor() { plat::restore_processors(editor_processors); }
    SharedProcessor(const SharedProcessor &) = delete;
    SharedProcessor &operator=(const SharedProcessor &) = delete;

private:
    plat::ProcessorSet editor_processors;
};
}  // namespace

ReadAhead::ReadAhead(ByteSource &editor_file) : file(editor_file), bytes(new (std::nothrow) char[FILE_READ_SIZE]) {}

int ReadAhead::read(char *dst, int size) {
    if (next == end) {
        // The end of the file, or a failed read, ends the pass as it would have.
        const int got = file.read(bytes.get(), FILE_READ_SIZE);
        if (got <= 0) return got;
        next = 0;
        end = got;
    }
    const int n = end - next < size ? end - next : size;
    std::memcpy(dst, bytes.get() + next, static_cast<size_t>(n));
    next += n;
    return n;
}

WorkerHandOff::WorkerHandOff(Run &filtering) : run(filtering) {
    turn_done_event = plat::create_event();
    next_turn_event = plat::create_event();
}

WorkerHandOff::~WorkerHandOff() {
    end_worker();
    if (turn_done_event) plat::close_event(turn_done_event);
    // next_turn_event is the worker's to close once it has started.
    if (next_turn_event) plat::close_event(next_turn_event);
}

long WorkerHandOff::turn_mark() const { return (run.out.cursor - run.out.start) + run.out.spill_length; }

long WorkerHandOff::finished_mark() const { return blocks > 0 ? block_end[blocks - 1] : 0; }

void WorkerHandOff::publish_blocks() {
    shown_text = run.out.start;
    shown_text_length = run.out.cursor - run.out.start;
    shown_spill = run.out.spill;
    shown_blocks = blocks;
    next_block = 0;
    next_offset = 0;
}

void WorkerHandOff::begin_turn() {
    blocks_of_turn = turn_blocks(turn);
    // The turn fills no more of the buffer than its blocks' worth: the memory is touched as
    // the turns grow, and a small file touches little of it.
    run.out.limit = run.out.start + static_cast<long>(blocks_of_turn) * INPUT_CHUNK_SIZE;
}

void WorkerHandOff::end_turn() {
    publish_blocks();
    plat::set_event(turn_done_event);
    plat::wait_event(next_turn_event);
    if (worker_cancel) {
        // The host stopped reading and ends the run: leave without touching sources.
        run.read_status = READ_FAILED;
        throw WorkerCancelled{};
    }
    if (blocks_of_turn < TURN_BLOCKS) ++turn;
    begin_turn();
    // The host has handed over every finished block. What the block under way wrote so far
    // (before a message) moves to the front, and the floor of taking back blanks, the end
    // of the last finished block, with it. A turn that ended with text in the spill ended
    // at a refill, so the spill then holds nothing of a block under way.
    OutputSink &out = run.out;
    const long taken = finished_mark();
    blocks = 0;
    if (taken == turn_mark()) {
        out.drop_spill();
        out.cursor = out.trim_floor = out.start;
        return;
    }
    std::memmove(out.start, out.start + taken, static_cast<size_t>((out.cursor - out.start) - taken));
    out.cursor -= taken;
    out.trim_floor = out.start;
}

void WorkerHandOff::finish_block() {
    // A block that wrote nothing is no block for the host: its reads go on to the next.
    const long mark = turn_mark();
    if (mark > finished_mark()) block_end[blocks++] = mark;
}

void WorkerHandOff::before_refill() {
    finish_block();
    OutputSink &out = run.out;
    if (blocks == blocks_of_turn || out.spill_length > 0 || out.limit - out.cursor < INPUT_CHUNK_SIZE) end_turn();
    out.trim_floor = out.cursor;
}

void WorkerHandOff::before_message() {
    // With no finished block left to hand over, the host already waits for this one.
    if (blocks > 0) end_turn();
}

void WorkerHandOff::signal_worker_end() {
    // A pass that ended without a status (none does today) leaves its last text standing;
    // after the end of the input or a fatal error, what the last block wrote is dropped.
    // (A turn never ends its pass full: the refill that fills it hands it over.)
    if (run.read_status == 0) finish_block();
    publish_blocks();
    // The worker closes its event before the signal: once the host runs again, the worker
    // touches nothing it shares.
    worker_ended = true;
    plat::close_event(next_turn_event);
    next_turn_event = nullptr;
    plat::set_event(turn_done_event);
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
    if (!turn_done_event || !next_turn_event) return 0;
    turn_text.reset(new (std::nothrow) char[TURN_TEXT_SIZE]);
    file_ahead.reset(new (std::nothrow) ReadAhead(file));
    if (!turn_text || !file_ahead || !file_ahead->ready()) return 0;
    // Pushing the file is the one allocation of the host's thread here; if it fails, the
    // read reports the end instead of taking the host's thread down.
    try {
        run.source_push_file(file_ahead.get(), opened_path);
    } catch (const FatalError &) {
        return 0;
    }
    run.read_status = 0;
    run.out.set_buffer(turn_text.get(), TURN_TEXT_SIZE);
    begin_turn();
    run.hand_off = this;
    worker = plat::start_thread(worker_thread, this);
    if (!worker) {
        run.hand_off = nullptr;
        return 0;
    }
    const SharedProcessor waiting(worker);
    plat::wait_event(turn_done_event);
    return 1;
}

void WorkerHandOff::copy_turn_text(long offset, long n, char *dst) const {
    if (offset < shown_text_length) {
        const long direct = n < shown_text_length - offset ? n : shown_text_length - offset;
        std::memcpy(dst, shown_text + offset, static_cast<size_t>(direct));
        dst += direct;
        offset += direct;
        n -= direct;
    }
    if (n > 0) std::memcpy(dst, shown_spill + (offset - shown_text_length), static_cast<size_t>(n));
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
    for (;;) {
        if (next_block < shown_blocks) {
            const long end = block_end[next_block];
            const long n = end - next_offset < capacity ? end - next_offset : capacity;
            copy_turn_text(next_offset, n, buffer);
            next_offset += n;
            if (next_offset == end) ++next_block;
            return static_cast<int>(n);
        }
        if (worker_ended) return 0;
        const SharedProcessor waiting(worker);
        if (!plat::set_event(next_turn_event)) return 0;
        plat::wait_event(turn_done_event);
    }
}

void WorkerHandOff::end_worker() {
    if (worker && !worker_ended) {
        // The worker waits for its next turn: wake it with the cancel mark, wait for its end.
        worker_cancel = true;
        plat::set_event(next_turn_event);
        plat::wait_event(turn_done_event);
    }
    plat::join_thread(worker);
    if (worker) {
        // The output no longer points into the turn's buffer, which goes with the hand-off.
        run.out.drop_spill();
        run.out.set_buffer(nullptr, 0);
        run.hand_off = nullptr;
    }
    worker = nullptr;
    worker_cancel = false;
}

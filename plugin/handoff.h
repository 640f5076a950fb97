// The worker thread and the hand-off: the text pass runs on a worker while the editor's
// VNXPre_read calls take its text one 4,096-byte block of the file at a time. The two
// threads take strict turns through two auto-reset events, so nothing here is locked; a
// turn of the worker covers blocks, more from turn to turn up to TURN_BLOCKS, kept in a
// buffer of the hand-off, and each read then hands over what one of them produced, as if
// the worker had stopped at every block.
#pragma once

#include <memory>

#include "lex/input.h"
#include "platform/platform.h"

class Run;

/// Room assumed in the host's buffer when the host does not say how large it is.
constexpr int DEFAULT_HOST_BUFFER_CAPACITY = 65536;
/// Blocks with text in the worker's first turn: the editor's first read waits for no more.
constexpr int FIRST_TURN_BLOCKS = 16;
/// The most blocks with text that one turn of the worker covers. Each turn covers twice
/// the blocks of the one before, up to this, so that a small file is handed over after
/// little work and a large one in few turns: every turn costs both threads a sleep and a
/// wake, after which each finds its caches colder (on a file of 100 MB, turns of 256
/// blocks took the two threads about a seventh more processor time than turns growing to
/// 1,024). The worker is never more than this many such blocks (and one read of the file)
/// ahead of the editor.
constexpr int TURN_BLOCKS = 1024;
/// The buffer that holds a turn's text, of which a turn uses its blocks' worth (4 MiB at
/// most); a turn ends early when the next block might not fit, and what one block writes
/// beyond it waits in the output's spill.
constexpr int TURN_TEXT_SIZE = TURN_BLOCKS * INPUT_CHUNK_SIZE;

/// Blocks with text that turn `turn` (0: the first) covers.
constexpr int turn_blocks(int turn) {
    int blocks = FIRST_TURN_BLOCKS;
    for (int i = 0; i < turn && blocks < TURN_BLOCKS; ++i) blocks *= 2;
    return blocks < TURN_BLOCKS ? blocks : TURN_BLOCKS;
}
/// Blocks with text handed over before turn `turn` starts.
constexpr int turn_start(int turn) {
    int blocks = 0;
    for (int i = 0; i < turn; ++i) blocks += turn_blocks(i);
    return blocks;
}

/// Bytes of one read of the editor's file by the worker.
constexpr int FILE_READ_SIZE = 65536;

/// The editor's file read FILE_READ_SIZE bytes at a time and handed to the pass in the
/// sizes it asks for, its 4,096-byte blocks: of a file on disk the pass gets the same
/// blocks as from reads of 4,096 bytes, with a sixteenth of the calls into the system.
class ReadAhead final : public ByteSource {
public:
    /// Reads `file`, which outlives it; 0 from ready() when its buffer was not to be had.
    explicit ReadAhead(ByteSource &file);
    bool ready() const { return bytes != nullptr; }
    int read(char *dst, int size) override;

private:
    ByteSource &file;
    std::unique_ptr<char[]> bytes;  ///< FILE_READ_SIZE bytes
    int next = 0;                   ///< the first byte not yet handed out
    int end = 0;                    ///< the end of what the last read of the file gave
};

class WorkerHandOff final : public HandOff {
public:
    /// Creates the two events (unnamed, auto-reset, not signalled); `run` filters the file.
    explicit WorkerHandOff(Run &run);
    /// Ends a worker that still waits and closes the events.
    ~WorkerHandOff() override;
    WorkerHandOff(const WorkerHandOff &) = delete;
    WorkerHandOff &operator=(const WorkerHandOff &) = delete;

    /// The body of VNXPre_read: pushes the file and starts the worker on the first call,
    /// then returns the text of the next block that yielded any, 0 when no more will come.
    /// Never writes more than `capacity` bytes into buffer (capacity <= 0: the default);
    /// the rest of that block's text is returned by the following calls.
    int read(ByteSource &file, char *buffer, int capacity, const char *opened_path);
    /// Ends a worker that waits for its next turn (the host stopped reading early) without
    /// letting it touch anything, and waits for its thread.
    void end_worker();

    /// The worker's side, before each refill of the input block: the text since the last
    /// refill is one block's; the turn ends when it holds the blocks it may cover.
    void before_refill() override;
    /// The worker's side, before a message: the blocks finished in this turn go to the
    /// host first, so that the message comes while the host waits for the current block.
    void before_message() override;

    plat::Event turn_done_event = nullptr;  ///< worker to host: blocks are ready, or the worker has ended
    plat::Event next_turn_event = nullptr;  ///< host to worker: every block was taken, go on

private:
    /// The first read: pushes the file, starts the worker and waits for its first turn.
    /// 0 when the worker cannot run.
    int start_worker(ByteSource &file, const char *opened_path);
    static void worker_thread(void *self);
    /// The worker's last act: the host learns that no more text will come.
    void signal_worker_end();
    /// The worker lets the host take the finished blocks and waits until it asks for more;
    /// then the text of the block under way moves to the front of the turn's buffer, and
    /// the next turn may cover more blocks.
    void end_turn();
    /// Sets up the turn numbered `turn`: the blocks it covers, the part of the buffer it fills.
    void begin_turn();
    /// Where the text written since the start of the turn ends (buffer, then spill).
    long turn_mark() const;
    /// Where the text of the blocks finished in this turn ends.
    long finished_mark() const;
    /// Ends the block that the next refill leaves: its text is the host's to take.
    void finish_block();
    /// Makes the finished blocks visible to the host, as the worker leaves its turn.
    void publish_blocks();
    /// Copies `n` bytes of the turn's text from `offset` on into dst.
    void copy_turn_text(long offset, long n, char *dst) const;

    Run &run;
    bool first_read = true;        ///< until the first read
    plat::Thread worker = nullptr; ///< the worker thread, once started
    bool worker_ended = false;     ///< the worker has finished (or was never started)
    bool worker_cancel = false;    ///< set by the host to make a waiting worker end at once

    // The turn's text: written by the worker during its turn, read by the host during its
    // own; the events order every access.
    std::unique_ptr<ReadAhead> file_ahead;  ///< the editor's file, as the worker reads it
    std::unique_ptr<char[]> turn_text;      ///< TURN_TEXT_SIZE bytes, the output's buffer
    long block_end[TURN_BLOCKS] = {};       ///< where each block finished in this turn ends
    int blocks = 0;                         ///< blocks finished in this turn (only those with text)
    int turn = 0;                           ///< turns ended so far, until they are at their largest
    int blocks_of_turn = FIRST_TURN_BLOCKS; ///< the blocks with text this turn may cover

    // What the host sees of the last turn, and how far it has handed it over.
    const char *shown_text = nullptr;   ///< the turn's buffer
    long shown_text_length = 0;         ///< bytes of the turn held there
    const char *shown_spill = nullptr;  ///< the bytes that followed in the spill
    int shown_blocks = 0;               ///< finished blocks the host may hand over
    int next_block = 0;                 ///< the block the next read returns from
    long next_offset = 0;               ///< the first byte of it not yet returned
};

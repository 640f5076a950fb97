// The worker thread and the hand-off: the text pass runs on a worker that writes filtered
// text straight into the buffer of the host's current VNXPre_read call, and stops to let
// that call return each time it needs the next 4,096-byte block of the file. Also the
// output sink through which the text pass writes.
#pragma once

#include "platform/platform.h"

constexpr int READ_FAILED = -1;    ///< read_status after a fatal error
constexpr int READ_END = -100;     ///< read_status once the host's file has been read to its end
constexpr int INPUT_CHUNK_SIZE = 4096;        ///< one read of the host's file
constexpr int INLINE_CHUNK_SIZE = 65536;      ///< one read when the pass runs inline
constexpr int INLINE_OUTPUT_SIZE = 1048576;   ///< the output buffer of an inline run
/// An inline run hands its text to the flush once this much has gathered (at the next
/// refill of input_chunk), so the output is written in large pieces.
constexpr int INLINE_FLUSH_SIZE = INLINE_OUTPUT_SIZE / 2;

extern plat::Event chunk_done_event;   ///< worker to host: output up to here is ready, or the end
extern plat::Event next_buffer_event;  ///< host to worker: a new buffer is in place
extern int read_status;                ///< 0, READ_FAILED or READ_END
extern int first_read;                 ///< 1 until the first VNXPre_read
/// Bytes behind input_chunk: the direct reading puts a NUL right after what was read, as
/// the sentinel its scans stop at, and the wide scans may read up to 16 bytes past that
/// (a pair of bytes at a time, 16 pairs) and ignore what they see there. Nothing else is
/// ever written there.
constexpr int INPUT_CHUNK_SLACK = 32;
/// The last block read (4,096 bytes for the plug-in), and its slack.
extern char input_chunk[INLINE_CHUNK_SIZE + INPUT_CHUNK_SLACK];
extern char *chunk_pos;                ///< next unread byte of input_chunk
extern char *chunk_end;                ///< end of the valid bytes of input_chunk
extern char *out_start;                ///< start of the host's buffer of the current call
extern char *out_cursor;               ///< next byte to write
extern char *out_limit;                ///< end of the host's buffer; bytes beyond wait in the spill

/// Room assumed in the host's buffer when the host does not say how large it is.
constexpr int DEFAULT_HOST_BUFFER_CAPACITY = 65536;

// ---- output sink --------------------------------------------------------------------
int out_put_char(char c);
int out_put_string(const char *s);
/// Copies a line of a text block: stops after a LF followed by NUL, or at the NUL of a
/// NUL-LF end marker (not written). Returns the number of bytes examined.
int out_put_text(const char *s);
int out_unput_char();
/// Writes n bytes (the bulk form of out_put_char).
void out_put_bytes(const char *s, int n);
/// Takes back the blanks and tabs written last, never below what was handed over at the
/// last hand-off: the indentation in front of a dropped directive leaves no trace.
void out_trim_blanks();
/// Bytes written since the current buffer was handed over (host buffer and spill).
long out_written();

// ---- worker side --------------------------------------------------------------------
/// Thread procedure: runs the text pass over the top source, then worker_finish.
void worker_main();
/// Thrown by worker_finish: the pass is over, the worker's procedure is left.
struct WorkerFinished {};
/// Signals the host, closes next_buffer_event and leaves the worker's procedure (throws
/// WorkerFinished); never returns.
[[noreturn]] void worker_finish();
/// Copies file bytes up to and including the next LF into dst (size - 1 bytes of room),
/// refilling input_chunk as needed and handing off to the host before each refill.
int read_input_bytes(char *dst, int size, plat::File file);

struct RunStops;

/// The whole lines at the front of the unread input in which no byte of `stops` occurs
/// (`action` is the same set as a table, the LF not among them) and, with `closing_star`,
/// no "*/": they need nothing but copying. Returns their bytes, from *start, and their
/// count in *lines; 0 when the first line has such a byte or does not end in what was
/// read. The input moves past them.
int take_plain_lines(const unsigned char *action, const RunStops &stops, int closing_star, const char **start,
                     int *lines);

// ---- host side ----------------------------------------------------------------------
/// The body of VNXPre_read: pushes the file and starts the worker on the first call,
/// then hands over `buffer` and returns the bytes written, 0 when no more will come.
/// Never writes more than `capacity` bytes into buffer (capacity <= 0: the default);
/// what a hand-off produced beyond that is returned by the following calls.
int handoff_read(plat::File file, char *buffer, int capacity, const char *opened_path);

/// How the worker side hands text over before each refill of input_chunk. The plug-in
/// uses the two events; the command-line tool runs the pass on its own thread and
/// flushes through a callback instead, with a larger chunk.
using FlushProc = void (*)(const char *data, long size);
/// Runs the text pass over `file` on the calling thread, writing the output through
/// `flush` in pieces (no events, no worker thread). Returns 0, or READ_FAILED after a
/// fatal error. The options and tables are as option processing left them.
int run_inline(plat::File file, const char *name, FlushProc flush);
/// Ends a worker that still waits for a buffer (the host stopped reading early) without
/// letting it touch anything; used by VNXPre_close and by the reset of a run.
void handoff_end_worker();

/// 1 when the calling thread runs the text pass (the worker, or an inline run).
int handoff_on_worker();

/// Creates chunk_done_event, then next_buffer_event (unnamed, auto-reset, not signalled).
void handoff_create_events();
/// Closes chunk_done_event (next_buffer_event is the worker's to close) and, when no
/// worker was ever started, next_buffer_event too.
void handoff_close_events();

/// Brings the hand-off state back to its load-time values (events are not touched).
void reset_handoff();

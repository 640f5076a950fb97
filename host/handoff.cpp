// The hand-off between the host's VNXPre_read calls and the worker that runs the text
// pass, the chunked reading of file sources, and the output sink. The two threads take
// strict turns through two auto-reset events, so nothing here is locked.
#include "host/handoff.h"

#include <cstdlib>
#include <cstring>

#include "host/diagnostics.h"
#include "host/options.h"
#include "host/sources.h"
#include "text/physical_lines.h"
#include "text/run_scan.h"
#include "text/text_pass.h"

// ---- state of the hand-off (load-time values in reset_handoff) ------------------------
plat::Event chunk_done_event;   // worker to host: output up to here is ready, or the end
plat::Event next_buffer_event;  // host to worker: a new buffer is in place
int read_status;                // 0, READ_FAILED or READ_END
int first_read = 1;             // 1 until the first handoff_read
char input_chunk[INLINE_CHUNK_SIZE + INPUT_CHUNK_SLACK];
char *chunk_pos = input_chunk;  // next unread byte of input_chunk
char *chunk_end = input_chunk;  // end of the valid bytes of input_chunk
char *out_start;                // start of the buffer being filled
char *out_cursor;               // next byte to write
char *out_limit;                // end of that buffer; what goes beyond waits in the spill
static char *trim_floor;         // text before it was handed over at the last hand-off: final (null: out_start)

static char *spill;              // bytes written beyond out_limit, for the following calls
static long spill_length;        // bytes waiting in spill
static long spill_capacity;      // allocated size of spill
static int worker_started;       // a worker thread was started for this run
static int worker_ended;         // the worker has finished (or was never started)
static int worker_cancel;        // set by the host to make a waiting worker end at once
static FlushProc inline_flush;   // non-null while the pass runs inline
static char *inline_output;      // the buffer of an inline run
static thread_local int on_worker;           // the calling thread runs the pass

// ---- output sink --------------------------------------------------------------------

/// Appends to the spill: the host's buffer is full, the bytes wait for the next call.
static void spill_bytes(const char *s, long n) {
    if (spill_length + n > spill_capacity) {
        long wanted = spill_capacity ? spill_capacity : 4096;
        while (wanted < spill_length + n) wanted *= 2;
        spill = static_cast<char *>(checked_realloc(spill, static_cast<int>(wanted)));
        spill_capacity = wanted;
    }
    std::memcpy(spill + spill_length, s, static_cast<size_t>(n));
    spill_length += n;
}

int out_put_char(char c) {
    if (out_cursor < out_limit && spill_length == 0)
        *out_cursor++ = c;
    else
        spill_bytes(&c, 1);
    return 1;
}

void out_put_bytes(const char *s, int n) {
    if (n <= 0) return;
    long room = spill_length == 0 ? out_limit - out_cursor : 0;
    long direct = n < room ? n : room;
    if (direct > 0) {
        std::memcpy(out_cursor, s, static_cast<size_t>(direct));
        out_cursor += direct;
    }
    if (direct < n) spill_bytes(s + direct, n - direct);
}

int out_put_string(const char *s) {
    int n = static_cast<int>(std::strlen(s));
    out_put_bytes(s, n);
    return n;
}

int out_put_text(const char *s) {
    if (s[0] == 0) return 0;
    const char *p = s;
    for (;;) {
        // Everything up to the next NUL, and within that up to the first LF, goes out
        // in one piece with the LF.
        size_t to_nul = std::strlen(p);
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', to_nul));
        if (lf) {
            out_put_bytes(p, static_cast<int>(lf + 1 - p));
            p = lf + 1;
            if (*p == 0) return static_cast<int>(p - s);
            continue;
        }
        out_put_bytes(p, static_cast<int>(to_nul));
        p += to_nul;
        // A NUL followed by a LF marks a last line that had no line end in the file.
        if (p[1] == '\n') return static_cast<int>(p + 1 - s);
        out_put_char(0);
        ++p;
    }
}

int out_unput_char() {
    if (spill_length > 0)
        --spill_length;
    else if (out_cursor > out_start)
        --out_cursor;
    return 1;
}

void out_trim_blanks() {
    while (spill_length > 0 && (spill[spill_length - 1] == ' ' || spill[spill_length - 1] == '\t'))
        --spill_length;
    if (spill_length > 0) return;
    // Without a hand-off in this buffer yet (or a buffer set up by hand), its start.
    const char *floor = trim_floor ? trim_floor : out_start;
    while (out_cursor > floor && (out_cursor[-1] == ' ' || out_cursor[-1] == '\t')) --out_cursor;
}

long out_written() { return (out_cursor - out_start) + spill_length; }

// ---- worker side --------------------------------------------------------------------

/// Hands everything an inline run has written to its flush.
static void flush_inline_output() {
    if (out_cursor > out_start) inline_flush(out_start, out_cursor - out_start);
    if (spill_length > 0) inline_flush(spill, spill_length);
    spill_length = 0;
    out_cursor = trim_floor = out_start;
}

/// Hands what was written so far to the host (or to the inline flush) and waits for the
/// next buffer. Happens before every refill of input_chunk, and only for the host's file.
static void hand_off() {
    if (inline_flush) {
        // The text so far is final, as it is once the host has it; it goes to the flush
        // when enough has gathered.
        if (out_cursor - out_start >= INLINE_FLUSH_SIZE || spill_length > 0) flush_inline_output();
        trim_floor = out_cursor;
        return;
    }
    plat::set_event(chunk_done_event);
    plat::wait_event(next_buffer_event);
    if (worker_cancel) {
        // The host stopped reading and ends the run: leave without touching sources.
        read_status = READ_FAILED;
        worker_finish();
    }
}

/// Copies bytes of `src` (`available` of them) to `dst` up to and including the first
/// LF, but no more than `room`; *took_lf tells whether that LF was copied. Lines are
/// short and many, so the copy and the search go together, 16 bytes at a time, never
/// reading or writing beyond either bound.
static int copy_through_lf(char *dst, const char *src, int available, int room, int *took_lf) {
    const int limit = available < room ? available : room;
    int i = 0;
#if defined(VNSIFT_WIDE_SCANS)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= limit; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
        int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, lf));
        if (bits) {
            *took_lf = 1;
            return i + __builtin_ctz(static_cast<unsigned>(bits)) + 1;
        }
    }
#endif
    for (; i < limit; ++i) {
        dst[i] = src[i];
        if (src[i] == '\n') {
            *took_lf = 1;
            return i + 1;
        }
    }
    return limit;
}

#if defined(VNSIFT_WIDE_SCANS)
/// The scan of take_plain_lines with its N stops in registers: where the first stop is
/// (or `end`), with the LFs before it counted and the last of them found.
template <int N>
static const char *scan_plain_lines(const char *p, const char *end, const RunStops &stops, int closing_star,
                                    int *lfs, const char **last_lf) {
    __m128i wanted[N > 0 ? N : 1];
    for (int i = 0; i < N; ++i) wanted[i] = _mm_set1_epi8(static_cast<char>(stops.bytes[i]));
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i star = _mm_set1_epi8('*');
    const __m128i slash = _mm_set1_epi8('/');
    for (; p < end; p += 16) {
        // Bytes past the end of what was read are stale: masked off.
        const long left = end - p;
        const unsigned valid = left >= 16 ? 0xFFFFu : (1u << left) - 1;
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i hit = _mm_setzero_si128();
        for (int i = 0; i < N; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[i]));
        unsigned stop_bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (closing_star) {
            // "*/" stops at its star; a star in the last byte may be the start of one.
            unsigned stars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, star)));
            unsigned slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash)));
            stop_bits |= (stars & (slashes >> 1)) | (stars & 0x8000u);
        }
        stop_bits &= valid;
        unsigned lf_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))) & valid;
        if (stop_bits) lf_bits &= (stop_bits & (0u - stop_bits)) - 1;  // the lines that end before the stop
        if (lf_bits) {
            *lfs += bits_set(lf_bits);
            *last_lf = p + (31 - __builtin_clz(lf_bits));
        }
        if (stop_bits) break;
    }
    return p;
}
#endif

/// The byte-wise form of the scan.
static void scan_plain_lines_bytewise(const char *p, const char *end, const unsigned char *action,
                                      int closing_star, int *lfs, const char **last_lf) {
    // The slack behind the input makes p[1] readable; a stale byte there only stops early.
    for (; p < end && action[static_cast<unsigned char>(*p)] == 0; ++p) {
        if (closing_star && *p == '*' && p[1] == '/') break;
        if (*p == '\n') {
            ++*lfs;
            *last_lf = p;
        }
    }
}

int take_plain_lines(const unsigned char *action, const RunStops &stops, int closing_star, const char **start,
                     int *lines) {
    const char *p = chunk_pos;
    const char *end = chunk_end;
    const char *last_lf = nullptr;
    int lfs = 0;
    // A line that starts with a stop (a directive's '#') needs no scan at all.
    if (p >= end || action[static_cast<unsigned char>(*p)] != 0) return 0;
#if defined(VNSIFT_WIDE_SCANS)
    switch (stops.count) {
    case 1: scan_plain_lines<1>(p, end, stops, closing_star, &lfs, &last_lf); break;
    case 2: scan_plain_lines<2>(p, end, stops, closing_star, &lfs, &last_lf); break;
    case 3: scan_plain_lines<3>(p, end, stops, closing_star, &lfs, &last_lf); break;
    case 4: scan_plain_lines<4>(p, end, stops, closing_star, &lfs, &last_lf); break;
    case 5: scan_plain_lines<5>(p, end, stops, closing_star, &lfs, &last_lf); break;
    case 6: scan_plain_lines<6>(p, end, stops, closing_star, &lfs, &last_lf); break;
    default: scan_plain_lines_bytewise(p, end, action, closing_star, &lfs, &last_lf); break;
    }
#else
    (void)stops;
    scan_plain_lines_bytewise(p, end, action, closing_star, &lfs, &last_lf);
#endif
    if (!last_lf) return 0;
    const int length = static_cast<int>(last_lf + 1 - chunk_pos);
    // A single line of a whole 64 KiB read is too long: the line-wise read reports it.
    if (length > MAX_PHYSICAL_LINE && lfs == 1) return 0;
    *start = chunk_pos;
    *lines = lfs;
    chunk_pos += length;
    return length;
}

int read_input_bytes(char *dst, int size, plat::File file) {
    dst[0] = 0;
    if (size <= 0) return 0;
    int room = size - 1;
    int copied = 0;
    int read_size = inline_flush ? INLINE_CHUNK_SIZE : INPUT_CHUNK_SIZE;
    for (;;) {
        int took_lf = 0;
        int n = copy_through_lf(dst + copied, chunk_pos, static_cast<int>(chunk_end - chunk_pos), room - copied,
                                &took_lf);
        chunk_pos += n;
        copied += n;
        if (took_lf || copied >= room) break;
        if (output_on) hand_off();
        int got = plat::read_file(file, input_chunk, read_size);
        chunk_pos = input_chunk;
        chunk_end = input_chunk + (got > 0 ? got : 0);
        if (got <= 0) break;
    }
    dst[copied] = 0;
    return copied;
}

void worker_main() {
    run_text_pass();
    worker_finish();
}

/// The worker's last act: the host learns that no more text will come. The worker closes
/// its event before the signal: once the host runs again, the worker touches nothing it
/// shares. An inline run has no host waiting.
static void signal_worker_end() {
    if (inline_flush) return;
    worker_ended = 1;
    plat::close_event(next_buffer_event);
    next_buffer_event = nullptr;
    plat::set_event(chunk_done_event);
}

void worker_finish() {
    signal_worker_end();
    throw WorkerFinished{};
}

/// Runs the pass on the calling thread as its worker: it ends with worker_finish, or with
/// a fatal error, after which the host is told as worker_finish would tell it.
static void run_as_worker() {
    try {
        worker_main();
    } catch (const WorkerFinished &) {
    } catch (const FatalError &) {
        signal_worker_end();
    }
}

/// The worker thread's procedure.
static void worker_thread() {
    on_worker = 1;
    run_as_worker();
    on_worker = 0;
}

// ---- host side ----------------------------------------------------------------------

/// The first read: pushes the host's file and starts the worker, which signals before it
/// reads its first block. 0 when the worker cannot run.
static int start_worker(plat::File file, const char *opened_path) {
    if (!chunk_done_event || !next_buffer_event) return 0;
    // Pushing the host's file is the one allocation of the host's thread here; if it
    // fails, the read reports the end instead of taking the host's thread down.
    try {
        source_push_file(file, opened_path);
    } catch (const FatalError &) {
        return 0;
    }
    worker_started = plat::start_thread(worker_thread);
    if (!worker_started) return 0;
    plat::wait_event(chunk_done_event);
    return 1;
}

int handoff_read(plat::File file, char *buffer, int capacity, const char *opened_path) {
    if (capacity <= 0) capacity = DEFAULT_HOST_BUFFER_CAPACITY;
    if (first_read) {
        first_read = 0;
        if (!start_worker(file, opened_path)) {
            worker_ended = 1;
            return 0;
        }
    }
    read_status = 0;
    out_start = out_cursor = trim_floor = buffer;
    out_limit = buffer + capacity;
    if (spill_length > 0) {
        // Text of an earlier hand-off that did not fit the host's buffer comes first.
        long n = spill_length < capacity ? spill_length : capacity;
        std::memcpy(buffer, spill, static_cast<size_t>(n));
        std::memmove(spill, spill + n, static_cast<size_t>(spill_length - n));
        spill_length -= n;
        return static_cast<int>(n);
    }
    for (;;) {
        if (worker_ended) return 0;
        if (!plat::set_event(next_buffer_event)) return 0;
        plat::wait_event(chunk_done_event);
        if (read_status != 0) {
            spill_length = 0;
            return 0;
        }
        if (out_cursor != buffer) return static_cast<int>(out_cursor - buffer);
    }
}

void handoff_end_worker() {
    if (worker_started && !worker_ended) {
        // The worker waits for a buffer: wake it with the cancel mark, wait for its end.
        worker_cancel = 1;
        plat::set_event(next_buffer_event);
        plat::wait_event(chunk_done_event);
    }
    if (worker_started) plat::join_last_thread();
    worker_started = 0;
    worker_cancel = 0;
}

void handoff_create_events() {
    chunk_done_event = plat::create_event();
    next_buffer_event = plat::create_event();
}

void handoff_close_events() {
    if (chunk_done_event) plat::close_event(chunk_done_event);
    chunk_done_event = nullptr;
    if (!worker_started && next_buffer_event) {
        plat::close_event(next_buffer_event);
        next_buffer_event = nullptr;
    }
}

int run_inline(plat::File file, const char *name, FlushProc flush) {
    if (!inline_output) inline_output = static_cast<char *>(std::malloc(INLINE_OUTPUT_SIZE));
    if (!inline_output) return READ_FAILED;
    inline_flush = flush;
    read_status = 0;
    out_start = out_cursor = trim_floor = inline_output;
    out_limit = inline_output + INLINE_OUTPUT_SIZE;
    int outer_on_worker = on_worker;
    on_worker = 1;
    try {
        source_push_file(file, name);
        run_as_worker();
    } catch (const FatalError &) {
    }
    on_worker = outer_on_worker;
    // What the last pieces left is handed over now; after a fatal error, as with the
    // host, what was written since the last hand-off is not.
    if (read_status != READ_FAILED) flush_inline_output();
    inline_flush = nullptr;
    spill_length = 0;
    // A fatal error may have left macro texts above the file: take them all off.
    while (source_top) source_pop();
    return read_status == READ_FAILED ? READ_FAILED : 0;
}

int handoff_on_worker() { return on_worker; }

void reset_handoff() {
    handoff_end_worker();
    if (next_buffer_event) plat::close_event(next_buffer_event);
    if (chunk_done_event) plat::close_event(chunk_done_event);
    chunk_done_event = next_buffer_event = nullptr;
    read_status = 0;
    first_read = 1;
    chunk_pos = chunk_end = input_chunk;
    out_start = out_cursor = out_limit = trim_floor = nullptr;
    std::free(spill);
    spill = nullptr;
    spill_length = spill_capacity = 0;
    worker_ended = 0;
    inline_flush = nullptr;
}

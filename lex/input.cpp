// The run's input block: bytes of the current file source are read into it a block at a
// time and taken from it a physical line at a time, or, where nothing but copying
// happens, whole lines in one piece. The edited file is cut where it stops being text
// the filter can read (a NUL byte, a UTF-16 or UTF-32 byte-order mark), and its rest is
// copied unchanged after the pass.
#include <cstring>

#include "lex/lex_run.h"
#include "lex/comments.h"
#include "base/run_scan.h"
#include "base/messages.h"
#include "base/byte_search.h"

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
        if (closing_star && comment_closes_at(p)) break;
        if (*p == '\n') {
            ++*lfs;
            *last_lf = p;
        }
    }
}

int LexRun::take_plain_lines(const unsigned char *action, const RunStops &stops, int closing_star, const char **start,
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

int LexRun::read_input_bytes(char *dst, int size, ByteSource *file) {
    dst[0] = 0;
    if (size <= 0) return 0;
    int room = size - 1;
    int copied = 0;
    for (;;) {
        int took_lf = 0;
        int n = copy_through_lf(dst + copied, chunk_pos, static_cast<int>(chunk_end - chunk_pos), room - copied,
                                &took_lf);
        chunk_pos += n;
        copied += n;
        if (took_lf || copied >= room) break;
        if (output_on && hand_off) hand_off->before_refill();
        int got = file && input_cut == InputCut::NONE ? file->read(input_chunk, read_size) : 0;
        if (got > 0 && output_on) got = keep_before_cut(file, got);
        chunk_pos = input_chunk;
        chunk_end = input_chunk + (got > 0 ? got : 0);
        std::memset(chunk_end, 0, INPUT_CHUNK_SLACK);
        ++chunk_fills;
        if (got <= 0) break;
    }
    dst[copied] = 0;
    return copied;
}


namespace {

/// The byte-order marks of UTF-16 (FF FE, FE FF) and UTF-32 (FF FE 00 00 begins as
/// UTF-16's does; 00 00 FE FF). UTF-8's mark (EF BB BF) is none of them: the filter reads
/// a UTF-8 text with it as any other.
struct ByteOrderMark {
    unsigned char bytes[4];
    int length;
};
constexpr ByteOrderMark BYTE_ORDER_MARKS[] = {
    {{0xFF, 0xFE, 0, 0}, 2},
    {{0xFE, 0xFF, 0, 0}, 2},
    {{0x00, 0x00, 0xFE, 0xFF}, 4},
};

/// 1 when `bytes` (n of them) begin with a mark, -1 when they are too few to tell and
/// may still begin one, 0 otherwise.
int byte_order_mark(const char *bytes, int n) {
    int may_begin = 0;
    for (const ByteOrderMark &mark : BYTE_ORDER_MARKS) {
        const int compared = n < mark.length ? n : mark.length;
        if (std::memcmp(bytes, mark.bytes, static_cast<size_t>(compared)) != 0) continue;
        if (compared == mark.length) return 1;
        may_begin = 1;
    }
    return may_begin ? -1 : 0;
}

}  // namespace

int LexRun::keep_before_cut(ByteSource *file, int got) {
    int cut = got;
    InputCut kind = InputCut::NONE;
    if (stream_start) {
        stream_start = 0;
        // A pipe may give fewer bytes than a mark has: read on until the start tells.
        while (got < read_size && byte_order_mark(input_chunk, got) < 0) {
            int more = file->read(input_chunk + got, read_size - got);
            if (more <= 0) break;
            got += more;
        }
        if (byte_order_mark(input_chunk, got) > 0) {
            cut = 0;
            kind = InputCut::BYTE_ORDER_MARK;
        }
    }
    if (kind == InputCut::NONE) {
        const char *nul = find_byte(input_chunk, input_chunk + got, 0);
        if (!nul) return got;
        cut = static_cast<int>(nul - input_chunk);
        kind = InputCut::NUL_BYTE;
    }
    input_cut = kind;
    cut_file = file;
    // The line being read when the block ran out is the one after current_line; the
    // block's line ends before the cut come on top.
    long line = current_line + 1;
    for (int i = 0; i < cut; ++i) line += input_chunk[i] == '\n';
    cut_line = line;
    cut_tail.assign(input_chunk + cut, static_cast<size_t>(got - cut));
    return cut;
}

void LexRun::copy_unfiltered_rest() {
    if (input_cut == InputCut::NONE || !cut_file) return;
    current_line = cut_line;
    diag_error(input_cut == InputCut::BYTE_ORDER_MARK ? MSG_BYTE_ORDER_MARK : MSG_NUL_BYTE, nullptr, 0, nullptr);
    out.put_bytes(cut_tail.data(), static_cast<int>(cut_tail.size()));
    std::string().swap(cut_tail);
    // Read on as the pass does, handing the text over before each refill: the last
    // hand-off, before the read that finds the end, takes everything.
    for (;;) {
        if (hand_off) hand_off->before_refill();
        int got = cut_file->read(input_chunk, read_size);
        if (got <= 0) break;
        out.put_bytes(input_chunk, got);
    }
    chunk_pos = chunk_end = input_chunk;
    std::memset(input_chunk, 0, INPUT_CHUNK_SLACK);
    cut_file = nullptr;
    read_status = READ_END;
}

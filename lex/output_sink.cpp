// The output sink: the buffer in hand, then the spill.
#include "lex/output_sink.h"

#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/byte_search.h"

OutputSink::~OutputSink() { std::free(spill); }

void OutputSink::set_buffer(char *buffer, long capacity) {
    start = cursor = trim_floor = buffer;
    limit = buffer + capacity;
}

void OutputSink::spill_bytes(const char *s, long n) {
    if (spill_length + n > spill_capacity) {
        long wanted = spill_capacity ? spill_capacity : 4096;
        while (wanted < spill_length + n) wanted *= 2;
        spill = static_cast<char *>(reallocate_or_throw(spill, static_cast<int>(wanted)));
        spill_capacity = wanted;
    }
    std::memcpy(spill + spill_length, s, static_cast<size_t>(n));
    spill_length += n;
}

void OutputSink::remember(const char *s, long n) {
    if (n >= TAIL_BYTES) {
        for (int i = 0; i < TAIL_BYTES; ++i) tail[i] = static_cast<unsigned char>(s[n - TAIL_BYTES + i]);
        return;
    }
    for (long i = 0; i < n; ++i) {
        for (int k = 0; k + 1 < TAIL_BYTES; ++k) tail[k] = tail[k + 1];
        tail[TAIL_BYTES - 1] = static_cast<unsigned char>(s[i]);
    }
}

// What was taken back was the newest `taken` bytes; the older ones remembered move up, and
// the places they leave are filled from the spill and the buffer where those still hold
// them (bytes handed over before the buffer's start are no longer at hand: -1).
void OutputSink::recall_tail(long taken) {
    if (taken <= 0) return;
    for (int i = TAIL_BYTES - 1; i >= 0; --i) tail[i] = i - taken >= 0 ? tail[i - taken] : -1;
    long have = spill_length + (cursor - start);
    for (int i = TAIL_BYTES - 1, back = 0; i >= 0; --i, ++back) {
        if (tail[i] != -1 || back >= have) continue;
        tail[i] = static_cast<unsigned char>(back < spill_length ? spill[spill_length - 1 - back]
                                                                 : cursor[-1 - (back - spill_length)]);
    }
}

int OutputSink::put_char(char c) {
    remember(&c, 1);
    if (cursor < limit && spill_length == 0)
        *cursor++ = c;
    else
        spill_bytes(&c, 1);
    return 1;
}

void OutputSink::put_bytes(const char *s, int n) {
    if (n <= 0) return;
    remember(s, n);
    long room = spill_length == 0 ? limit - cursor : 0;
    long direct = n < room ? n : room;
    if (direct > 0) {
        std::memcpy(cursor, s, static_cast<size_t>(direct));
        cursor += direct;
    }
    if (direct < n) spill_bytes(s + direct, n - direct);
}

int OutputSink::put_string(const char *s) {
    int n = static_cast<int>(std::strlen(s));
    put_bytes(s, n);
    return n;
}

int OutputSink::put_text(const char *s) {
    if (s[0] == 0) return 0;
    const char *p = s;
    for (;;) {
        // Everything up to the next NUL, and within that up to the first LF, goes out
        // in one piece with the LF.
        size_t to_nul = std::strlen(p);
        const char *lf = find_byte(p, p + to_nul, '\n');
        if (lf) {
            put_bytes(p, static_cast<int>(lf + 1 - p));
            p = lf + 1;
            if (*p == 0) return static_cast<int>(p - s);
            continue;
        }
        put_bytes(p, static_cast<int>(to_nul));
        p += to_nul;
        // A NUL followed by a LF marks a last line that had no line end in the file.
        if (p[1] == '\n') return static_cast<int>(p + 1 - s);
        put_char(0);
        ++p;
    }
}

int OutputSink::unput_char() {
    // Never below what was handed over: the buffer may hold earlier blocks' text.
    const long before = written();
    if (spill_length > 0)
        --spill_length;
    else if (cursor > (trim_floor ? trim_floor : start))
        --cursor;
    recall_tail(before - written());
    return 1;
}

void OutputSink::trim_blanks() {
    // Mostly what was written ends a line (the directive stood at a line start): nothing
    // to take back.
    const char *floor = trim_floor ? trim_floor : start;
    const char last = spill_length > 0 ? spill[spill_length - 1] : cursor > floor ? cursor[-1] : '\n';
    if (last != ' ' && last != '\t') return;
    const long before = written();
    while (spill_length > 0 && (spill[spill_length - 1] == ' ' || spill[spill_length - 1] == '\t'))
        --spill_length;
    if (spill_length == 0) {
        // Without a hand-off in this buffer yet (or a buffer set up by hand), its start.
        while (cursor > floor && (cursor[-1] == ' ' || cursor[-1] == '\t')) --cursor;
    }
    recall_tail(before - written());
}

long OutputSink::written() const { return (cursor - start) + spill_length; }

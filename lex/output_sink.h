// Where a run writes its text: the buffer in hand (the plug-in hand-off's buffer of a
// worker's turn, or an inline run's own) and, once that is full, a spill that is handed
// over after it. Blanks before a dropped directive can be taken back, but never text
// handed over already.
#pragma once

class OutputSink {
public:
    OutputSink() = default;
    ~OutputSink();
    OutputSink(const OutputSink &) = delete;
    OutputSink &operator=(const OutputSink &) = delete;

    /// Writes into [buffer, buffer + capacity) from its start; what was handed over before
    /// is final (the trim floor is the buffer's start).
    void set_buffer(char *buffer, long capacity);

    int put_char(char c);
    int put_string(const char *s);
    /// Copies a line of a text block: stops after a LF followed by NUL, or at the NUL of a
    /// NUL-LF end marker (not written). Returns the number of bytes examined.
    int put_text(const char *s);
    int unput_char();
    /// Writes n bytes (the bulk form of put_char).
    void put_bytes(const char *s, int n);
    /// Takes back the blanks and tabs written last, never below what was handed over at the
    /// last hand-off: the indentation in front of a dropped directive leaves no trace.
    void trim_blanks();
    /// Bytes written since the current buffer was handed over (buffer and spill).
    long written() const;
    /// The byte written `back` bytes before the last one (0: the last), also when it has
    /// been handed over; -1 when none is known (taken back beyond what is remembered).
    /// Before anything is written the text starts as after a line end. A removed
    /// comment's left neighbour (-C) is judged by it.
    int last_byte(int back = 0) const { return back >= 0 && back < TAIL_BYTES ? tail[TAIL_BYTES - 1 - back] : -1; }

    void drop_spill() { spill_length = 0; }

    char *start = nullptr;       ///< start of the buffer being filled
    char *cursor = nullptr;      ///< next byte to write
    char *limit = nullptr;       ///< end of that buffer; what goes beyond waits in the spill
    char *trim_floor = nullptr;  ///< text before it was handed over at the last hand-off (null: start)
    char *spill = nullptr;       ///< bytes written beyond limit, handed over after the buffer
    long spill_length = 0;       ///< bytes waiting in spill
    long spill_capacity = 0;     ///< allocated size of spill

private:
    /// The newest bytes remembered: enough to see that the line end before the last byte
    /// was a splice (`\` CR LF).
    static constexpr int TAIL_BYTES = 4;
    int tail[TAIL_BYTES] = {'\n', '\n', '\n', '\n'};  ///< newest last
    void remember(const char *s, long n);
    /// After bytes were taken back: the tail again, from what is still at hand.
    void recall_tail(long taken);

    /// Appends to the spill: the buffer is full, the bytes wait for the next call.
    void spill_bytes(const char *s, long n);
};

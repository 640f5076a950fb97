// The inline run: the pass over one input on the calling thread, its output flushed in
// large pieces at the refills of the input block.
#include "api/filter.h"

#include <memory>

#include "pass/run.h"

namespace {

/// The hand-off of an inline run: the text so far is final, as it is once the editor has
/// it; it goes to the flush when enough has gathered.
class InlineHandOff final : public HandOff {
public:
    InlineHandOff(OutputSink &sink, OutputFlush &destination) : out(sink), flush(destination) {}

    void before_refill() override {
        if (out.cursor - out.start >= INLINE_FLUSH_SIZE || out.spill_length > 0) flush_all();
        out.trim_floor = out.cursor;
    }

    /// Hands everything written so far to the flush.
    void flush_all() {
        char *next = out.start;
        if (out.cursor > out.start) next = flush.hand_over(out.start, out.cursor - out.start);
        if (out.spill_length > 0) flush.write(out.spill, out.spill_length);
        out.drop_spill();
        // What was handed over is final, in whichever buffer the run goes on.
        out.set_buffer(next, INLINE_OUTPUT_SIZE);
    }

private:
    OutputSink &out;
    OutputFlush &flush;
};

}  // namespace

char *InlineOutput::bytes() {
    if (!buffer) buffer.reset(new char[INLINE_OUTPUT_SIZE]);
    return buffer.get();
}

int filter_inline(Run &run, ByteSource &input, const char *name, OutputFlush &flush, InlineOutput *reuse) {
    InlineOutput own;
    InlineOutput &output = reuse ? *reuse : own;
    InlineHandOff hand_off(run.out, flush);
    run.hand_off = &hand_off;
    run.read_size = INLINE_CHUNK_SIZE;
    run.read_status = 0;
    run.out.set_buffer(output.bytes(), INLINE_OUTPUT_SIZE);
    try {
        run.source_push_file(&input, name);
        run.run_text_pass();
    } catch (const FatalError &) {
    }
    // What the last pieces left is handed over now; after a fatal error, as with the
    // editor, what was written since the last hand-off is not.
    if (run.read_status != READ_FAILED) hand_off.flush_all();
    run.out.drop_spill();
    run.hand_off = nullptr;
    // A fatal error may have left macro texts above the file: take them all off.
    while (run.source_top) run.source_pop();
    run.out.set_buffer(nullptr, 0);
    return run.read_status == READ_FAILED ? READ_FAILED : 0;
}

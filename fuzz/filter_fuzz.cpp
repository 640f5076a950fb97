// Fuzzes the whole filter on arbitrary bytes, under options chosen by the first byte.
// Beyond "no crash": a run that knows no name and rewrites no text gives back its input
// byte for byte, and a second run over the output changes nothing unless it decided a
// directive itself (also under -S, whose rewritten conditions have nothing more to
// settle). With the top option bit the input also goes through the plug-in's
// hand-off (a worker thread, 4,096-byte blocks, small host buffers), which must give the
// same text, and decide the same directives, as the run on the calling thread. The same
// input read line by line, without the direct reading, gives the same text too. Every run
// is a fresh one over the same configuration, which no run may change. The reading (-e
// auto, cp932 or bytes) follows the input's length, so that every corpus input meets all
// three as it grows and shrinks; so does -b, under which the output has as many line ends
// as the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/configuration.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    unsigned options = data[0];
    const char *input = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;

    std::string text;
    if (options & 0x01) text += "-C\n";
    if (options & 0x02) text += "-$\n";
    if (options & 0x04) text += "-I\n";
    if (options & 0x08) text += "-N\n";
    if (options & 0x10) text += "-E -W all\n";
    if (options & 0x20) text += "-DA -DB=2 -DE= -DX=Y\n";
    if (options & 0x40) text += "-UC -UD\n";
    static const char *const READINGS[] = {"", "-e cp932\n", "-e bytes\n"};
    text += READINGS[size % 3];
    const bool keep_line_numbers = (size / 3) % 2 == 1;
    if (keep_line_numbers) text += "-b\n";
    // Conditions settled in part (-S) are rewritten; settling the output again changes
    // nothing more.
    const bool settles = (size / 6) % 2 == 1;
    if (settles) text += "-S\n";
    bool names = (options & (0x08 | 0x20 | 0x40)) != 0;
    bool rewrites = (options & (0x01 | 0x02)) != 0;

    std::unique_ptr<Configuration> config = fuzz_configure(text);
    if (!config) return 0;
    FuzzResult first = fuzz_filter(*config, input, length);
    if (first.status != 0) return 0;

    // From a NUL byte on the input is copied as it is: it comes back too.
    if (!names && first.decided_directives != 0) std::abort();  // nothing can decide without names
    if (first.decided_directives == 0 && !rewrites && !settles && first.output != std::string(input, length)) std::abort();
    // -b leaves every removed line as an empty line.
    const auto line_ends = [](const char *p, size_t n) {
        size_t count = 0;
        for (size_t i = 0; i < n; ++i) count += p[i] == '\n';
        return count;
    };
    if (keep_line_numbers && line_ends(first.output.data(), first.output.size()) != line_ends(input, length))
        std::abort();

    // The direct reading stands in for the line-by-line reading: the same text, the same
    // directives decided, the same end.
    FuzzResult line_by_line = fuzz_filter(*config, input, length, false);
    if (line_by_line.status != 0 || line_by_line.output != first.output ||
        line_by_line.decided_directives != first.decided_directives)
        std::abort();

    if (options & 0x80) {
        FuzzResult handed = fuzz_filter_handoff(*config, input, length, 333);
        if (handed.status != 0) std::abort();  // inline it succeeded
        if (handed.output != first.output || handed.decided_directives != first.decided_directives) std::abort();
    }

    FuzzResult second = fuzz_filter(*config, first.output.data(), first.output.size());
    if (second.status != 0) return 0;
    if (second.decided_directives == 0 && !rewrites && second.output != first.output) std::abort();
    return 0;
}

// Fuzzes the whole filter on arbitrary bytes, under options chosen by the first byte.
// Beyond "no crash": a run that knows no name and rewrites no text gives back its input
// byte for byte, and a second run over the output changes nothing unless it decided a
// directive itself. With the top option bit the input also goes through the plug-in's
// hand-off (a worker thread, 4,096-byte blocks, small host buffers), which must give the
// same text as the run on the calling thread. The same input read line by line, without
// the direct reading, gives the same text too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pass/direct_reading.h"
#include "pass/text_pass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    unsigned options = data[0];
    const char *input = reinterpret_cast<const char *>(data + 1);
    size_t length = size - 1;

    std::string config;
    if (options & 0x01) config += "-C\n";
    if (options & 0x02) config += "-$\n";
    if (options & 0x04) config += "-I\n";
    if (options & 0x08) config += "-N\n";
    if (options & 0x10) config += "-E -W all\n";
    if (options & 0x20) config += "-DA -DB=2 -DE= -DX=Y\n";
    if (options & 0x40) config += "-UC -UD\n";
    bool names = (options & (0x08 | 0x20 | 0x40)) != 0;
    bool rewrites = (options & (0x01 | 0x02)) != 0;

    if (!fuzz_configure(config)) return 0;
    std::string first;
    if (fuzz_filter(input, length, first) != 0) return 0;

    // A NUL byte ends the text of its physical line, so such input is not given back.
    bool has_nul = std::memchr(input, 0, length) != nullptr;
    if (!names && decided_directives != 0) std::abort();  // nothing can decide without names
    if (decided_directives == 0 && !rewrites && !has_nul && first != std::string(input, length)) std::abort();

    {
        // The direct reading stands in for the line-by-line reading: the same text, the
        // same directives decided, the same end.
        const long decided = decided_directives;
        if (!fuzz_configure(config)) return 0;
        direct_reading_enabled = 0;
        std::string line_by_line;
        int status = fuzz_filter(input, length, line_by_line);
        direct_reading_enabled = 1;
        if (status != 0 || line_by_line != first || decided_directives != decided) std::abort();
    }

    if (options & 0x80) {
        if (!fuzz_configure(config)) return 0;
        std::string handed;
        if (fuzz_filter_handoff(input, length, 333, handed) != 0) std::abort();  // inline it succeeded
        if (handed != first) std::abort();
    }

    if (!fuzz_configure(config)) return 0;
    std::string second;
    if (fuzz_filter(first.data(), first.size(), second) != 0) return 0;
    if (decided_directives == 0 && !rewrites && !has_nul && second != first) std::abort();
    return 0;
}

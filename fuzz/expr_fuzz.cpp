// Fuzzes one #if expression line with a few names known: object-like and function-like
// macros, a name declared undefined, and everything else unknown.
#include <cstdint>
#include <string>

#include "api/configuration.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string line(reinterpret_cast<const char *>(data), size);
    // One expression on one line: the filter sees the rest as ordinary text anyway.
    for (char &c : line)
        if (c == '\n' || c == '\r' || c == 0) c = ' ';
    // The macros come from a load file, as a project's header of settings gives them.
    const FuzzLoadFiles definitions = {
        {"defs.h",
         "#define F(x) ((x) + 1)\n#define G(a, ...) a __VA_ARGS__\n#define S(x) #x\n"
         "#define P(a, b) a ## b\n#define R R + 1\n#define EMPTY\n#define D defined\n"}};
    std::unique_ptr<Configuration> config =
        fuzz_configure("-E -W all -DA=1 -DB=0x7fffffff -DM=-1 -UU -l defs.h\n", definitions);
    if (!config) return 0;
    std::string input = "#if " + line + "\nyes\n#else\nno\n#endif\n";
    fuzz_filter(*config, input.data(), input.size());
    return 0;
}

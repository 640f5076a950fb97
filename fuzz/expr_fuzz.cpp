// Fuzzes one #if expression line with a few names known: object-like and function-like
// macros, a name declared undefined, and everything else unknown.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string line(reinterpret_cast<const char *>(data), size);
    // One expression on one line: the filter sees the rest as ordinary text anyway.
    for (char &c : line)
        if (c == '\n' || c == '\r' || c == 0) c = ' ';
    static const char DEFINITIONS[] =
        "#define F(x) ((x) + 1)\n#define G(a, ...) a __VA_ARGS__\n#define S(x) #x\n"
        "#define P(a, b) a ## b\n#define R R + 1\n#define EMPTY\n#define D defined\n";
    static std::string load_file;
    if (load_file.empty()) {
        // One file per process: parallel workers must not truncate each other's file.
        load_file = "/tmp/vnsift-expr-fuzz-defs-" + std::to_string(getpid()) + ".h";
        FILE *f = std::fopen(load_file.c_str(), "wb");
        if (f) {
            std::fputs(DEFINITIONS, f);
            std::fclose(f);
        }
    }
    if (!fuzz_configure("-E -W all -DA=1 -DB=0x7fffffff -DM=-1 -UU -l " + load_file + "\n")) return 0;
    std::string input = "#if " + line + "\nyes\n#else\nno\n#endif\n";
    std::string output;
    fuzz_filter(input.data(), input.size(), output);
    return 0;
}

// Fuzzes the configuration text: cutting, cleaning, the option scanner and every option.
// Load files are kept out (an "l" could name any file of the machine, a device included).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string config(reinterpret_cast<const char *>(data), size);
    for (char &c : config)
        if (c == 'l') c = 'L';
    if (!fuzz_configure(config)) return 0;
    std::string output;
    const char probe[] = "#ifdef A\na\n#elif B > 1\nb\n#else\nc\n#endif\n";
    fuzz_filter(probe, sizeof probe - 1, output);
    return 0;
}

// Fuzzes the configuration text: cutting, cleaning, the option scanner and every option.
// Load files are kept out (an "l" becomes "L"), so no option names a file to read.
#include <cstdint>
#include <string>

#include "api/configuration.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text)
        if (c == 'l') c = 'L';
    std::unique_ptr<Configuration> config = fuzz_configure(text);
    if (!config) return 0;
    const char probe[] = "#ifdef A\na\n#elif B > 1\nb\n#else\nc\n#endif\n";
    fuzz_filter(*config, probe, sizeof probe - 1);
    return 0;
}

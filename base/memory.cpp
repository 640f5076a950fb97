// Checked allocation: failures become OutOfMemory.
#include "base/memory.h"

#include <cstdlib>

void *allocate_or_throw(int size) {
    // A negative size throws too: cast to size_t, it would become a huge request.
    void *block = size >= 0 ? std::malloc(size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
    if (!block) throw OutOfMemory{size};
    return block;
}

void *reallocate_or_throw(void *block, int size) {
    // Never asks for 0 bytes: realloc might then free `block`, which the caller still owns after a
    // throw.
    void *resized = size >= 0 ? std::realloc(block, size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
    if (!resized) throw OutOfMemory{size};
    return resized;
}

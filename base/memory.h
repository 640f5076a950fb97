// Checked allocation for the data structures below a run (the name tables, the output's
// spill): a request that cannot be met throws OutOfMemory, which the run that asked
// turns into its fatal error "Out of memory".
#pragma once

/// Thrown when an allocation fails; `size` is the request, for the message.
struct OutOfMemory {
    long size;
};

/// malloc that never returns null (a size of 0 gets one byte); throws OutOfMemory.
void *allocate_or_throw(int size);
/// realloc that never returns null; throws OutOfMemory and leaves `block` as it was.
void *reallocate_or_throw(void *block, int size);

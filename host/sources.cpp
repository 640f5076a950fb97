// The input-source stack and the checked allocation. The stack owns every record, its
// name copy and its text blocks; only the handles of load files are closed here, never
// the host's own file.
#include "host/sources.h"

#include <cstdlib>
#include <cstring>

#include "directives/dispatcher.h"
#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/options.h"

InputSource *source_top = nullptr;  // top of the stack; null when no source is open
long current_line = 0;              // number of the line being processed

static const char OUT_OF_MEMORY[] = "Out of memory (%.0s0x%lx bytes are required.)";

void *checked_alloc(int size) {
    void *block = size >= 0 ? std::malloc(size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
    if (!block) diag_fatal(OUT_OF_MEMORY, nullptr, size, nullptr);
    return block;
}

void *checked_realloc(void *block, int size) {
    void *resized = size >= 0 ? std::realloc(block, size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
    if (!resized) diag_fatal(OUT_OF_MEMORY, nullptr, size, nullptr);
    return resized;
}

char *dup_string(const char *s) {
    size_t n = std::strlen(s);
    char *copy = static_cast<char *>(checked_alloc(static_cast<int>(n + 1)));
    std::memcpy(copy, s, n + 1);
    return copy;
}

TextBlock *new_block(int capacity) {
    TextBlock *block = static_cast<TextBlock *>(
        checked_alloc(static_cast<int>(sizeof(TextBlock)) + capacity + TEXT_BLOCK_SLACK));
    block->text = reinterpret_cast<char *>(block + 1);
    block->next = nullptr;
    block->length = 1;
    block->text[0] = 0;
    return block;
}

InputSource *source_new(const char *name, int capacity) {
    InputSource *source = static_cast<InputSource *>(checked_alloc(static_cast<int>(sizeof(InputSource))));
    // Clear the record first: a fatal error while allocating the block must leave
    // nothing half-built on the stack.
    std::memset(source, 0, sizeof *source);
    TextBlock *block = new_block(capacity);
    source->blocks = block;
    source->buffer = block->text;
    source->capacity = capacity;
    source->name = name ? dup_string(name) : nullptr;
    source->read_pos = source->buffer;
    source->saved_line = 0;
    source->handle = nullptr;
    source->cond_level = cond_top;
    source->parent = source_top;
    if (source_top) source_top->saved_line = current_line;
    source_top = source;
    return source;
}

InputSource *source_push_text(const char *text, const char *name) {
    size_t length = text ? std::strlen(text) : 0;
    InputSource *source = source_new(name, static_cast<int>(length + 1));
    if (text) std::memcpy(source->buffer, text, length + 1);
    return source;
}

InputSource *source_push_file(plat::File file, const char *name) {
    InputSource *source = source_new(name, FILE_BLOCK_CAPACITY);
    source->handle = file;
    // File sources are read one after the other, never interleaved, so a new one starts
    // with an empty input block: a load file abandoned by a fatal error leaves nothing behind.
    chunk_pos = chunk_end = input_chunk;
    return source;
}

/// Frees one record with its blocks and name; closes its handle when it is not the
/// host's file (the bottom source while output is on).
static void free_source(InputSource *source, int keep_handle) {
    for (TextBlock *block = source->blocks; block;) {
        TextBlock *next = block->next;
        std::free(block);
        block = next;
    }
    std::free(source->name);
    if (source->handle && !keep_handle) plat::close_file(source->handle);
    std::free(source);
}

void source_pop() {
    InputSource *source = source_top;
    if (!source) return;
    source_top = source->parent;
    int host_file = source->parent == nullptr && output_on;
    free_source(source, host_file);
    if (source_top) current_line = source_top->saved_line;
}

void source_unget() {
    if (source_top) --source_top->read_pos;
}

void reset_sources() {
    while (source_top) {
        InputSource *source = source_top;
        source_top = source->parent;
        // Text sources have no handle, and the bottom source is the host's file, whose
        // handle is the host's to close; load files are popped where they are run.
        free_source(source, source_top == nullptr);
    }
    current_line = 0;
}

// The input-source stack and the checked allocation. The stack owns every record, the
// name copy of a file source and the text blocks, never the bytes behind a file source;
// popped text sources wait, with their blocks, for the next text pushed.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "lex/lex_run.h"
#include "base/diagnostics.h"

static const char OUT_OF_MEMORY[] = "Out of memory (%.0s0x%lx bytes are required.)";

LexRun::LexRun(const Options &options, DiagnosticSink &diagnostics) : opt(options), sink(diagnostics) {}

void LexRun::fatal_out_of_memory(long size) { diag_fatal(OUT_OF_MEMORY, nullptr, size, nullptr); }

void *LexRun::checked_alloc(int size) {
    void *block = size >= 0 ? std::malloc(size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
    if (!block) diag_fatal(OUT_OF_MEMORY, nullptr, size, nullptr);
    return block;
}

void *LexRun::checked_realloc(void *block, int size) {
    void *resized = size >= 0 ? std::realloc(block, size > 0 ? static_cast<size_t>(size) : 1) : nullptr;
    if (!resized) diag_fatal(OUT_OF_MEMORY, nullptr, size, nullptr);
    return resized;
}

char *LexRun::dup_string(const char *s) {
    size_t n = std::strlen(s);
    char *copy = static_cast<char *>(checked_alloc(static_cast<int>(n + 1)));
    std::memcpy(copy, s, n + 1);
    return copy;
}

TextBlock *LexRun::new_block(int capacity) {
    TextBlock *block = static_cast<TextBlock *>(
        checked_alloc(static_cast<int>(sizeof(TextBlock)) + capacity + TEXT_BLOCK_SLACK));
    block->text = reinterpret_cast<char *>(block + 1);
    block->next = nullptr;
    block->length = 1;
    block->text[0] = 0;
    return block;
}

InputSource *LexRun::put_on_top(InputSource *source) {
    source->read_pos = source->buffer;
    source->section_level = open_sections();
    source->parent = source_top;
    if (source_top) source_top->saved_line = current_line;
    source_top = source;
    return source;
}

InputSource *LexRun::source_new(const char *name, int capacity) {
    InputSource *source = static_cast<InputSource *>(checked_alloc(static_cast<int>(sizeof(InputSource))));
    // Clear the record first: a fatal error while allocating the block must leave
    // nothing half-built on the stack.
    std::memset(source, 0, sizeof *source);
    TextBlock *block = new_block(capacity);
    source->blocks = block;
    source->buffer = block->text;
    source->capacity = capacity;
    source->name = name ? dup_string(name) : nullptr;
    source->owns_name = name != nullptr;
    return put_on_top(source);
}

InputSource *LexRun::source_push_room(size_t length, const char *name) {
    if (length > static_cast<size_t>(TEXT_SOURCE_MAX))
        fatal_out_of_memory(static_cast<long>(length < LONG_MAX ? length : LONG_MAX));
    const int needed = static_cast<int>(length) + 1;
    InputSource *source = spare_source_count > 0 ? spare_sources[--spare_source_count] : nullptr;
    if (source && source->capacity < needed) {
        // Too small for this text: the record stays, its block makes room for a larger one.
        std::free(source->blocks);
        source->blocks = nullptr;
    }
    if (!source) {
        source = static_cast<InputSource *>(checked_alloc(static_cast<int>(sizeof(InputSource))));
        source->blocks = nullptr;
    }
    if (!source->blocks) {
        try {
            source->blocks = new_block(needed);
        } catch (...) {
            std::free(source);  // on no list and on no stack: nothing else frees it
            throw;
        }
        source->capacity = needed;
    }
    TextBlock *const block = source->blocks;
    const int capacity = source->capacity;
    std::memset(source, 0, sizeof *source);
    source->blocks = block;
    source->capacity = capacity;
    source->buffer = block->text;
    block->length = 1;
    block->text[0] = 0;
    source->name = const_cast<char *>(name);
    return put_on_top(source);
}

InputSource *LexRun::source_push_text(const char *text, size_t length, const char *name) {
    InputSource *source = source_push_room(length, name);
    if (length > 0) std::memcpy(source->buffer, text, length);
    source->buffer[length] = 0;
    return source;
}

InputSource *LexRun::source_push_text(const char *text, const char *name) {
    return source_push_text(text, text ? std::strlen(text) : 0, name);
}

InputSource *LexRun::source_push_file(ByteSource *file, const char *name) {
    InputSource *source = source_new(name, FILE_BLOCK_CAPACITY);
    source->handle = file;
    // File sources are read one after the other, never interleaved, so a new one starts
    // with an empty input block: a load file abandoned by a fatal error leaves nothing behind.
    chunk_pos = chunk_end = input_chunk;
    std::memset(input_chunk, 0, INPUT_CHUNK_SLACK);
    ++chunk_fills;
    stream_start = 1;
    return source;
}

/// Frees one record with its blocks and name. The bytes behind a file source belong to
/// whoever pushed it (the editor's file, a load file's reader).
void LexRun::free_source(InputSource *source) {
    for (TextBlock *block = source->blocks; block;) {
        TextBlock *next = block->next;
        std::free(block);
        block = next;
    }
    if (source->owns_name) std::free(source->name);
    std::free(source);
}

void LexRun::source_pop() {
    InputSource *source = source_top;
    if (!source) return;
    source_top = source->parent;
    // A text source of one block is kept for the next push; its name was never its own
    // unless source_new made it.
    if (!source->handle && source->blocks && !source->blocks->next && spare_source_count < SPARE_TEXT_SOURCES) {
        if (source->owns_name) std::free(source->name);
        source->name = nullptr;
        source->owns_name = false;
        spare_sources[spare_source_count++] = source;
    } else {
        free_source(source);
    }
    if (source_top) current_line = source_top->saved_line;
}

LexRun::~LexRun() {
    while (source_top) source_pop();
    while (spare_source_count > 0) free_source(spare_sources[--spare_source_count]);
}

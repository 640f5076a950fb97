// The definition side of a macro run and the working buffers of an expansion: each buffer
// sits behind a header on a list, so that what a fatal error leaves is freed with the run,
// and the large buffers every expansion asks for again are kept for the next call.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/char_classes.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "lex/literal_scan.h"
#include "macros/expansion_parts.h"

// ---- state of macro expansion ----------------------------------------------------------

/// The buffers worth keeping: the sizes every expansion asks for again.
bool MacroRun::spare_size(int size) {
    return size == EXPANSION_BUFFER_SIZE || size == ARGUMENT_BLOCK_SIZE;
}

char *MacroRun::work_alloc(int size) {
    WorkBlock *block = nullptr;
    for (int i = 0; i < spare_count; ++i) {
        if (spare_blocks[i]->size == size) {
            block = spare_blocks[i];
            spare_blocks[i] = spare_blocks[--spare_count];
            break;
        }
    }
    if (!block) block = static_cast<WorkBlock *>(checked_alloc(static_cast<int>(sizeof(WorkBlock)) + size));
    block->size = size;
    block->prev = nullptr;
    block->next = work_blocks;
    if (work_blocks) work_blocks->prev = block;
    work_blocks = block;
    char *data = reinterpret_cast<char *>(block + 1);
    data[0] = 0;
    return data;
}

void MacroRun::work_free(void *data) {
    if (!data) return;
    WorkBlock *block = static_cast<WorkBlock *>(data) - 1;
    if (block->prev)
        block->prev->next = block->next;
    else
        work_blocks = block->next;
    if (block->next) block->next->prev = block->prev;
    if (spare_size(block->size) && spare_count < SPARE_WORK_BLOCKS)
        spare_blocks[spare_count++] = block;
    else
        std::free(block);
}

char *MacroRun::work_shrink(char *data, int size) {
    WorkBlock *block = reinterpret_cast<WorkBlock *>(data) - 1;
    WorkBlock *prev = block->prev;
    WorkBlock *next = block->next;
    block = static_cast<WorkBlock *>(checked_realloc(block, static_cast<int>(sizeof(WorkBlock)) + size));
    block->size = size;
    if (prev)
        prev->next = block;
    else
        work_blocks = block;
    if (next) next->prev = block;
    return reinterpret_cast<char *>(block + 1);
}

MacroRun::MacroRun(const Options &options, const NameTables &tables, NameTables *defined_into, DiagnosticSink &diagnostics)
    : LexRun(options, diagnostics), names(tables), defining(defined_into) {}

MacroRun::~MacroRun() { reset_macro_expansion(); }

MacroDefinition *MacroRun::install_macro(const char *name, int nparams, const char *params, const char *replacement) {
    try {
        return defining->install_macro(name, nparams, params, replacement);
    } catch (const OutOfMemory &e) {
        fatal_out_of_memory(e.size);
    }
}

UndefinedName *MacroRun::mark_undefined(const char *name) {
    try {
        return defining->mark_undefined(name);
    } catch (const OutOfMemory &e) {
        fatal_out_of_memory(e.size);
    }
}

bool MacroRun::delete_macro(const char *name) { return defining->delete_macro(name); }

void MacroRun::reset_macro_expansion() {
    while (work_blocks) {
        WorkBlock *next = work_blocks->next;
        std::free(work_blocks);
        work_blocks = next;
    }
    while (spare_count > 0) std::free(spare_blocks[--spare_count]);
    std::free(token_scratch);
    expansion_name = nullptr;
    token_scratch = nullptr;
    expansion_depth = 0;
    call_nesting = 0;
    argument_blocks_held = 0;
    macro_call_line = 0;
    collecting_arguments = 0;
}

// The macro table and the known-undefined table: 4096 bucket heads each, every bucket a
// singly linked list kept in ascending byte order of the names. Each entry is one heap
// block holding its record and its texts; the tables own their entries.
#include "macros/name_tables.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "macros/macro_definition.h"

int name_bucket(const char *name) {
    // The sum runs in 32-bit two's complement: bytes 0x80 and above count negative, so
    // "\xFF" adds -1 and "A\xFF" shares the bucket of "A".
    uint32_t sum = 0;
    uint32_t length = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        ++length;
    }
    return static_cast<int>((length + sum) & 0xFFFu);
}

/// Byte-wise comparison as unsigned bytes, the terminating NUL included, so a name sorts
/// before every longer name it is a prefix of ("A" before "AB").
int compare_names(const char *a, const char *b) {
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

/// The link walk: the link (bucket head or a `next` field) that points at the first entry
/// of the bucket whose name is not below `name`, or at the end of the list.
template <typename Entry>
Entry **NameTables::link_walk(Entry **table, const char *name) {
    Entry **link = &table[name_bucket(name)];
    while (*link && compare_names((*link)->name, name) < 0) link = &(*link)->next;
    return link;
}

/// The lookup walk: stops at the first entry not below `name`; found only when equal.
template <typename Entry>
Entry *NameTables::lookup_walk(Entry **table, const char *name) {
    Entry *entry = table[name_bucket(name)];
    while (entry) {
        int order = compare_names(entry->name, name);
        if (order == 0) return entry;
        if (order > 0) return nullptr;
        entry = entry->next;
    }
    return nullptr;
}

/// One allocation for a record and its texts; a size beyond the allocator's int is
/// reported as exhausted memory rather than wrapped.
char *NameTables::alloc_entry_block(size_t total) {
    if (total > static_cast<size_t>(INT32_MAX)) throw OutOfMemory{static_cast<long>(std::min<size_t>(total, LONG_MAX))};
    return static_cast<char *>(allocate_or_throw(static_cast<int>(total)));
}

/// Copies `text` (length `length`) with its NUL to `at`; returns the byte after the NUL.
char *NameTables::place_text(char *at, const char *text, size_t length) {
    std::memcpy(at, text, length);
    at[length] = 0;
    return at + length + 1;
}

MacroDefinition *NameTables::find_macro(const char *name) const { return lookup_walk(const_cast<MacroDefinition **>(macro_table), name); }

UndefinedName *NameTables::find_undefined(const char *name) const { return lookup_walk(const_cast<UndefinedName **>(undefined_table), name); }

MacroDefinition *NameTables::install_macro(const char *name, int nparams, const char *params,
                               const char *replacement) {
    if (!params) params = "";
    if (!replacement) replacement = "";
    size_t name_length = std::strlen(name);
    size_t params_length = std::strlen(params);
    size_t replacement_length = std::strlen(replacement);
    size_t total = sizeof(MacroDefinition) + name_length + 1 + params_length + 1 + replacement_length + 1;
    // Allocate before taking the link: the allocation cannot change the bucket, but a
    // fatal error then leaves the table untouched.
    char *block = alloc_entry_block(total);
    MacroDefinition *entry = reinterpret_cast<MacroDefinition *>(block);
    char *text = block + sizeof(MacroDefinition);
    entry->name = text;
    text = place_text(text, name, name_length);
    entry->params = text;
    text = place_text(text, params, params_length);
    entry->replacement = text;
    place_text(text, replacement, replacement_length);
    entry->nparams = static_cast<int16_t>(nparams);

    MacroDefinition **link = link_walk(macro_table, name);
    entry->next = *link;
    *link = entry;
    return entry;
}

UndefinedName *NameTables::mark_undefined(const char *name) {
    size_t name_length = std::strlen(name);
    char *block = alloc_entry_block(sizeof(UndefinedName) + name_length + 1);
    UndefinedName *entry = reinterpret_cast<UndefinedName *>(block);
    entry->name = block + sizeof(UndefinedName);
    place_text(entry->name, name, name_length);

    UndefinedName **link = link_walk(undefined_table, name);
    entry->next = *link;
    *link = entry;
    return entry;
}

bool NameTables::delete_macro(const char *name) {
    MacroDefinition **link = link_walk(macro_table, name);
    MacroDefinition *entry = *link;
    if (!entry || compare_names(entry->name, name) != 0) return false;
    *link = entry->next;
    std::free(entry);
    return true;
}

/// Frees every entry of one table and empties its buckets.
template <typename Entry>
static void free_table(Entry **table) {
    for (int bucket = 0; bucket < NAME_TABLE_BUCKETS; ++bucket) {
        for (Entry *entry = table[bucket]; entry;) {
            Entry *next = entry->next;
            std::free(entry);
            entry = next;
        }
        table[bucket] = nullptr;
    }
}

NameTables::~NameTables() { clear(); }

void NameTables::clear() {
    free_table(macro_table);
    free_table(undefined_table);
}

// The macro table and the known-undefined table: each a power-of-two array of bucket
// heads that doubles as names are added, every bucket a singly linked list. Each entry is
// one heap block holding its record and its texts; the tables own their entries. An
// entry keeps its name's hash and head (its first bytes and length), so that a lookup
// compares the bytes of a name only when the hashes agree, a short name in a few word
// compares, and growing the table never hashes a name again.
#include "macros/name_tables.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "lex/tokenizer.h"
#include "macros/macro_definition.h"

namespace {

constexpr uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;

uint64_t load_word(const unsigned char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

uint32_t load_u32(const unsigned char *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

/// The last steps of the hash: the high half folded onto the low one, and one
/// multiplication whose high half, where every bit of the state has reached, is the hash
/// (the bucket is picked from its low bits). A lookup waits for the hash before it can
/// load its bucket, and which name a condition holds next is as random as the text, so
/// the hash stands on the path of every name read: the two rounds of multiplications and
/// shifts this had before made dense conditions take a tenth longer.
uint64_t finish_hash(uint64_t h) {
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDull;
    return h >> 32;
}

/// One odd multiplier per word of a head. Each product moves every bit above the bytes
/// that make it, and the products are combined without waiting for one another: the
/// hash of a short name is a few multiplications side by side and the last steps.
constexpr uint64_t HEAD_MULTIPLIERS[NAME_HEAD_WORDS] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                                        0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull};

uint64_t head_mix(const NameHead &head) {
    uint64_t h = static_cast<uint64_t>(head.length) * GOLDEN;
    for (int i = 0; i < NAME_HEAD_WORDS; ++i) h ^= head.word[i] * HEAD_MULTIPLIERS[i];
    return h;
}

}  // namespace

uint32_t short_name_hash(const NameHead &head) { return static_cast<uint32_t>(finish_hash(head_mix(head))); }

uint32_t name_hash(const char *name, size_t length) {
    uint64_t h = head_mix(name_head(name, length));
    // The bytes past the head, eight at a time, the last word zero past the name's end.
    for (size_t i = NAME_HEAD_BYTES; i < length; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, name + i, length - i < 8 ? length - i : 8);
        h = (h ^ w) * GOLDEN;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(finish_hash(h));
}

/// Whether a replacement is a constant the operand reader may take as it stands: a plain
/// decimal constant (within 31 bits, no octal number) and nothing after it.
static bool is_plain_constant(const char *replacement) {
    const int digits = plain_decimal_digits(replacement);
    return digits > 0 && replacement[digits] == 0;
}

/// memcmp(a, b, length) == 0, in words that overlap at the end instead of bytes: no byte
/// outside either name is read (`CFG_FEATURE_000123`: bytes 0-7, 8-15, 10-17).
static bool same_name(const char *a, const char *b, size_t length) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
    if (length >= 8) {
        for (size_t i = 0; i + 8 < length; i += 8)
            if (load_word(p + i) != load_word(q + i)) return false;
        return load_word(p + length - 8) == load_word(q + length - 8);
    }
    if (length >= 4) return load_u32(p) == load_u32(q) && load_u32(p + length - 4) == load_u32(q + length - 4);
    for (size_t i = 0; i < length; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

template <typename Entry>
Entry *NameTables::lookup(const Table<Entry> &table, const char *name, size_t length, uint32_t hash) {
    if (!table.heads) return nullptr;
    for (Entry *entry = table.heads[hash & (table.buckets - 1)]; entry; entry = entry->next)
        if (entry->hash == hash && entry->head.length == length && same_name(entry->name, name, length)) return entry;
    return nullptr;
}

/// A name no longer than a head: the head is all of it.
template <typename Entry>
Entry *NameTables::lookup_short(const Table<Entry> &table, const NameHead &head, uint32_t hash) {
    if (!table.heads) return nullptr;
    for (Entry *entry = table.heads[hash & (table.buckets - 1)]; entry; entry = entry->next)
        if (entry->hash == hash && same_head(entry->head, head)) return entry;
    return nullptr;
}

/// Before an entry is added: the first bucket array, or one of twice the size when the
/// table would hold more than one name for NAME_TABLE_BUCKETS_PER_NAME buckets. The
/// entries move by their kept hashes. An allocation that fails throws before anything has
/// changed.
template <typename Entry>
void NameTables::make_room(Table<Entry> &table) {
    if (table.heads && (table.count < table.buckets / NAME_TABLE_BUCKETS_PER_NAME || table.buckets >= NAME_TABLE_MAX_BUCKETS))
        return;
    const uint32_t buckets = table.heads ? table.buckets * 2 : NAME_TABLE_FIRST_BUCKETS;
    Entry **heads = static_cast<Entry **>(allocate_or_throw(static_cast<int>(sizeof(Entry *) * buckets)));
    std::fill(heads, heads + buckets, nullptr);
    for (uint32_t b = 0; b < table.buckets; ++b) {
        for (Entry *entry = table.heads[b]; entry;) {
            Entry *next = entry->next;
            Entry **head = &heads[entry->hash & (buckets - 1)];
            entry->next = *head;
            *head = entry;
            entry = next;
        }
    }
    std::free(table.heads);
    table.heads = heads;
    table.buckets = buckets;
}

/// Links an entry whose hash is set into its bucket; make_room has run.
template <typename Entry>
void NameTables::link_in(Table<Entry> &table, Entry *entry) {
    Entry **head = &table.heads[entry->hash & (table.buckets - 1)];
    entry->next = *head;
    *head = entry;
    ++table.count;
}

/// One allocation for a record and its texts; a size beyond the allocator's int is
/// reported as exhausted memory rather than wrapped.
char *NameTables::alloc_entry_block(size_t total) {
    if (total > static_cast<size_t>(INT32_MAX)) throw OutOfMemory{static_cast<long>(std::min<size_t>(total, LONG_MAX))};
    return static_cast<char *>(allocate_or_throw(static_cast<int>(total)));
}

/// Copies `text` (length `length`) with its NUL to `at`; returns the byte after the NUL.
static char *place_text(char *at, const char *text, size_t length) {
    std::memcpy(at, text, length);
    at[length] = 0;
    return at + length + 1;
}

MacroDefinition *NameTables::find_macro(const char *name) const { return find_macro(name, std::strlen(name)); }

MacroDefinition *NameTables::find_macro(const char *name, size_t length) const {
    return lookup(macros, name, length, name_hash(name, length));
}

UndefinedName *NameTables::find_undefined(const char *name) const {
    return find_undefined(name, std::strlen(name));
}

UndefinedName *NameTables::find_undefined(const char *name, size_t length) const {
    return lookup(undefined, name, length, name_hash(name, length));
}

MacroDefinition *NameTables::find_macro(const char *name, size_t length, uint32_t hash) const {
    return lookup(macros, name, length, hash);
}

UndefinedName *NameTables::find_undefined(const char *name, size_t length, uint32_t hash) const {
    return lookup(undefined, name, length, hash);
}

MacroDefinition *NameTables::find_macro(const NameHead &head, uint32_t hash) const { return lookup_short(macros, head, hash); }

UndefinedName *NameTables::find_undefined(const NameHead &head, uint32_t hash) const {
    return lookup_short(undefined, head, hash);
}

MacroDefinition *NameTables::install_macro(const char *name, int nparams, const char *params,
                                           const char *replacement) {
    if (!params) params = "";
    if (!replacement) replacement = "";
    size_t name_length = std::strlen(name);
    size_t params_length = std::strlen(params);
    size_t replacement_length = std::strlen(replacement);
    size_t total = sizeof(MacroDefinition) + name_length + 1 + params_length + 1 + replacement_length + 1;
    // Everything that may fail comes first: a fatal error leaves the table untouched.
    char *block = alloc_entry_block(total);
    try {
        make_room(macros);
    } catch (const OutOfMemory &) {
        std::free(block);
        throw;
    }
    MacroDefinition *entry = reinterpret_cast<MacroDefinition *>(block);
    char *text = block + sizeof(MacroDefinition);
    entry->name = text;
    text = place_text(text, name, name_length);
    entry->params = text;
    text = place_text(text, params, params_length);
    entry->replacement = text;
    place_text(text, replacement, replacement_length);
    entry->nparams = static_cast<int16_t>(nparams);
    entry->plain_constant = nparams == OBJECT_LIKE && is_plain_constant(replacement);
    entry->plain_digits = entry->plain_constant ? static_cast<uint8_t>(replacement_length) : 0;
    entry->plain_value = entry->plain_constant ? std::atoi(replacement) : 0;
    entry->hash = name_hash(name, name_length);
    entry->head = name_head(name, name_length);
    link_in(macros, entry);
    note_prefix(name);
    return entry;
}

UndefinedName *NameTables::mark_undefined(const char *name) {
    size_t name_length = std::strlen(name);
    char *block = alloc_entry_block(sizeof(UndefinedName) + name_length + 1);
    try {
        make_room(undefined);
    } catch (const OutOfMemory &) {
        std::free(block);
        throw;
    }
    UndefinedName *entry = reinterpret_cast<UndefinedName *>(block);
    entry->name = block + sizeof(UndefinedName);
    place_text(entry->name, name, name_length);
    entry->hash = name_hash(name, name_length);
    entry->head = name_head(name, name_length);
    link_in(undefined, entry);
    note_prefix(name);
    return entry;
}

void NameTables::note_prefix(const char *name) {
    uint32_t key = 0;
    for (int n = 0; n < NAME_PREFIX_BYTES && name[n]; ++n) {
        // may_hold keys a name of the text on the bytes up to the first that ends it.
        if (!(char_class(name[n]) & (CHAR_LETTER | CHAR_DIGIT))) prefix_filter_off = true;
        key |= static_cast<uint32_t>(static_cast<unsigned char>(name[n])) << (8 * n);
    }
    const uint32_t bit = prefix_bit(key);
    prefix_filter[bit / 64] |= uint64_t{1} << (bit % 64);
}

bool NameTables::delete_macro(const char *name) {
    if (!macros.heads) return false;
    const size_t length = std::strlen(name);
    const uint32_t hash = name_hash(name, length);
    for (MacroDefinition **link = &macros.heads[hash & (macros.buckets - 1)]; *link; link = &(*link)->next) {
        MacroDefinition *entry = *link;
        if (entry->hash != hash || entry->head.length != length || std::memcmp(entry->name, name, length) != 0)
            continue;
        *link = entry->next;
        std::free(entry);
        --macros.count;
        return true;
    }
    return false;
}

/// Frees every entry of one table and its bucket array.
template <typename Entry>
void NameTables::free_table(Table<Entry> &table) {
    for (uint32_t b = 0; b < table.buckets; ++b) {
        for (Entry *entry = table.heads[b]; entry;) {
            Entry *next = entry->next;
            std::free(entry);
            entry = next;
        }
    }
    std::free(table.heads);
    table = Table<Entry>{};
}

NameTables::~NameTables() { clear(); }

void NameTables::clear() {
    free_table(macros);
    free_table(undefined);
    prefix_filter.fill(0);
    prefix_filter_off = false;
}

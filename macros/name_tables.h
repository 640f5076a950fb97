// The macro table and the known-undefined table. A name in neither table leaves every
// condition on it undecided. The tables are filled while a Configuration is built (-D,
// -U, the load files), growing with what they hold, and only read afterwards by the runs
// that share it, from several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/char_classes.h"
#include "base/name_head.h"

struct MacroDefinition;

struct UndefinedName {
    UndefinedName *next;  ///< next entry of the same bucket
    char *name;           ///< points into the same block
    uint32_t hash;        ///< name_hash of the name
    NameHead head;        ///< the name's first bytes and its length
};

/// A hash that every byte of the name moves, so that names differing in one digit
/// (CFG_FEATURE_000123, CFG_FEATURE_000124) land in unrelated buckets.
uint32_t name_hash(const char *name, size_t length);
/// name_hash of a name of at most NAME_HEAD_BYTES bytes, from its head alone.
uint32_t short_name_hash(const NameHead &head);

/// The buckets a table starts with once it holds a name; it doubles them whenever it
/// would hold more than one name for NAME_TABLE_BUCKETS_PER_NAME buckets. Most lookups of
/// a condition are for a name of another table or of none (`defined(LEGACY)` with
/// -ULEGACY), and each name a bucket holds is one more entry such a lookup walks to: with
/// as many buckets as names, the ten names of a configuration had chains of two and
/// three, and the lookups of dense conditions took a sixth longer.
constexpr uint32_t NAME_TABLE_FIRST_BUCKETS = 64;
constexpr uint32_t NAME_TABLE_BUCKETS_PER_NAME = 2;
/// The most buckets a table grows to (a bucket array of 2^26 pointers, far beyond any
/// configuration); past it the chains grow longer instead.
constexpr uint32_t NAME_TABLE_MAX_BUCKETS = uint32_t{1} << 26;

/// The first bytes of a name the prefix filter of the tables keys on (all of a shorter one).
constexpr int NAME_PREFIX_BYTES = 4;
/// Bits of the prefix filter, 2^14: 2 KiB, mostly clear for a configuration of a few
/// hundred names, and still correct (only slower) when every bit is set.
constexpr int NAME_PREFIX_FILTER_LOG2 = 14;
constexpr uint32_t NAME_PREFIX_FILTER_BITS = uint32_t{1} << NAME_PREFIX_FILTER_LOG2;

class NameTables {
public:
    NameTables() = default;
    ~NameTables();
    NameTables(const NameTables &) = delete;
    NameTables &operator=(const NameTables &) = delete;

    /// Lookups of a NUL-terminated name, or of `length` bytes at `name` (the tokenizer
    /// knows the length of the identifier it read). Read-only: runs share the tables.
    MacroDefinition *find_macro(const char *name) const;
    MacroDefinition *find_macro(const char *name, size_t length) const;
    UndefinedName *find_undefined(const char *name) const;
    UndefinedName *find_undefined(const char *name, size_t length) const;
    /// The same when the caller has name_hash(name, length) at hand already.
    MacroDefinition *find_macro(const char *name, size_t length, uint32_t hash) const;
    UndefinedName *find_undefined(const char *name, size_t length, uint32_t hash) const;
    /// The same for a name of at most NAME_HEAD_BYTES bytes known by its head and
    /// short_name_hash: compared in words, with no byte of the name read again.
    MacroDefinition *find_macro(const NameHead &head, uint32_t hash) const;
    UndefinedName *find_undefined(const NameHead &head, uint32_t hash) const;
    /// False when no name of either table starts as the name at `name` does (its first
    /// NAME_PREFIX_BYTES bytes, or all of a shorter one), so that it is in neither: most
    /// `#define` lines of a header (`#define _SYS_TYPES_H 1`) are told so without a scan of
    /// the whole name, a hash and two lookups. Reads no byte past the first that ends the
    /// name. True where it cannot tell: a name a backslash goes on within those bytes.
    bool may_hold(const char *name) const {
        uint32_t key = 0;
        int n = 0;
        while (n < NAME_PREFIX_BYTES && (char_class(name[n]) & (CHAR_LETTER | CHAR_DIGIT))) {
            key |= static_cast<uint32_t>(static_cast<unsigned char>(name[n])) << (8 * n);
            ++n;
        }
        if (prefix_filter_off || (n < NAME_PREFIX_BYTES && name[n] == '\\')) return true;
        const uint32_t bit = prefix_bit(key);
        return (prefix_filter[bit / 64] >> (bit % 64)) & 1;
    }
    /// Adds a definition (the caller has deleted an earlier one); throws OutOfMemory and
    /// then leaves the table as it was.
    MacroDefinition *install_macro(const char *name, int nparams, const char *params,
                                   const char *replacement);
    /// Adds a name to the known-undefined table; throws OutOfMemory as install_macro.
    UndefinedName *mark_undefined(const char *name);
    bool delete_macro(const char *name);
    /// Empties both tables (frees every entry and the bucket arrays).
    void clear();

    size_t macro_count() const { return macros.count; }
    size_t undefined_count() const { return undefined.count; }
    /// Buckets of each table now (0 while it has held nothing).
    uint32_t macro_buckets() const { return macros.buckets; }
    uint32_t undefined_buckets() const { return undefined.buckets; }

private:
    /// One table: a power-of-two array of bucket heads, each a singly linked list.
    template <typename Entry>
    struct Table {
        Entry **heads = nullptr;
        uint32_t buckets = 0;  ///< a power of two, or 0 before the first entry
        size_t count = 0;      ///< entries held
    };
    template <typename Entry>
    static Entry *lookup(const Table<Entry> &table, const char *name, size_t length, uint32_t hash);
    template <typename Entry>
    static Entry *lookup_short(const Table<Entry> &table, const NameHead &head, uint32_t hash);
    template <typename Entry>
    static void make_room(Table<Entry> &table);
    template <typename Entry>
    static void link_in(Table<Entry> &table, Entry *entry);
    template <typename Entry>
    static void free_table(Table<Entry> &table);
    static char *alloc_entry_block(size_t total);
    /// The filter's bit for a key: the top bits of a multiplicative hash of it.
    static uint32_t prefix_bit(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - NAME_PREFIX_FILTER_LOG2); }
    /// Sets the filter's bit for a name put in either table. Bits are never cleared (a
    /// deleted name leaves its bit set): the filter only ever says "maybe" too often.
    void note_prefix(const char *name);

    /// One bit per key of a name's first bytes that some name of either table has.
    std::array<uint64_t, NAME_PREFIX_FILTER_BITS / 64> prefix_filter{};
    /// A name whose first bytes hold one that ends a name in the text (a universal
    /// character name's backslash): may_hold then says "maybe" to everything.
    bool prefix_filter_off = false;

    Table<MacroDefinition> macros;
    Table<UndefinedName> undefined;
};

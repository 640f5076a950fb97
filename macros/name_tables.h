// The macro table and the known-undefined table: 4096 buckets each, every bucket a list
// sorted by name. A name in neither table leaves every condition on it undecided. The
// tables are filled while a Configuration is built (-D, -U, the load files) and only read
// by the runs that share it.
#pragma once

#include <cstddef>

struct MacroDefinition;

struct UndefinedName {
    UndefinedName *next;
    char *name;  ///< points into the same block
};

constexpr int NAME_TABLE_BUCKETS = 4096;

/// (length + sum of the bytes as signed chars) AND 0xFFF.
int name_bucket(const char *name);
/// Byte-wise comparison as unsigned bytes, the terminating NUL included.
int compare_names(const char *a, const char *b);

class NameTables {
public:
    NameTables() = default;
    ~NameTables();
    NameTables(const NameTables &) = delete;
    NameTables &operator=(const NameTables &) = delete;

    MacroDefinition *find_macro(const char *name) const;
    UndefinedName *find_undefined(const char *name) const;
    /// Adds a definition (the caller has deleted an earlier one); throws OutOfMemory.
    MacroDefinition *install_macro(const char *name, int nparams, const char *params,
                                   const char *replacement);
    /// Adds a name to the known-undefined table; throws OutOfMemory.
    UndefinedName *mark_undefined(const char *name);
    bool delete_macro(const char *name);
    /// Empties both tables (frees every entry).
    void clear();

    MacroDefinition *macro_table[NAME_TABLE_BUCKETS]{};     ///< bucket heads, names ascending
    UndefinedName *undefined_table[NAME_TABLE_BUCKETS]{};  ///< bucket heads, names ascending

private:
    template <typename Entry>
    static Entry **link_walk(Entry **table, const char *name);
    template <typename Entry>
    static Entry *lookup_walk(Entry **table, const char *name);
    static char *alloc_entry_block(size_t total);
    static char *place_text(char *at, const char *text, size_t length);
};

// The macro table and the known-undefined table: 4096 buckets each, every bucket a list
// sorted by name. A name in neither table leaves every condition on it undecided.
#pragma once

struct MacroDefinition;

struct UndefinedName {
    UndefinedName *next;
    char *name;  ///< points into the same block
};

constexpr int NAME_TABLE_BUCKETS = 4096;

extern MacroDefinition *macro_table[NAME_TABLE_BUCKETS];     ///< bucket heads, names ascending
extern UndefinedName *undefined_table[NAME_TABLE_BUCKETS];  ///< bucket heads, names ascending

/// (length + sum of the bytes as signed chars) AND 0xFFF.
int name_bucket(const char *name);

MacroDefinition *find_macro(const char *name);
UndefinedName *find_undefined(const char *name);
MacroDefinition *install_macro(const char *name, int nparams, const char *params,
                               const char *replacement);
UndefinedName *mark_undefined(const char *name);
bool delete_macro(const char *name);

/// Empties both tables (frees every entry).
void reset_name_tables();

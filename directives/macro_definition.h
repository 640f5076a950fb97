// Macro definitions: the record, its replacement-text encoding, and the handlers of
// #define and #undef (run only while a load file is read).
#pragma once

#include <cstdint>

constexpr unsigned char MARK_PARAM = 0x7F;      ///< followed by the 1-based parameter index
constexpr unsigned char MARK_STRINGIZE = 0x1D;  ///< the # operator of a function-like macro
constexpr unsigned char MARK_PASTE = 0x1E;      ///< the ## operator
constexpr unsigned char MARK_NO_EXPAND = 0x1C;  ///< before the macro's own name
constexpr unsigned char MARK_SEPARATOR = 0x1F;  ///< token boundary made by expansion
constexpr unsigned char ARG_END = 0x1B;         ///< ends each collected argument text

constexpr int16_t OBJECT_LIKE = -258;
constexpr int VARIADIC_FLAG = 0x100;
constexpr int MAX_MACRO_PARAMETERS = 255;
constexpr int DEFINITION_BUFFER_SIZE = 65536;

struct MacroDefinition {
    MacroDefinition *next;  ///< next entry of the same bucket
    int16_t nparams;        ///< 0..255 (+VARIADIC_FLAG), or OBJECT_LIKE
    char *params;           ///< names joined by ",", "..." for the variadic one
    char *replacement;      ///< encoded replacement text
    char *name;
};

/// Reads the rest of a #define line (after "define") and installs the macro; false when
/// the definition is refused (reported; the tables are unchanged).
bool parse_define();
/// Reads the rest of an #undef line and updates both tables.
void process_undef();

/// A definition being parsed: its parameter text and the replacement buffer.
struct DefinitionScan {
    int nparams;              ///< count with VARIADIC_FLAG, or OBJECT_LIKE
    char *params;             ///< parameter names joined by ","
    char *params_end;         ///< end of the parameter text's buffer
    char *replacement;        ///< start of the replacement buffer
    char *replacement_end;    ///< end of the replacement buffer
};

bool parse_parameter_list(DefinitionScan &scan);
bool parse_replacement(DefinitionScan &scan, const char *name);
/// 1-based index of the parameter the identifier at `token` names, 0 for none. With
/// `for_replacement`, "__VA_ARGS__" names the variadic parameter too, and a match is
/// rewritten in place as MARK_PARAM and the index (*cursor follows it).
int find_parameter(DefinitionScan &scan, char *token, char **cursor, bool for_replacement);
/// The `#` at `token` becomes MARK_STRINGIZE, then its operand must be a parameter.
bool encode_stringize(DefinitionScan &scan, char *token, char **cursor);
/// The macro's own name at `token` gets MARK_NO_EXPAND in front (*cursor follows it).
void mark_own_name(DefinitionScan &scan, char *token, char **cursor);

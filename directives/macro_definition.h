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

bool parse_define();
void process_undef();
bool parse_parameter_list(int *nparams, char *params, char *params_end);
bool parse_replacement(const char *name, int nparams, const char *params, char *out,
                       char *out_end);

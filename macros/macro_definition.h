// Macro definitions: the record, its replacement-text encoding, and the handlers of
// #define and #undef (run only while a load file is read).
#pragma once

#include <cstdint>

#include "base/name_head.h"
#include "lex/text_marks.h"

constexpr int16_t OBJECT_LIKE = -258;
constexpr int VARIADIC_FLAG = 0x100;
constexpr int MAX_MACRO_PARAMETERS = 255;
constexpr int DEFINITION_BUFFER_SIZE = 65536;

struct MacroDefinition {
    MacroDefinition *next;  ///< next entry of the same bucket
    int16_t nparams;        ///< 0..255 (+VARIADIC_FLAG), or OBJECT_LIKE
    /// Object-like with a replacement that is a short decimal constant (-DA=5): a
    /// condition reads it as the operand itself, without rescanning a text.
    bool plain_constant;
    uint8_t plain_digits;   ///< the constant's digits, when plain_constant
    int32_t plain_value;    ///< and its value, as the constant parser reads it
    char *params;           ///< names joined by ",", "..." for the variadic one
    char *replacement;      ///< encoded replacement text
    char *name;
    uint32_t hash;          ///< name_hash of the name
    NameHead head;          ///< the name's first bytes and its length
};


/// A definition being parsed: its parameter text and the replacement buffer.
struct DefinitionScan {
    int nparams;              ///< count with VARIADIC_FLAG, or OBJECT_LIKE
    char *params;             ///< parameter names joined by ","
    char *params_end;         ///< end of the parameter text's buffer
    char *replacement;        ///< start of the replacement buffer
    char *replacement_end;    ///< end of the replacement buffer
};


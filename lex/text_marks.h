// The bytes macro expansion puts into the texts it hands to the tokenizer: the encoding
// of a replacement text and the marks of a rescan. No source text holds them where they
// act as marks; the tokenizer and the expansion agree on them here.
#pragma once

constexpr unsigned char MARK_PARAM = 0x7F;      ///< followed by the 1-based parameter index
constexpr unsigned char MARK_STRINGIZE = 0x1D;  ///< the # operator of a function-like macro
constexpr unsigned char MARK_PASTE = 0x1E;      ///< the ## operator
constexpr unsigned char MARK_NO_EXPAND = 0x1C;  ///< before the macro's own name
constexpr unsigned char MARK_SEPARATOR = 0x1F;  ///< token boundary made by expansion
constexpr unsigned char ARG_END = 0x1B;         ///< ends each collected argument text


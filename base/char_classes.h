// The character classes of the lexical layer: one bit per byte value, constant.
#pragma once

constexpr unsigned char CHAR_LETTER = 0x01;  ///< A-Z a-z _ and MARK_NO_EXPAND (0x1C)
constexpr unsigned char CHAR_DIGIT = 0x02;
constexpr unsigned char CHAR_DOT = 0x04;
constexpr unsigned char CHAR_PUNCT = 0x08;
constexpr unsigned char CHAR_QUOTE = 0x10;
constexpr unsigned char CHAR_SPACE = 0x20;   ///< HT LF VT FF CR, MARK_SEPARATOR (0x1F), blank

extern const unsigned char char_class_table[256];

inline int char_class(int c) { return char_class_table[static_cast<unsigned char>(c)]; }

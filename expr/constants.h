// Integer and character constants of #if expressions, with C's rules at the width of the
// evaluation (32 or 64 bits) and digit separators between digits.
#pragma once

struct CharCursor {
    const char *next_byte;
    int is_wide;
    int char_bits;  ///< 8 or 16
    int long_ucn;   ///< the character just read was an eight-digit universal name
    int cp932 = 0;  ///< the constant is read as CP932: a double-byte character is its two bytes
    int second_byte = 0;  ///< the next byte is the second of a double-byte character, never an escape
};


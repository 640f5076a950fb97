// Integer and character constants of #if expressions, with C's 32-bit rules.
#pragma once

struct CharCursor {
    const char *next_byte;
    int is_wide;
    int char_bits;  ///< 8 or 16
    int long_ucn;   ///< the character just read was an eight-digit universal name
};


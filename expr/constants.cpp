// Integer and character constants of #if expressions, converted with C's rules at the
// evaluation's width. At 32 bits (a 32-bit long) l and L change nothing and a value beyond
// 31 bits becomes unsigned; at 64 bits (intmax_t) LL and i64 are accepted as well and a
// value beyond 63 bits becomes unsigned. Digit separators (`1'000'000`) are skipped. A
// character constant is an int at either width: it packs up to four bytes (two 16-bit
// units for a wide one).

#include <cstdint>
#include <cstring>

#include "expr/expr_run.h"
#include "lex/cp932.h"
#include "base/diagnostics.h"
#include "base/char_classes.h"

static const char *const MSG_NOT_INTEGER = "Not an integer \"%s\"";
static const char *const MSG_CONSTANT_RANGE = "Constant \"%s\"%.0ld%s out of range";
static const char *const MSG_CHAR_NOT_ACCEPTED = "Integer character constant %s%.0ld%s is not accepted";
static const char *const MSG_WIDE_NOT_ACCEPTED = "Wide character constant %s%.0ld%s is not accepted";
static const char *const MSG_CHAR_MULTI =
    "Multi-character or multi-byte character constant %s%.0ld%s isn't portable";
static const char *const MSG_WIDE_MULTI = "Multi-character wide character constant %s%.0ld%s isn't portable";
static const char *const MSG_ESCAPE_BITS = "%s%ld bits can't represent in escape sequence '%s'";
static const char *const MSG_UCN_VALUE = "UCN cannot specify a value %.0s\"%08lx\"";
static const char *const MSG_UNDEFINED_ESCAPE = "Undefined escape sequence%s %.0ld'%s'";

static const char OCTAL_DIGITS[] = "01234567";
static const char HEX_DIGITS[] = "0123456789abcdef";

/// Longest escape text a message shows; a longer one (many leading zeros) is cut.
constexpr int ESCAPE_TEXT_MAX = 64;

bool ExprRun::constant_warnings_on() { return nonevaluated == 0 && warning_enabled(WARN_BASIC); }

int ExprRun::fold_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

/// Value of c in the digit string, or -1; the NUL ending the text is never a digit.
int ExprRun::digit_in(const char *digits, unsigned char c) {
    if (c == 0) return -1;
    const char *p = std::strchr(digits, fold_lower(c));
    return p ? static_cast<int>(p - digits) : -1;
}

void ExprRun::reject_integer(const char *text) {
    diag_error(MSG_NOT_INTEGER, text, 0, nullptr);
    current_operand.sign = -1;
}

/// Value of the digit c in `base`, or -1: '\'' and the NUL are digits of no base.
int ExprRun::digit_of(unsigned char c, uint64_t base) {
    int folded = fold_lower(c);
    int digit = folded >= 'a' ? folded - 'a' + 10 : folded - '0';
    return digit >= 0 && static_cast<uint64_t>(digit) < base ? digit : -1;
}

/// The byte before a separator is always in the text, since a constant starts with a
/// digit. For `0x'1` and `0b'1` it is the letter of the prefix, no digit; for the octal
/// `0'7` it is the leading 0, an octal digit.
const unsigned char *ExprRun::skip_separator(const unsigned char *p, uint64_t base) {
    if (digit_of(p[-1], base) < 0 || digit_of(p[1], base) < 0) return nullptr;
    return p + 1;
}

/// What may follow the digits: a run of u, U, l and L with at most one u at either width
/// (1LL, 1lul, 1uL; at 32 bits l and LL change nothing), and at 64 bits also the Windows
/// compilers' i64 with an optional u in front (1i64, 1ui64, 1UI64).
bool ExprRun::is_suffix(const unsigned char *p, bool *has_u) {
    *has_u = false;
    if (width.bits == 64) {
        const unsigned char *q = p;
        if (*q == 'u' || *q == 'U') ++q;
        if ((q[0] == 'i' || q[0] == 'I') && q[1] == '6' && q[2] == '4' && q[3] == 0) {
            *has_u = q != p;
            return true;
        }
    }
    for (; *p; ++p) {
        if (*p == 'u' || *p == 'U') {
            if (*has_u) return false;
            *has_u = true;
        } else if (*p != 'l' && *p != 'L') {
            return false;
        }
    }
    return true;
}

void ExprRun::parse_integer_constant(const char *text) {
    current_operand = {0, 1};
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if (!(char_class(p[0]) & CHAR_DIGIT)) return reject_integer(text);

    uint64_t base = 10;
    if (p[0] == '0') {
        if (p[1] == 'x' || p[1] == 'X') {
            base = 16;
            p += 2;
        } else if (p[1] == 'b' || p[1] == 'B') {
            // A binary constant (`0b1010` is 10): at least one binary digit follows.
            if (p[2] != '0' && p[2] != '1') return reject_integer(text);
            base = 2;
            p += 2;
        } else if (p[1] == 0) {
            return;
        } else {
            base = 8;
            p += 1;
        }
    }

    uint64_t value = 0;
    for (;; ++p) {
        if (*p == '\'') {
            p = skip_separator(p, base);
            if (!p) return reject_integer(text);
        }
        int digit = digit_of(*p, base);
        if (digit < 0) break;
        // Beyond the width when value * base + digit exceeds all ones; asked so that no
        // wider type is needed at 64 bits.
        if (value > (width.all_ones - static_cast<uint64_t>(digit)) / base && nonevaluated == 0) {
            diag_error(MSG_CONSTANT_RANGE, text, 0, nullptr);
            current_operand.sign = -1;
            return;
        }
        value = (value * base + static_cast<uint64_t>(digit)) & width.all_ones;
    }

    bool has_u = false;
    if (!is_suffix(p, &has_u)) return reject_integer(text);
    current_operand.value_bits = value;
    current_operand.sign = !has_u && value < width.sign_bit ? 1 : 0;
}

/// Copies the escape from its backslash up to the cursor for a message.
void ExprRun::escape_text(char *dst, const char *start, const char *end) {
    size_t n = static_cast<size_t>(end - start);
    if (n > ESCAPE_TEXT_MAX) n = ESCAPE_TEXT_MAX;
    std::memcpy(dst, start, n);
    dst[n] = 0;
}

/// The backslash stands for itself, and the bytes after it are read as further
/// characters: '\q' is the two characters backslash and q.
long ExprRun::undefined_escape(CharCursor *cursor, const char *start) {
    if (constant_warnings_on()) {
        char text[ESCAPE_TEXT_MAX + 1];
        escape_text(text, start, cursor->next_byte);
        diag_warning(MSG_UNDEFINED_ESCAPE, nullptr, 0, text);
    }
    cursor->next_byte = start + 1;
    return '\\';
}

long ExprRun::escape_too_wide(CharCursor *cursor, const char *start, uint32_t v) {
    if (nonevaluated != 0) return v;
    char text[ESCAPE_TEXT_MAX + 1];
    escape_text(text, start, cursor->next_byte);
    diag_error(MSG_ESCAPE_BITS, nullptr, cursor->char_bits, text);
    return -1;
}

long ExprRun::simple_escape(int e) {
    switch (e) {
    case '"': case '\'': case '?': case '\\': return e;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
    }
}

long ExprRun::read_constant_char(CharCursor *cursor) {
    const char *start = cursor->next_byte;
    cursor->long_ucn = 0;
    unsigned char b = static_cast<unsigned char>(*cursor->next_byte);
    if (b == 0) return -1;  // callers stop at the end of the text; never read past it
    ++cursor->next_byte;
    // '表' is the two-character constant 0x955C: its 0x5C is a byte, not an escape.
    if (cursor->second_byte) {
        cursor->second_byte = 0;
        return b;
    }
    if (cursor->cp932 && cp932_pair_at(cursor->next_byte - 1)) {
        cursor->second_byte = 1;
        return b;
    }
    if (b != '\\') return b;

    unsigned char e = static_cast<unsigned char>(*cursor->next_byte);
    if (e == 0) return undefined_escape(cursor, start);
    ++cursor->next_byte;
    long simple = simple_escape(e);
    if (simple >= 0) return simple;

    const char *digits;
    int bits_per_digit, max_digits;
    uint32_t v = 0;
    int n = 0;
    if (e >= '0' && e <= '7') {
        digits = OCTAL_DIGITS, bits_per_digit = 3, max_digits = 3;
        v = e - '0';
        n = 1;
    } else if (e == 'x') {
        digits = HEX_DIGITS, bits_per_digit = 4, max_digits = 0;  // no limit
    } else if (e == 'u') {
        digits = HEX_DIGITS, bits_per_digit = 4, max_digits = 4;
    } else if (e == 'U') {
        digits = HEX_DIGITS, bits_per_digit = 4, max_digits = 8;
    } else {
        return undefined_escape(cursor, start);
    }
    bool ucn = e == 'u' || e == 'U';

    bool excess = false;
    while (max_digits == 0 || n < max_digits) {
        int d = digit_in(digits, static_cast<unsigned char>(*cursor->next_byte));
        if (d < 0) break;
        ++cursor->next_byte;
        v = (v << bits_per_digit) | static_cast<uint32_t>(d);
        ++n;
        if (!ucn && v > 0xFFFF) {
            if (nonevaluated == 0) return escape_too_wide(cursor, start, v);
            excess = true;
        }
    }

    if (excess) return escape_too_wide(cursor, start, v & 0xFFFF);
    if (ucn) {
        if (n < max_digits) return undefined_escape(cursor, start);
        if ((v < 0xA0 || (v >= 0xD800 && v <= 0xDFFF)) && nonevaluated == 0)
            diag_error(MSG_UCN_VALUE, nullptr, static_cast<long>(v), nullptr);
        if (e == 'U') cursor->long_ucn = 1;
        // The all-ones value is the failure mark itself: such a constant is rejected.
        return v == 0xFFFFFFFFu ? -1 : static_cast<long>(v);
    }
    if (e == 'x' && n == 0) return undefined_escape(cursor, start);
    if (!cursor->is_wide && v > 0xFF) return escape_too_wide(cursor, start, v & 0xFF);
    return v;
}

void ExprRun::parse_char_constant(const char *text) {
    current_operand = {0, 1};
    CharCursor cursor;
    cursor.is_wide = text[0] == 'L';
    const char *p = text + (cursor.is_wide ? 1 : 0);
    cursor.next_byte = *p == '\'' ? p + 1 : p;
    cursor.char_bits = cursor.is_wide ? 16 : 8;
    cursor.long_ucn = 0;
    cursor.cp932 = line_cp932;

    // Nothing between the quotes (''), or a lone quote at the line end: no character to
    // take, and the reader of the directive line has already reported the literal.
    if (*cursor.next_byte == '\'' || *cursor.next_byte == 0) {
        current_operand.sign = -1;
        return;
    }

    long first = read_constant_char(&cursor);
    if (first < 0) {
        current_operand.sign = -1;
        return;
    }
    uint32_t value = static_cast<uint32_t>(first);
    int shift = cursor.long_ucn ? 32 : cursor.char_bits;
    int extra = 0;
    while (*cursor.next_byte != '\'' && *cursor.next_byte != 0) {
        long c = read_constant_char(&cursor);
        if (c < 0) {
            current_operand.sign = -1;
            return;
        }
        // A shift of 32 pushes the old value out entirely: after '\U0001F600' nothing fits.
        uint32_t packed = shift >= 32 ? static_cast<uint32_t>(c)
                                      : (value << shift) | static_cast<uint32_t>(c);
        uint32_t kept = shift >= 32 ? 0 : packed >> shift;
        if (value > kept && nonevaluated == 0) {
            diag_error(cursor.is_wide ? MSG_WIDE_NOT_ACCEPTED : MSG_CHAR_NOT_ACCEPTED, text, 0, nullptr);
            current_operand.sign = -1;
            return;
        }
        value = packed;
        shift = cursor.long_ucn ? 32 : cursor.char_bits;
        ++extra;
    }
    current_operand.value_bits = value;
    // At 64 bits every character constant is a positive value of intmax_t.
    current_operand.sign = value < width.sign_bit ? 1 : 0;
    if (extra != 0 && constant_warnings_on())
        diag_warning(cursor.is_wide ? MSG_WIDE_MULTI : MSG_CHAR_MULTI, text, 0, nullptr);
}

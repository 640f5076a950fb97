// The tokenizer of directive text: bytes from the input-source stack, one preprocessing
// token at a time (identifiers with universal character names, numbers, literals,
// operators). The literal readers themselves live in literals.cpp.

#include <array>
#include <cstddef>
#include <cstring>

#include "lex/lex_run.h"
#include "lex/quote_openings.h"
#include "lex/cp932.h"
#include "base/diagnostics.h"
#include "base/char_classes.h"

// ---- state of the lexical layer ---------------------------------------------------------


namespace {
constexpr int IDENTIFIER_MASK = CHAR_LETTER | CHAR_DIGIT;          // continue an identifier
constexpr int NUMBER_MASK = CHAR_LETTER | CHAR_DIGIT | CHAR_DOT;   // continue a number
}  // namespace

// ---- reading bytes ----------------------------------------------------------------------

int LexRun::next_char_past_text_end() {
    for (;;) {
        InputSource *source = source_top;
        if (!source) return 0;
        int c = static_cast<signed char>(*source->read_pos);
        if (c != 0) {
            ++source->read_pos;
            return c;
        }
        if (source->handle) return 0;
        source_pop();
    }
}

int LexRun::skip_blanks_past_text_end() {
    for (;;) {
        const int c = next_char_past_text_end();
        if (c != ' ' && c != MARK_SEPARATOR) return c;
        // The blanks of the next text in one loop, as skip_blank_chars takes them.
        if (source_top)
            if (const int next = skip_blanks_of_text()) return next;
    }
}

/// The next byte of the top source without consuming it and without leaving the source:
/// a look-ahead of two bytes must not push back into a source that is already popped.
int LexRun::peek_source_char() {
    return source_top ? static_cast<signed char>(*source_top->read_pos) : 0;
}

static int is_ucn_letter(int c) { return c == 'u' || c == 'U'; }

int LexRun::reading_file() { return source_top && source_top->handle; }

// ---- identifiers --------------------------------------------------------------------

/// An identifier being scanned into the run's identifier_buffer: bytes beyond the buffer
/// are counted but dropped.
struct LexRun::IdentifierScan {
    char *identifier_buffer;  // the run's buffer
    int length;    // bytes kept in identifier_buffer
    long offered;  // bytes the identifier has

    void keep(int c) {
        if (length < IDENTIFIER_BUFFER_SIZE) identifier_buffer[length++] = static_cast<char>(c);
        ++offered;
    }
    void keep_run(const char *bytes, long n) {
        long room = IDENTIFIER_BUFFER_SIZE - length;
        long kept = n < room ? n : room;
        if (kept > 0) {
            std::memcpy(identifier_buffer + length, bytes, static_cast<size_t>(kept));
            length += static_cast<int>(kept);
        }
        offered += n;
    }
};

static int hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The digits of a universal character name after its "\u" or "\U"; 0 when a byte that is
/// not a hexadecimal digit ends the identifier before it (`\u00C0x` is still one name of
/// seven bytes, `\u00G` ends after "\u00").
int LexRun::read_ucn_digits(IdentifierScan &scan, int digits) {
    unsigned long value = 0;
    for (int i = 0; i < digits; ++i) {
        int c = next_source_char();
        int v = hex_digit_value(c);
        if (v < 0) {
            put_back(c);
            if (reading_file()) diag_error("Illegal UCN sequence.", nullptr, 0, nullptr);
            return 0;
        }
        scan.keep(c);
        value = value * 16 + static_cast<unsigned long>(v);
    }
    if ((value < 0xA0 || (value >= 0xD800 && value <= 0xDFFF)) && reading_file())
        diag_error("UCN cannot specify the value %.0s\"%08lx\"", nullptr, static_cast<long>(value), nullptr);
    return 1;
}

void LexRun::read_identifier(int first) {
    // Most names stand whole in the top source's text, ended there by a byte that is
    // neither a backslash (a universal character name may go on) nor the end of that text
    // (the name may go on in the source below): one loop takes them, as the steps below
    // would.
    if (InputSource *source = source_top; source && first != '\\') {
        const char *run = source->read_pos;
        if (const char *q = whole_name_end()) {
            const long rest = q - run;
            identifier_buffer[0] = static_cast<char>(first);
            std::memcpy(identifier_buffer + 1, run, static_cast<size_t>(rest));
            identifier_buffer[rest + 1] = 0;
            identifier_length = static_cast<int>(rest + 1);
            ++identifiers_read;
            source->read_pos = const_cast<char *>(q);
            return;
        }
    }
    IdentifierScan scan{identifier_buffer, 0, 0};
    int c = first;
    for (;;) {
        if (c == '\\') {
            int letter = peek_source_char();
            if (!is_ucn_letter(letter)) {
                source_unget();  // the backslash is a token of its own
                break;
            }
            next_source_char();
            scan.keep('\\');
            scan.keep(letter);
            if (!read_ucn_digits(scan, letter == 'u' ? 4 : 8)) break;
        } else {
            scan.keep(c);
        }
        // The bytes of a name mostly follow one another in the top source's text: take
        // them in one go. What ends the run (a backslash, the end of a text source) is
        // left to the byte-wise steps.
        if (InputSource *source = source_top) {
            const char *run = source->read_pos;
            const char *q = run;
            while (char_class(*q) & IDENTIFIER_MASK) ++q;
            scan.keep_run(run, q - run);
            source->read_pos = const_cast<char *>(q);
        }
        c = next_source_char();
        if (!(char_class(c) & IDENTIFIER_MASK) && c != '\\') {
            put_back(c);
            break;
        }
    }
    identifier_buffer[scan.length] = 0;
    identifier_length = scan.length;
    ++identifiers_read;
    if (scan.offered > IDENTIFIER_BUFFER_SIZE && warning_enabled(WARN_BASIC))
        diag_warning("Too long identifier stuffed to \"%s\"", identifier_buffer, 0, nullptr);
}

// ---- numbers ------------------------------------------------------------------------

/// A sign right after an exponent letter belongs to the number: `1.5e-3` and `0x1e+1`
/// are one token each. So does a digit separator, a `'` followed by a digit or a letter:
/// `1'000'000` and `0x7f'ff` are one number each, while in `1''0` and in `x = 1'` the
/// quote after the 1 starts a character constant (the byte after it is looked at in the
/// current source only, as an operator's third byte is).
char *LexRun::read_pp_number(int first, char *position, char *limit) {
    char *p = position;
    int c = first;
    for (;;) {
        if (limit - p < 2) diag_fatal("Too long numeric", nullptr, 0, nullptr);
        *p++ = static_cast<char>(c);
        int previous = c;
        c = next_source_char();
        int sign = (c == '+' || c == '-') &&
                   (previous == 'E' || previous == 'e' || previous == 'P' || previous == 'p');
        int separator = c == '\'' && (char_class(peek_source_char()) & IDENTIFIER_MASK);
        if (!sign && !separator && !(char_class(c) & NUMBER_MASK)) break;
    }
    put_back(c);
    *p = 0;
    return p;
}

// ---- operators ----------------------------------------------------------------------

namespace {
enum HashRule : int {
    ANY_TIME,        // the row holds whatever is being parsed
    WHEN_DEFINING,   // only while a definition is parsed or a macro call is open
    OTHERWISE,       // only outside that
};

/// One first byte of an operator: its code alone, and the second bytes that extend it.
struct OperatorRow {
    char first;
    HashRule rule;
    int complete;      // 1: the byte is the whole operator, nothing is read ahead
    int alone;         // code when no second byte extends it
    char second[4];    // bytes that make a two-byte operator (NUL-terminated list)
    int pair[3];       // the code each of them gives
};

/// A third byte that extends a two-byte operator; `required`: without it the pair is no
/// operator, and the first byte stands alone (`..x` is "." "." "x").
struct TripleRow {
    char first;
    char second;
    char third;
    int code;
    int required;
};

constexpr OperatorRow OPERATOR_TABLE[] = {
    // first rule          complete alone            second  pair codes
    {'(', ANY_TIME,      1, OP_LPAREN,      "",     {}},
    {')', ANY_TIME,      1, OP_RPAREN,      "",     {}},
    {'?', ANY_TIME,      1, OP_QUESTION,    "",     {}},
    {'~', ANY_TIME,      1, OP_COMPL,       "",     {}},
    {',', ANY_TIME,      1, OP_PUNCTUATOR,  "",     {}},
    {';', ANY_TIME,      1, OP_PUNCTUATOR,  "",     {}},
    {'[', ANY_TIME,      1, OP_PUNCTUATOR,  "",     {}},
    {']', ANY_TIME,      1, OP_PUNCTUATOR,  "",     {}},
    {'{', ANY_TIME,      1, OP_PUNCTUATOR,  "",     {}},
    {'}', ANY_TIME,      1, OP_PUNCTUATOR,  "",     {}},
    {'!', ANY_TIME,      0, OP_NOT,         "=",    {OP_NE}},
    {'#', WHEN_DEFINING, 0, OP_STRINGIZE,   "#",    {OP_PASTE}},
    {'#', OTHERWISE,     1, OP_PUNCTUATOR,  "",     {}},
    {'%', ANY_TIME,      0, OP_MOD,         "=",    {OP_OTHER_PAIR}},
    {'&', ANY_TIME,      0, OP_BITAND,      "&=",   {OP_AND, OP_OTHER_PAIR}},
    {'*', ANY_TIME,      0, OP_MUL,         "=",    {OP_OTHER_PAIR}},
    {'+', ANY_TIME,      0, OP_ADD,         "+=",   {OP_OTHER_PAIR, OP_OTHER_PAIR}},
    {'-', ANY_TIME,      0, OP_SUB,         "-=>",  {OP_OTHER_PAIR, OP_OTHER_PAIR, OP_OTHER_PAIR}},
    {'.', ANY_TIME,      0, OP_PUNCTUATOR,  ".",    {OP_ELLIPSIS}},
    {'/', ANY_TIME,      0, OP_DIV,         "=",    {OP_OTHER_PAIR}},
    {':', ANY_TIME,      0, OP_COLON,       "",     {}},
    {'<', ANY_TIME,      0, OP_LT,          "<=",   {OP_SHL, OP_LE}},
    {'=', ANY_TIME,      0, OP_PUNCTUATOR,  "=",    {OP_EQ}},
    {'>', ANY_TIME,      0, OP_GT,          "=>",   {OP_GE, OP_SHR}},
    {'^', ANY_TIME,      0, OP_BITXOR,      "=",    {OP_OTHER_PAIR}},
    {'|', ANY_TIME,      0, OP_BITOR,       "|=",   {OP_OR, OP_OTHER_PAIR}},
};

constexpr TripleRow TRIPLE_TABLE[] = {
    // first second third  code              required
    {'<', '<', '=', OP_OTHER_TRIPLE, 0},
    {'>', '>', '=', OP_OTHER_TRIPLE, 0},
    {'.', '.', '.', OP_ELLIPSIS,     1},
};

/// Row used for a byte the table does not hold: one byte, a punctuator.
constexpr OperatorRow LONE_PUNCTUATOR = {0, ANY_TIME, 1, OP_PUNCTUATOR, "", {}};

constexpr int OPERATOR_ROWS = static_cast<int>(sizeof OPERATOR_TABLE / sizeof OPERATOR_TABLE[0]);

/// The first row of each byte in OPERATOR_TABLE, -1 for none: every operator of a
/// condition finds its row in one step. The rows of one byte stand together ('#').
constexpr std::array<signed char, 256> FIRST_ROW_OF = [] {
    std::array<signed char, 256> first{};
    first.fill(-1);
    for (int i = OPERATOR_ROWS - 1; i >= 0; --i)
        first[static_cast<unsigned char>(OPERATOR_TABLE[i].first)] = static_cast<signed char>(i);
    return first;
}();
}  // namespace

/// `#` and `##` are the operators of a replacement text while a definition is parsed or
/// a macro call is open; in `#if` text `#` is a plain punctuator.
int LexRun::hash_operators_apply() { return parsing_definition == 1 || macro_call_line != 0; }

/// 1 for a row whose byte has a further row after it: which of them holds depends on what
/// is being parsed ('#').
constexpr std::array<bool, OPERATOR_ROWS> ROW_HAS_ALTERNATIVE = [] {
    std::array<bool, OPERATOR_ROWS> alternative{};
    for (int i = 0; i + 1 < OPERATOR_ROWS; ++i) alternative[i] = OPERATOR_TABLE[i + 1].first == OPERATOR_TABLE[i].first;
    return alternative;
}();

/// The row of an operator's first byte. `hash_operators_apply` is asked only for a byte
/// with rows for either case: every operator of a condition is found in one step.
template <typename HashOperators>
static const OperatorRow &operator_row(int first, HashOperators hash_operators_apply) {
    const int start = FIRST_ROW_OF[static_cast<unsigned char>(first)];
    if (start < 0) return LONE_PUNCTUATOR;
    if (!ROW_HAS_ALTERNATIVE[start] && OPERATOR_TABLE[start].rule == ANY_TIME) return OPERATOR_TABLE[start];
    const bool hash_operators = hash_operators_apply();
    for (int i = start; i < OPERATOR_ROWS && OPERATOR_TABLE[i].first == first; ++i) {
        const OperatorRow &row = OPERATOR_TABLE[i];
        if (row.rule == WHEN_DEFINING && !hash_operators) continue;
        if (row.rule == OTHERWISE && hash_operators) continue;
        return row;
    }
    return LONE_PUNCTUATOR;
}

/// The index of `second` among the bytes that extend `row` to a pair, or -1.
static int pair_index(const OperatorRow &row, int second) {
    if (second == 0) return -1;
    for (int pair = 0; row.second[pair]; ++pair)
        if (row.second[pair] == second) return pair;
    return -1;
}

static const TripleRow *triple_row(int first, int second) {
    for (const TripleRow &row : TRIPLE_TABLE)
        if (row.first == first && row.second == second) return &row;
    return nullptr;
}

/// Scans the operator starting with `first` into text (up to three bytes, no NUL);
/// returns its length and sets operator_code. A third byte is only looked at in the
/// current source, so that "." "." is pushed back without leaving that source.
int LexRun::scan_operator(int first, char text[3]) {
    const OperatorRow &row = operator_row(first, [this] { return hash_operators_apply() != 0; });
    text[0] = static_cast<char>(first);
    operator_code = row.alone;
    if (row.complete) return 1;
    int second = next_source_char();
    const int pair = pair_index(row, second);
    if (pair < 0) {
        put_back(second);
        return 1;
    }
    text[1] = static_cast<char>(second);
    operator_code = row.pair[pair];
    const TripleRow *triple = triple_row(first, second);
    if (!triple) return 2;
    if (peek_source_char() == triple->third) {
        text[2] = static_cast<char>(next_source_char());
        operator_code = triple->code;
        return 3;
    }
    if (!triple->required) return 2;
    source_unget();  // the second byte, read from the current source
    operator_code = row.alone;
    return 1;
}

/// What operator_in_text needs of a first byte beyond its row, read off the tables above:
/// whether what is parsed decides its row ('#'), and whether a third byte may follow it.
struct FirstByteLook {
    bool asks_context;
    bool may_triple;
};
constexpr std::array<FirstByteLook, 256> FIRST_BYTE_LOOK = [] {
    std::array<FirstByteLook, 256> look{};
    for (int i = 0; i < OPERATOR_ROWS; ++i)
        if (ROW_HAS_ALTERNATIVE[i] || OPERATOR_TABLE[i].rule != ANY_TIME)
            look[static_cast<unsigned char>(OPERATOR_TABLE[i].first)].asks_context = true;
    for (const TripleRow &row : TRIPLE_TABLE) look[static_cast<unsigned char>(row.first)].may_triple = true;
    return look;
}();

int LexRun::operator_in_text(const char *p, int *code) {
    const int first = static_cast<unsigned char>(p[0]);
    // Most operators of a condition are found from their row alone: `(`, `)`, `&&`, `==`.
    const int start = FIRST_ROW_OF[first];
    const FirstByteLook look = FIRST_BYTE_LOOK[first];
    const OperatorRow &row = start < 0                ? LONE_PUNCTUATOR
                             : !look.asks_context ? OPERATOR_TABLE[start]
                                                  : operator_row(first, [this] { return hash_operators_apply() != 0; });
    *code = row.alone;
    const int pair = row.complete ? -1 : pair_index(row, p[1]);
    if (pair < 0) return 1;
    *code = row.pair[pair];
    const TripleRow *triple = look.may_triple ? triple_row(first, p[1]) : nullptr;
    if (!triple) return 2;
    if (p[2] == triple->third) {
        *code = triple->code;
        return 3;
    }
    if (!triple->required) return 2;
    *code = row.alone;
    return 1;
}

char *LexRun::read_operator(int first, char *position) {
    char text[3];
    int length = scan_operator(first, text);
    std::memcpy(position, text, static_cast<size_t>(length));
    position[length] = 0;
    return position + length;
}

// ---- tokens -------------------------------------------------------------------------

void LexRun::buffer_overflowed() { diag_fatal("Buffer overflowed", nullptr, 0, nullptr); }

/// Writes `length` bytes and a NUL at p, or stops with "Buffer overflowed".
char *LexRun::put_token_text(char *p, char *limit, const char *text, size_t length) {
    if (limit - p < static_cast<std::ptrdiff_t>(length) + 1) buffer_overflowed();
    std::memcpy(p, text, length);
    p[length] = 0;
    return p + length;
}

/// put_token_text for the one to three bytes of an operator, stored one by one.
char *LexRun::put_operator_text(char *p, char *limit, const char text[3], int length) {
    if (limit - p < length + 1) buffer_overflowed();
    p[0] = text[0];
    if (length > 1) p[1] = text[1];
    if (length > 2) p[2] = text[2];
    p[length] = 0;
    return p + length;
}

/// A raw string literal of a logical line, whose prefix is the name just read: the top
/// source's read_pos is at its quote. The literal is one token through its closing
/// `)delimiter"` (line ends included: the lines of a directive are one text here), or to
/// the end of the text when it does not close. Null, with nothing read, when the quote
/// opens no raw string (`R"x y(`).
char *LexRun::read_raw_token(char *p, char *limit) {
    const char *quote = source_top->read_pos;
    const int length = raw_delimiter_length(quote);
    if (length < 0) return nullptr;
    const char *end = quote + length + 2;
    while (*end && !(*end == ')' && raw_string_closes_at(end, quote + 1, length))) ++end;
    if (*end) end += length + 2;
    p = put_token_text(p, limit, quote, static_cast<size_t>(end - quote));
    source_top->read_pos = const_cast<char *>(end);
    return p;
}

TokenKind LexRun::read_operator_token(int first, char **position, char *limit) {
    char text[3];
    const int length = scan_operator(first, text);
    *position = put_operator_text(*position, limit, text, length);
    return TOKEN_OPERATOR;
}

TokenKind LexRun::read_token_by_class(int first, char **position, char *limit) {
    char *p = *position;
    int cls = char_class(first);
    TokenKind kind;

    if (first == 'L') {
        int c = next_source_char();
        if (c == '"' || c == '\'') {
            // A prefixed literal: `L"x"` is one token; u8, u and U are not prefixes.
            put_token_text(p, limit, "L", 1);
            *position = scan_quotation(c, p + 1, limit, 0, QUOTE_TOKEN);
            return c == '"' ? TOKEN_WIDE_STRING : TOKEN_WIDE_CHAR;
        }
        put_back(c);
    }

    if (cls & CHAR_LETTER || (first == '\\' && is_ucn_letter(peek_source_char()))) {
        read_identifier(first);
        const size_t length = static_cast<size_t>(identifier_length);
        p = put_token_text(p, limit, identifier_buffer, length);
        kind = TOKEN_IDENTIFIER;
        if (source_top && *source_top->read_pos == '"' && raw_prefix_before(identifier_buffer, identifier_buffer + length) ==
                                                               static_cast<int>(length)) {
            if (char *end = read_raw_token(p, limit)) {
                *position = end;
                return identifier_buffer[0] == 'L' ? TOKEN_WIDE_STRING : TOKEN_STRING;
            }
        }
    } else if (cls & CHAR_QUOTE) {
        p = scan_quotation(first, p, limit, 0, QUOTE_TOKEN);
        kind = first == '"' ? TOKEN_STRING : TOKEN_CHAR;
    } else if (cls & (CHAR_DOT | CHAR_DIGIT)) {
        int number = cls & CHAR_DIGIT;
        if (!number) {
            int c = next_source_char();
            put_back(c);
            number = char_class(c) & CHAR_DIGIT;
        }
        if (number) {
            p = read_pp_number(first, p, limit);
            kind = TOKEN_NUMBER;
        } else {
            char text[3];
            int length = scan_operator(first, text);
            p = put_operator_text(p, limit, text, length);
            kind = TOKEN_OPERATOR;
        }
    } else if (cls & CHAR_PUNCT) {
        return read_operator_token(first, position, limit);
    } else if (line_cp932 && cp932_lead(static_cast<unsigned char>(first)) &&
               cp932_trail(static_cast<unsigned char>(peek_source_char()))) {
        // A double-byte character is one token: its second byte is no letter and no
        // operator (`機A` is not followed by the name A).
        const char pair[2] = {static_cast<char>(first), static_cast<char>(next_source_char())};
        p = put_token_text(p, limit, pair, 2);
        kind = TOKEN_OTHER;
    } else {
        char byte = static_cast<char>(first);
        p = put_token_text(p, limit, &byte, 1);
        int separator = (cls & CHAR_SPACE) || static_cast<unsigned char>(first) == MARK_STRINGIZE ||
                        static_cast<unsigned char>(first) == MARK_PASTE;
        kind = separator ? TOKEN_SEPARATOR : TOKEN_OTHER;
    }
    *position = p;
    return kind;
}

void LexRun::drop_rest_of_directive() {
    while (source_top && !source_top->handle) source_pop();
    if (source_top) source_top->read_pos += std::strlen(source_top->read_pos);
}

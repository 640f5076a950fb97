// The scans of the direct reading: where literals and comments close on a line, whether
// a directive line holds anything the line-by-line reading would say a word about, and
// the recognition of a directive's name and argument, in the input block itself. They
// stop at the NUL put after what was read, so none needs a bound of its own.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/char_classes.h"
#include "base/run_scan.h"
#include "directives/dispatcher.h"
#include "lex/comments.h"
#include "lex/literal_scan.h"
#include "lex/quote_openings.h"
#include "lex/splices.h"

/// Longest #ifdef/#ifndef argument settled here; a longer name goes to dispatch_directive
/// (which also gives the long-identifier warning when it is cut).
constexpr int RECOGNIZED_NAME_MAX = 255;
/// Longest directive name looked at here: every directive is shorter, and an unknown
/// name longer than this may be long enough for the tokenizer's warning.
constexpr int RECOGNIZED_DIRECTIVE_NAME_MAX = 16;

namespace direct_scan {

// ---- scans --------------------------------------------------------------------------

#if defined(VNSIFT_WIDE_SCANS)
template <char Stop>
inline __m128i hits_of(__m128i v) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(Stop));
}
template <char Stop, char Next, char... More>
inline __m128i hits_of(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(Stop)), hits_of<Next, More...>(v));
}
#endif

/// The first byte from `p` on that is one of `Stops`, which always include the NUL: the
/// sentinel at chunk_end ends every scan. Up to 15 bytes past the sentinel may be looked
/// at, which the chunk's slack allows.
template <char... Stops>
inline const char *find_first(const char *p) {
    static_assert(((Stops == 0) || ...), "every scan stops at the sentinel");
#if defined(VNSIFT_WIDE_SCANS)
    for (;;) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int bits = _mm_movemask_epi8(hits_of<Stops...>(v));
        if (bits) return p + __builtin_ctz(static_cast<unsigned>(bits));
        p += 16;
    }
#else
    for (;; ++p)
        if (((*p == Stops) || ...)) return p;
#endif
}

#if defined(VNSIFT_WIDE_SCANS)
/// Which of the BLOCKS * 16 bytes from `p` are one of `Stops`: bit i for byte i.
template <int BLOCKS, char... Stops>
inline uint64_t hits_in(const char *p) {
    uint64_t bits = 0;
    for (int i = 0; i < BLOCKS; ++i)
        bits |= static_cast<uint64_t>(static_cast<unsigned>(
                    _mm_movemask_epi8(hits_of<Stops...>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i))))))
                << (16 * i);
    return bits;
}
#endif

/// find_first, WINDOW bytes (32 or 64) at a time, for a stop most often some tens of bytes
/// away: the end of a directive line (`#elif CFG_FEATURE_042000 <= 1 || defined(X)`, a
/// window of 64), the next directive after a short line of text (32). Sixteen bytes at a
/// time, the loop ended after one to five rounds, as the lengths of the lines came, and
/// its end was mispredicted about once a line. Up to WINDOW - 1 bytes past the sentinel
/// may be looked at, which the chunk's slack allows.
template <int WINDOW, char... Stops>
inline const char *find_first_near(const char *p) {
    static_assert(WINDOW == 32 || WINDOW == 64, "two or four blocks of 16 bytes");
#if defined(VNSIFT_WIDE_SCANS)
    for (;;) {
        const uint64_t bits = hits_in<WINDOW / 16, Stops...>(p);
        if (bits) return p + __builtin_ctzll(bits);
        p += WINDOW;
    }
#else
    return find_first<Stops...>(p);
#endif
}

/// Below this many bytes count_lfs looks at 64 bytes at a time.
constexpr long SHORT_COUNT_BYTES = 256;

/// LFs in [p, end).
inline long count_lfs(const char *p, const char *end) {
    long n = 0;
#if defined(VNSIFT_WIDE_SCANS)
    const __m128i lf = _mm_set1_epi8('\n');
    if (end - p < SHORT_COUNT_BYTES) {
        // The lines since the last directive counted, most often: a mask of their LFs 64
        // bytes at a time, what lies beyond `end` cleared (the chunk's slack makes it
        // readable). The rounds and blocks below ended as randomly as the lines' lengths.
        for (; p < end; p += 64) {
            uint64_t bits = hits_in<4, '\n'>(p);
            if (end - p < 64) bits &= (uint64_t{1} << (end - p)) - 1;
            n += bits_set_64(bits);
        }
        return n;
    }
    const __m128i zero = _mm_setzero_si128();
    const auto lfs_at = [&](const char *q) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)), lf);
    };
    while (end - p >= 16) {
        // Each byte lane counts up to 255 (63 rounds of four blocks, then single blocks)
        // before the lanes are summed.
        __m128i counts = zero;
        for (int rounds = 0; rounds < 63 && end - p >= 64; ++rounds, p += 64) {
            const __m128i pair1 = _mm_add_epi8(lfs_at(p), lfs_at(p + 16));
            const __m128i pair2 = _mm_add_epi8(lfs_at(p + 32), lfs_at(p + 48));
            counts = _mm_sub_epi8(counts, _mm_add_epi8(pair1, pair2));
        }
        for (int blocks = 0; blocks < 3 && end - p >= 16; ++blocks, p += 16) counts = _mm_sub_epi8(counts, lfs_at(p));
        const __m128i sums = _mm_sad_epu8(counts, zero);
        n += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
    if (p < end) {
        // The last bytes in one compare: what lies beyond `end` is masked off (the
        // chunk's slack makes it readable).
        const unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), lf)));
        n += bits_set(bits & ((1u << (end - p)) - 1));
    }
#else
    for (; p < end; ++p) n += *p == '\n';
#endif
    return n;
}

/// The start of the last line that begins in [from, to], after a LF in [from, to); `none`
/// when no LF is there.
inline const char *last_line_start(const char *from, const char *to, const char *none) {
    const char *p = to;
#if defined(VNSIFT_WIDE_SCANS)
    const __m128i lf = _mm_set1_epi8('\n');
    while (p - from >= 16) {
        p -= 16;
        const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), lf));
        if (bits) return p + (31 - __builtin_clz(static_cast<unsigned>(bits))) + 1;
    }
#endif
    while (p > from)
        if (*--p == '\n') return p + 1;
    return none;
}

// ---- what the line-by-line reading would pass without a word -----------------------

/// A byte a literal may hold without a message: no control byte but HT.
inline bool quiet_literal_byte(unsigned char c) { return (c >= 0x20 && c != 0x7F) || c == '\t'; }

/// The end (after the closing quote) of the literal opened at `open`, when it closes on
/// its line with nothing the literal reader would report: no control byte, no escaped
/// line end, not the empty character constant. Null for any other literal, and for a raw
/// string, which the line-by-line reading follows. A digit separator opens nothing: its
/// end is the byte after it. `line` is the start of the line or any later byte before
/// `open` that no number or prefix spans (a directive's '#').
inline const char *quiet_literal_end(const char *line, const char *open) {
    const QuoteOpening opening = quote_opening(line, open);
    if (opening == QuoteOpening::DIGIT_SEPARATOR) return open + 1;
    if (opening == QuoteOpening::RAW_STRING) return nullptr;
    const int quote = static_cast<unsigned char>(*open);
    const char *p = open + 1;
    for (;;) {
        const LiteralStep step = literal_step(p, literal_close(quote), literal_escapes(quote));
        switch (step.event) {
        case LiteralEvent::CLOSE: return quote == '\'' && p == open + 1 ? nullptr : p + 1;
        case LiteralEvent::PLAIN:
        case LiteralEvent::ESCAPE:
            // Every byte quiet: the escaped one too, and a CR between is not.
            for (int i = 0; i < step.length; ++i)
                if (!quiet_literal_byte(static_cast<unsigned char>(p[i]))) return nullptr;
            p += step.length;
            continue;
        default: return nullptr;  // a splice, the line end, the end of what was read
        }
    }
}

/// The end (after "*/") of a "/*" comment whose text starts at `p`, when the comment
/// reader would pass it without a word; null at a NUL (the end of what was read, or a
/// NUL byte) and, while that is warned of, at a "/*" inside it.
inline const char *quiet_comment_end(const char *p, bool nested_warned) {
#if defined(VNSIFT_WIDE_SCANS)
    // Pairs of bytes are compared, so the stars that begin the lines of a comment block
    // do not stop the scan one by one: each position is tested for "*/", for the NUL
    // and, while it is warned of, for "/*" (comment_closes_at and comment_opens_at, 16
    // positions at a time).
    const __m128i star = _mm_set1_epi8('*');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i zero = _mm_setzero_si128();
    for (;;) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(here, star), _mm_cmpeq_epi8(next, slash)),
                                   _mm_cmpeq_epi8(here, zero));
        if (nested_warned)
            hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(here, slash), _mm_cmpeq_epi8(next, star)));
        const int bits = _mm_movemask_epi8(hit);
        if (bits) {
            const char *q = p + __builtin_ctz(static_cast<unsigned>(bits));
            if (*q == '*') return q + 2;
            return nullptr;  // a NUL, or "/*" in a comment: the line-by-line reading warns
        }
        p += 16;
    }
#else
    for (;;) {
        p = nested_warned ? find_first<0, '*', '/'>(p) : find_first<0, '*'>(p);
        if (*p == 0) return nullptr;
        if (comment_closes_at(p)) return p + 2;
        if (comment_opens_at(p)) return nullptr;  // "/*" in a comment: the line-by-line reading warns
        ++p;
    }
#endif
}

/// The same for a comment that must close before its line end.
inline const char *quiet_comment_end_on_line(const char *p, bool nested_warned) {
    for (;;) {
        p = find_first<0, '\n', '*', '/'>(p);
        if (*p == 0 || *p == '\n') return nullptr;
        if (comment_closes_at(p)) return p + 2;
        if (nested_warned && comment_opens_at(p)) return nullptr;
        ++p;
    }
}

inline bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

/// 1 when the collecting would take the directive text [from, end) byte for byte: no blank
/// but single spaces between other bytes (none last), no quote and no slash (so no
/// literal and no comment), no byte from 0x80 up (so nothing the CP932 reading looks at).
/// `#if A && B` is such a text; `#if A  && B`, `#if A\t&& B` and `#if A /* c */` are not.
/// `end` is a LF or the CR before it, so the next byte may be looked at.
inline bool collected_as_it_stands(const char *from, const char *end) {
    if (from == end) return true;
    if (end[-1] == ' ') return false;
#if defined(VNSIFT_WIDE_SCANS)
    const __m128i space = _mm_set1_epi8(' ');
    // \t \v \f \r are 9 and 11 to 13: with the LF, which a text never holds, 9 to 13.
    for (const char *p = from; p < end; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        const __m128i odd = _mm_or_si128(
            _mm_or_si128(bytes_in_range(v, '\t', '\r' - '\t'), _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\''))),
                         _mm_and_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(next, space))));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(odd) | _mm_movemask_epi8(v));
        if (end - p < 16) bits &= (1u << (end - p)) - 1;
        if (bits) return false;
    }
    return true;
#else
    for (const char *p = from; p < end; ++p) {
        const char c = *p;
        if ((blank_byte(c) && c != ' ') || c == '"' || c == '\'' || c == '/' || static_cast<unsigned char>(c) >= 0x80 ||
            (c == ' ' && p[1] == ' '))
            return false;
    }
    return true;
#endif
}

// The identifier bytes the recognizer takes are A-Z a-z 0-9 _; the no-expand mark,
// which the tokenizer also reads as a letter, sends the line the collecting way.
#if !defined(VNSIFT_WIDE_SCANS)
struct NameByteTable {
    bool is[256];
    constexpr NameByteTable() : is{} {
        for (int c = 0; c < 256; ++c)
            is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
};
constexpr NameByteTable NAME_BYTES;
inline bool name_byte(char c) { return NAME_BYTES.is[static_cast<unsigned char>(c)]; }
#endif
inline bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

/// The first byte from `p` on that is not a name byte. Names stand inside a directive
/// line, which ends in a LF before the chunk's slack.
inline const char *name_end_of(const char *p) {
#if defined(VNSIFT_WIDE_SCANS)
    for (;;) {
        const unsigned other = ~ascii_name_bytes_of(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) & 0xFFFFu;
        if (other) return p + __builtin_ctz(other);
        p += 16;
    }
#else
    while (name_byte(*p)) ++p;
    return p;
#endif
}

/// 1 when the byte at `p` surely ends a name for the tokenizer too: not the no-expand
/// mark, and not a backslash, which may go on with a universal character name
/// (`#define\u00e9` is one unknown name to the dispatcher, not #define).
inline bool name_end(const char *p) { return *p != '\\' && !(char_class(*p) & (CHAR_LETTER | CHAR_DIGIT)); }

/// A LF whose line ends in a backslash, or a backslash and a CR, splices the next line on.
/// (The rule of line_ends_in_splice, for a line whose start is not at hand.)
/// Most lines end in neither byte a splice ends in, which one look tells.
inline bool spliced(const char *lf) {
    if (lf[-1] != '\\' && lf[-1] != '\r') return false;
    return splice_length(lf - 1) == 2 || splice_length(lf - 2) == 3;
}


/// Blanks and comments from `p` within the directive line ending at `lf`: where they
/// end (`lf` when a "//" comment takes the rest), or null at a comment that does not
/// close on the line.
inline const char *skip_blanks_and_comments(const char *p, const char *lf, bool nested_warned, int line_comments) {
    for (;;) {
        if (blank_byte(*p)) {
            ++p;
        } else if (comment_opens_at(p)) {
            p = quiet_comment_end_on_line(p + 2, nested_warned);
            if (!p) return nullptr;
        } else if (line_comment_opens_at(p, line_comments)) {
            return lf;
        } else {
            return p;
        }
    }
}

/// 1 when the directive line from `p` to its LF holds nothing the collecting would
/// report: its literals are quiet and close on the line, its comments close on it.
inline bool quiet_line_rest(const char *line, const char *p, bool nested_warned, int line_comments) {
    for (;;) {
        p = find_first<0, '\n', '"', '\'', '/'>(p);
        switch (*p) {
        case '\n': return true;
        case '/':
            if (comment_opens_at(p)) {
                p = quiet_comment_end_on_line(p + 2, nested_warned);
                if (!p) return false;
            } else if (line_comment_opens_at(p, line_comments)) {
                return true;
            } else {
                ++p;
            }
            continue;
        case '"':
        case '\'':
            p = quiet_literal_end(line, p);
            if (!p) return false;
            continue;
        default: return false;  // a NUL byte
        }
    }
}

/// quiet_line_rest, at once where the line is known to be `plain`. (A function, not a
/// closure over these arguments: building that cost every directive line its stores.)
inline bool rest_is_quiet(bool plain, const char *line, const char *rest, bool nested_warned, int line_comments) {
    return plain || quiet_line_rest(line, rest, nested_warned, line_comments);
}

/// A directive line told from its first bytes: `alone`, the name and the line's LF
/// (`endif` LF); otherwise the name, one space and the condition (`if A`, `elif A`).
struct FirstBytesForm {
    uint64_t word;    ///< the bytes, as loaded from the line
    uint64_t mask;    ///< which of them count
    int name_length;  ///< the directive's name, at the start
    DirectiveCode code;
    bool alone;
};

constexpr FirstBytesForm first_bytes_form_of(const char *bytes, DirectiveCode code, bool alone) {
    std::array<unsigned char, 8> word{}, mask{};
    int n = 0;
    for (; bytes[n]; ++n) {
        word[static_cast<size_t>(n)] = static_cast<unsigned char>(bytes[n]);
        mask[static_cast<size_t>(n)] = 255;
    }
    return {std::bit_cast<uint64_t>(word), std::bit_cast<uint64_t>(mask), n - 1, code, alone};
}

constexpr FirstBytesForm FIRST_BYTES_FORMS[] = {
    first_bytes_form_of("endif\n", DIR_ENDIF, true),
    first_bytes_form_of("else\n", DIR_ELSE, true),
    first_bytes_form_of("elif ", DIR_ELIF, false),
    first_bytes_form_of("if ", DIR_IF, false),
};

/// The form the line whose first eight bytes after its '#' are `word` has, or null.
inline const FirstBytesForm *first_bytes_form(uint64_t word) {
    for (const FirstBytesForm &form : FIRST_BYTES_FORMS)
        if ((word & form.mask) == form.word) return &form;
    return nullptr;
}

/// Reads the directive line from the byte after its '#' to its LF, as the collecting
/// and the dispatcher's first steps would; false when the line must be collected.
/// With `continued`, the line ends in a splice and the directive goes on in the next
/// line: only its name is taken from this one, and nothing is said of what follows it.
/// With `plain`, the line is known to hold no quote, slash or NUL byte: nothing in it
/// needs checking.
inline bool recognize_directive(const char *p, const char *lf, bool continued, bool plain, bool nested_warned, int line_comments,
                         char *argument, RecognizedDirective *d) {
    const char *const line = p - 1;  // the '#'
    *d = RecognizedDirective{nullptr, 0, 0, 0, nullptr, -1, nullptr};
    // Most directive lines of a header are `#define NAME ...`, the name one space after
    // the directive's: taken from one compare of the line's first eight bytes (the chunk
    // has room behind every line), with what the steps below would find for it.
    using Bytes = std::array<unsigned char, 8>;
    constexpr uint64_t DEFINE_AND_SPACE = std::bit_cast<uint64_t>(Bytes{'d', 'e', 'f', 'i', 'n', 'e', ' ', 0});
    constexpr uint64_t FIRST_SEVEN = std::bit_cast<uint64_t>(Bytes{255, 255, 255, 255, 255, 255, 255, 0});
    uint64_t first_word;
    std::memcpy(&first_word, p, sizeof first_word);
    if ((first_word & FIRST_SEVEN) == DEFINE_AND_SPACE && name_start(p[7])) {
        d->name = p;
        d->name_length = 6;
        d->directive = DIRECTIVE_INDEX.of_code[DIR_DEFINE];
        if (continued) return rest_is_quiet(plain, line, p + 6, nested_warned, line_comments);
        d->rest = p + 7;
        return rest_is_quiet(plain, line, d->rest, nested_warned, line_comments);
    }
    // So are most lines of a file of conditions: `#endif` and `#else` alone on their line,
    // `#if` and `#elif` with one space before the condition.
    if (const FirstBytesForm *form = first_bytes_form(first_word); form && !continued) {
        const char *after = p + form->name_length;
        if (form->alone || !(blank_byte(after[1]) || after[1] == '/' || after[1] == '\n' || after[1] == 0)) {
            d->name = p;
            d->name_length = form->name_length;
            d->directive = DIRECTIVE_INDEX.of_code[form->code];
            if (form->alone) {
                d->rest_empty = 1;
                return true;
            }
            d->rest = after + 1;
            return rest_is_quiet(plain, line, d->rest, nested_warned, line_comments);
        }
    }
    p = skip_blanks_and_comments(p, lf, nested_warned, line_comments);
    if (!p || (continued && p == lf)) return false;
    if (p == lf) {
        d->line_empty = 1;
        return true;
    }
    if (!name_start(*p)) {
        // No name: a number or an operator. A byte the tokenizer reads as a letter, or a
        // backslash that may start a universal character name, is left to it.
        if (*p == '\\' || (char_class(*p) & CHAR_LETTER)) return false;
        return rest_is_quiet(plain, line, p, nested_warned, line_comments);
    }
    const char *name = p;
    p = name_end_of(p);
    if (!name_end(p) || p - name > RECOGNIZED_DIRECTIVE_NAME_MAX) return false;
    d->name = name;
    d->name_length = static_cast<int>(p - name);
    d->directive = identify_recognized_directive(name, d->name_length);
    if (continued) return rest_is_quiet(plain, line, p, nested_warned, line_comments);
    p = skip_blanks_and_comments(p, lf, nested_warned, line_comments);
    if (!p) return false;
    if (p == lf) {
        d->rest_empty = 1;
        return true;
    }
    d->rest = p;
    // Only #ifdef and #ifndef take a name as their argument; for any other directive
    // the rest of the line is only checked.
    const bool takes_name = (d->name_length == 5 || d->name_length == 6) && name[0] == 'i' && name[1] == 'f';
    if (takes_name && name_start(*p)) {
        const char *word = p;
        p = name_end_of(p);
        const long length = p - word;
        if (!name_end(p)) return false;
        const char *after = skip_blanks_and_comments(p, lf, nested_warned, line_comments);
        if (!after) return false;
        if (after == lf && length <= RECOGNIZED_NAME_MAX) {
            std::memcpy(argument, word, static_cast<size_t>(length));
            argument[length] = 0;
            d->argument = argument;
            return true;
        }
        p = after;
    }
    return rest_is_quiet(plain, line, p, nested_warned, line_comments);
}

}  // namespace direct_scan

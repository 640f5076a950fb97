// Direct reading of ordinary text. The line-by-line reading copies each physical line
// into a text block, walks it, and writes it out in pieces; for the great majority of
// lines (code, comments, and directives such as #define, #include, #ifdef NAME, #else,
// #endif) that work only reproduces the input. Here the same text is read where it lies
// in the input chunk: the bytes that go out unchanged accumulate as one stretch and are
// written in one piece when something is dropped or the reading stops; lines are counted
// only where a count is needed.
//
// A directive is taken here when it is quiet: its literals and comments are ones the
// collecting would pass without a word, each closing on its physical line. Most are
// settled on the spot by dispatch_recognized_directive, which gives the verdict that
// dispatch_directive would give for the collected line; that also settles a directive
// continued by splices when its name alone decides it (a #define of the edited file, any
// directive of a dropped group). The others on one line (an #if, a directive with a
// message) are collected here in one piece and go to dispatch_directive itself, with
// the line number and the line's text where its messages expect them. Everything else
// stops the direct reading at the start of the line concerned (or of the line where the
// comment that holds it began), and the text pass reads from there line by line as it
// always did: a literal or comment with a message of its own or that does not close on
// its line, any other directive over several lines, a NUL byte, a line that the end of
// what was read cuts off. Up to that point the reading has changed nothing that reading
// will not find as it expects.
//
// The byte at chunk_end is set to NUL before reading: every scan below stops at a NUL,
// so each one ends at the end of what was read without a bound of its own, and a NUL
// found before chunk_end is a NUL byte of the input (which the reading leaves alone).
// What was read is no longer than the longest physical line and its line end, so only
// its first line can be too long, which direct_reading_usable checks.

#include <climits>
#include <cstring>

#include "pass/run.h"
#include "lex/comments.h"
#include "lex/splices.h"
#include "lex/literal_scan.h"
#include "base/diagnostics.h"
#include "base/char_classes.h"
#include "base/run_scan.h"

#if defined(__SSE2__) && !defined(VNSIFT_BYTEWISE_SCANS) && !defined(VNSIFT_WIDE_SCANS)
#error "a build with SSE2 scans 16 bytes at once"
#endif

/// Longest #ifdef/#ifndef argument settled here; a longer name goes to dispatch_directive
/// (which also gives the long-identifier warning when it is cut).
constexpr int RECOGNIZED_NAME_MAX = 255;
/// Longest directive name looked at here: every directive is shorter, and an unknown
/// name longer than this may be long enough for the tokenizer's warning.
constexpr int RECOGNIZED_DIRECTIVE_NAME_MAX = 16;

namespace {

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

/// LFs in [p, end).
long count_lfs(const char *p, const char *end) {
    long n = 0;
#if defined(VNSIFT_WIDE_SCANS)
    const __m128i lf = _mm_set1_epi8('\n');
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
const char *last_line_start(const char *from, const char *to, const char *none) {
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
/// line end, not the empty character constant. Null for any other literal.
const char *quiet_literal_end(const char *open) {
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
const char *quiet_comment_end(const char *p, bool nested_warned) {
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
const char *quiet_comment_end_on_line(const char *p, bool nested_warned) {
    for (;;) {
        p = find_first<0, '\n', '*', '/'>(p);
        if (*p == 0 || *p == '\n') return nullptr;
        if (comment_closes_at(p)) return p + 2;
        if (nested_warned && comment_opens_at(p)) return nullptr;
        ++p;
    }
}

inline bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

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
    const __m128i zero = _mm_setzero_si128();
    // c in [lo, lo + span]: c - lo (wrapping) is at most span as an unsigned byte.
    const auto in_range = [&](__m128i v, char lo, char span) {
        return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(lo)), _mm_set1_epi8(span)), zero);
    };
    for (;;) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));  // A-Z and a-z alike
        const __m128i name = _mm_or_si128(_mm_or_si128(in_range(lower, 'a', 'z' - 'a'), in_range(v, '0', 9)),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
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
inline bool spliced(const char *lf) { return splice_length(lf - 1) == 2 || splice_length(lf - 2) == 3; }

}  // namespace

namespace {

/// Blanks and comments from `p` within the directive line ending at `lf`: where they
/// end (`lf` when a "//" comment takes the rest), or null at a comment that does not
/// close on the line.
const char *skip_blanks_and_comments(const char *p, const char *lf, bool nested_warned, int line_comments) {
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
bool quiet_line_rest(const char *p, bool nested_warned, int line_comments) {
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
            p = quiet_literal_end(p);
            if (!p) return false;
            continue;
        default: return false;  // a NUL byte
        }
    }
}

/// Reads the directive line from the byte after its '#' to its LF, as the collecting
/// and the dispatcher's first steps would; false when the line must be collected.
/// With `continued`, the line ends in a splice and the directive goes on in the next
/// line: only its name is taken from this one, and nothing is said of what follows it.
/// With `plain`, the line is known to hold no quote, slash or NUL byte: nothing in it
/// needs checking.
bool recognize_directive(const char *p, const char *lf, bool continued, bool plain, bool nested_warned, int line_comments,
                         char *argument, RecognizedDirective *d) {
    const auto rest_is_quiet = [&](const char *rest) { return plain || quiet_line_rest(rest, nested_warned, line_comments); };
    *d = RecognizedDirective{nullptr, 0, 0, 0, nullptr, -1};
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
        return rest_is_quiet(p);
    }
    const char *name = p;
    p = name_end_of(p);
    if (!name_end(p) || p - name > RECOGNIZED_DIRECTIVE_NAME_MAX) return false;
    d->name = name;
    d->name_length = static_cast<int>(p - name);
    d->directive = identify_recognized_directive(name, d->name_length);
    if (continued) return rest_is_quiet(p);
    p = skip_blanks_and_comments(p, lf, nested_warned, line_comments);
    if (!p) return false;
    if (p == lf) {
        d->rest_empty = 1;
        return true;
    }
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
    return rest_is_quiet(p);
}

}  // namespace

/// Writes [from, to) of the input.
inline void Run::write_stretch(const char *from, const char *to) {
    if (to > from) out.put_bytes(from, static_cast<int>(to - from));
}

/// A quiet directive line the dispatcher must read whole: it is collected here in one
/// piece, as the collecting of the text pass would collect it (blanks and comments one
/// blank, none leading or trailing, a "//" comment dropped, literals as written), and
/// dispatched from the directive buffer with the line where messages and the log expect
/// it, in the source's text block. current_line is set. Returns the verdict.
int Run::dispatch_quiet_line(char *entry, const char *hash, const char *lf, bool nested_warned) {
    InputSource *source = source_top;
    const char *line = last_line_start(entry, hash, entry);
    const size_t line_bytes = static_cast<size_t>(lf + 1 - line);
    std::memcpy(source->buffer, line, line_bytes);
    source->buffer[line_bytes] = 0;

    char *out = directive_buffer;
    int n = 0;
    const auto blank = [&] {
        if (n > 0 && out[n - 1] != ' ') out[n++] = ' ';
    };
    for (const char *p = hash + 1; p < lf;) {
        const char c = *p;
        if (blank_byte(c)) {
            blank();
            ++p;
        } else if (comment_opens_at(p)) {
            blank();
            p = quiet_comment_end_on_line(p + 2, nested_warned);
        } else if (line_comment_opens_at(p, opt.line_comments)) {
            break;
        } else if (c == '"' || c == '\'') {
            const char *end = quiet_literal_end(p);
            std::memcpy(out + n, p, static_cast<size_t>(end - p));
            n += static_cast<int>(end - p);
            p = end;
        } else {
            out[n++] = c;
            ++p;
        }
    }
    if (n > 0 && out[n - 1] == ' ') --n;
    out[n] = '\n';
    out[n + 1] = 0;

    source->read_pos = directive_buffer;
    collecting_directive = 1;
    DirectiveCode code = DIR_NONE;
    const DirectiveVerdict verdict = dispatch_directive(&code);
    collecting_directive = 0;
    source->read_pos = source->buffer;
    return verdict;
}


static_assert(INLINE_CHUNK_SIZE <= MAX_PHYSICAL_LINE + 1, "only the first line of what was read can be too long");

int Run::direct_reading_usable(const InputSource *file_source) {
    if (!direct_reading_enabled || opt.ignore_directives || opt.rcs_keywords || opt.strip_comments || directive_collected_hook)
        return 0;
    if (source_top != file_source || !file_source->handle) return 0;
    const long unread = chunk_end - chunk_pos;
    if (unread <= 0) return 0;
    // Lines are counted without fetch_line's look at the limit and the counter's cap.
    if (opt.max_line_number > 0 && current_line + unread >= opt.max_line_number) return 0;
    if (current_line > LONG_MAX - unread - 1) return 0;
    // A first line longer than the longest physical line gets fetch_line's fatal error.
    if (unread > MAX_PHYSICAL_LINE && !std::memchr(chunk_pos, '\n', MAX_PHYSICAL_LINE)) return 0;
    return 1;
}

void Run::read_directly() {
    char *const entry = chunk_pos;
    *chunk_end = 0;  // the sentinel every scan stops at
    const bool nested_warned = warning_enabled(WARN_BASIC) != 0;
    const long first_line = current_line;  // the number of the line before the first one read here
    char argument[RECOGNIZED_NAME_MAX + 1];

    int writing = writing_on();
    const char *stretch = entry;    // start of the bytes waiting to be written (while writing)
    const char *text_from = entry;  // where the current run of ordinary text began
    const char *restart = entry;    // the last line start in ordinary text up to text_from
    const char *counted_to = entry; // lines are counted up to here...
    long lines = 0;                 // ...and there are this many LFs before it
    const char *stop = entry;       // where ordinary text ends the reading

    for (const char *p = entry;;) {
        const char *s = find_first<0, '"', '\'', '#', '/'>(p);
        if (*s == 0) {
            stop = s;  // the end of what was read, or a NUL byte
            break;
        }
        if (*s == '"' || *s == '\'') {
            const char *end = quiet_literal_end(s);
            if (!end) {
                stop = s;
                break;
            }
            p = end;
            continue;
        }
        if (*s == '/') {
            if (comment_opens_at(s)) {
                // Lines that start inside the comment are no place to stop at.
                restart = last_line_start(text_from, s, restart);
                const char *end = quiet_comment_end(s + 2, nested_warned);
                if (!end) {
                    stop = nullptr;
                    break;
                }
                p = text_from = end;
            } else if (line_comment_opens_at(s, opt.line_comments)) {
                // Runs to its line end, which is ordinary text again.
                const char *end = find_first<0, '\n'>(s + 2);
                if (*end == 0) {
                    stop = s;
                    break;
                }
                p = end + 1;
            } else {
                p = s + 1;
            }
            continue;
        }

        // A '#' outside comments and literals: a directive up to its line end.
        const char *hash = s;
        // Most directive lines hold no literal and no comment: one scan finds their end.
        const char *first_stop = find_first<0, '\n', '"', '\'', '/'>(hash + 1);
        const bool plain = *first_stop == '\n';
        const char *lf = plain ? first_stop : find_first<0, '\n'>(first_stop);
        if (*lf == 0) {
            stop = hash;
            break;
        }
        RecognizedDirective d;
        const bool continued = spliced(lf);
        if (!recognize_directive(hash + 1, lf, continued, plain, nested_warned, opt.line_comments, argument, &d)) {
            stop = hash;
            break;
        }
        // A directive continued by splices ends at the first line end without one; each
        // further line must be quiet on its own.
        long further_lines = 0;
        const char *last_lf = lf;
        while (spliced(last_lf)) {
            const char *next = find_first<0, '\n'>(last_lf + 1);
            if (*next == 0 || !quiet_line_rest(last_lf + 1, nested_warned, opt.line_comments)) break;
            last_lf = next;
            ++further_lines;
        }
        if (spliced(last_lf)) {
            stop = hash;
            break;
        }
        // The lines before it are counted only when the dispatcher records the number
        // or may give a message. A directive over several lines is dispatched, as the
        // line-by-line reading dispatches it, once its last line has been read.
        bool numbered = recognized_directive_records_line(d);
        const long line_read = current_line;
        long lines_before = 0;
        if (numbered) {
            lines_before = lines + count_lfs(counted_to, hash);
            current_line = first_line + lines_before + 1 + further_lines;
        }
        const int was_writing = writing;
        int verdict = dispatch_recognized_directive(d);
        if (verdict == DISPATCH_DEFERRED) {
            if (continued) {
                current_line = line_read;
                stop = hash;
                break;
            }
            if (!numbered) {
                lines_before = lines + count_lfs(counted_to, hash);
                current_line = first_line + lines_before + 1;
                numbered = true;
            }
            verdict = dispatch_quiet_line(entry, hash, lf, nested_warned);
        }
        lf = last_lf;
        if (numbered) {
            lines = lines_before + 1 + further_lines;
            counted_to = lf + 1;
        }
        if (verdict != KEEP) ++decided_directives;
        writing = writing_on();
        switch (verdict) {
        case KEEP_AS_IF:
            // `#elif X` opens the section now: "elif" becomes "if  ", in the chunk itself,
            // from which the line is then written like any kept line.
            if (writing && d.directive >= 0) {
                const DirectiveEntry &directive = directive_at(d.directive);
                if (directive.as_if) std::memcpy(entry + (d.name - entry), directive.as_if, std::strlen(directive.as_if));
            }
            [[fallthrough]];
        case KEEP:
            // The line goes out as it stands while writing is on after the verdict.
            if (was_writing && !writing) write_stretch(stretch, hash);
            if (!was_writing && writing) stretch = hash;
            break;
        case REPLACE_WITH_ELSE:
            if (was_writing) write_stretch(stretch, hash);
            if (writing) out.put_string(lf[-1] == '\r' ? "#else\r\n" : "#else\n");
            if (output_on == 1) out.trim_blanks();
            stretch = lf + 1;
            break;
        default:
            // Dropped or decided: the line leaves no trace, not even its indentation.
            if (was_writing) write_stretch(stretch, hash);
            if (output_on == 1) out.trim_blanks();
            stretch = lf + 1;
            break;
        }
        p = text_from = restart = lf + 1;
    }

    // Back to the start of the line where the reading stopped (of the line where the
    // comment began, when it stopped inside one).
    if (stop) restart = last_line_start(text_from, stop, restart);
    if (writing) write_stretch(stretch, restart);
    current_line = first_line + lines + count_lfs(counted_to, restart);
    if (restart - entry >= 2) last_line_crlf = restart[-2] == '\r';
    else if (restart > entry) last_line_crlf = 0;
    chunk_pos = const_cast<char *>(restart);
}

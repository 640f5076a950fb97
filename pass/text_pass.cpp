// The main text pass: copies the current file source to the output byte for byte and
// collects each directive, normalized, for the dispatcher, keeping its physical lines in
// the source's text blocks so that the verdict can drop them, copy them, rewrite "elif"
// or write "#else" in their place.

#include <cstdlib>
#include <cstring>
#include <new>

#include "pass/run.h"
#include "lex/comments.h"
#include "lex/quote_openings.h"
#include "lex/splices.h"
#include "lex/token_seams.h"
#include "base/memory.h"
#include "base/diagnostics.h"
#include "base/run_scan.h"

// ---- state of the text pass ---------------------

// ---- byte tables ----------------------------------------------------------------------

/// What a byte of ordinary text does; runs of TEXT_PLAIN bytes are written in one piece.
enum TextByte : unsigned char { TEXT_PLAIN, TEXT_NUL, TEXT_LF, TEXT_QUOTE, TEXT_HASH, TEXT_DOLLAR, TEXT_SLASH };

/// What a byte does while a directive is collected; runs of COLLECT_PLAIN bytes are
/// appended in one piece ('#' and '$' among them: the dispatcher sees them as written).
enum CollectByte : unsigned char { COLLECT_PLAIN, COLLECT_NUL, COLLECT_LF, COLLECT_BLANK, COLLECT_QUOTE, COLLECT_SLASH };

/// Ordinary text: '#' and '/' only count without -I, '$' only with -$.
static constexpr ByteTable text_table(bool directives, bool keywords) {
    ByteTable t{};
    t.action[0] = TEXT_NUL;
    t.action[static_cast<unsigned char>('\n')] = TEXT_LF;
    t.action[static_cast<unsigned char>('"')] = TEXT_QUOTE;
    t.action[static_cast<unsigned char>('\'')] = TEXT_QUOTE;
    if (directives) {
        t.action[static_cast<unsigned char>('#')] = TEXT_HASH;
        t.action[static_cast<unsigned char>('/')] = TEXT_SLASH;
    }
    if (keywords) t.action[static_cast<unsigned char>('$')] = TEXT_DOLLAR;
    return t;
}

/// Indexed [directives recognized][keywords guarded].
static constexpr ByteTable TEXT_BYTES[2][2] = {
    {text_table(false, false), text_table(false, true)},
    {text_table(true, false), text_table(true, true)},
};

static constexpr RunStops TEXT_STOPS[2][2] = {
    {run_stops_of(TEXT_BYTES[0][0].action), run_stops_of(TEXT_BYTES[0][1].action)},
    {run_stops_of(TEXT_BYTES[1][0].action), run_stops_of(TEXT_BYTES[1][1].action)},
};
static_assert(run_stops_of(TEXT_BYTES[1][1].action).count == 7, "every stop of ordinary text is scanned for");

/// Whole lines of ordinary text: the same stops but the LF, which only ends a line.
static constexpr ByteTable plain_line_table(bool directives, bool keywords) {
    ByteTable t = text_table(directives, keywords);
    t.action[static_cast<unsigned char>('\n')] = TEXT_PLAIN;
    return t;
}
static constexpr ByteTable PLAIN_LINE_BYTES[2][2] = {
    {plain_line_table(false, false), plain_line_table(false, true)},
    {plain_line_table(true, false), plain_line_table(true, true)},
};
static constexpr RunStops PLAIN_LINE_STOPS[2][2] = {
    {run_stops_of(PLAIN_LINE_BYTES[0][0].action), run_stops_of(PLAIN_LINE_BYTES[0][1].action)},
    {run_stops_of(PLAIN_LINE_BYTES[1][0].action), run_stops_of(PLAIN_LINE_BYTES[1][1].action)},
};

static constexpr ByteTable collect_table() {
    ByteTable t{};
    t.action[0] = COLLECT_NUL;
    t.action[static_cast<unsigned char>('\n')] = COLLECT_LF;
    const char blanks[] = "\t\v\f\r ";
    for (int i = 0; blanks[i]; ++i) t.action[static_cast<unsigned char>(blanks[i])] = COLLECT_BLANK;
    t.action[static_cast<unsigned char>('"')] = COLLECT_QUOTE;
    t.action[static_cast<unsigned char>('\'')] = COLLECT_QUOTE;
    t.action[static_cast<unsigned char>('/')] = COLLECT_SLASH;
    return t;
}
static constexpr ByteTable COLLECT_BYTES = collect_table();

/// The stops of directive text above the blanks, NUL and LF.
static constexpr RunStops collect_high_stops() {
    RunStops stops{};
    for (int b = ' ' + 1; b < 256; ++b)
        if (COLLECT_BYTES.action[b] != COLLECT_PLAIN) stops.bytes[stops.count++] = static_cast<unsigned char>(b);
    return stops;
}
static constexpr RunStops COLLECT_HIGH_STOPS = collect_high_stops();
static_assert(COLLECT_HIGH_STOPS.count == 3, "the quotes and the slash");

int Run::writing_on() { return group_active == 1 && output_on == 1; }

/// 1 when the NUL at `p` in the current line is a NUL byte of the input, which ends the
/// reading of the line before its line end; 0 for the NUL after the line end (a literal
/// took the LF) and for the end marker of a last line without one.
int Run::nul_byte_cuts_line(const char *p) {
    const TextBlock *block = block_of_text(pass_source->buffer);
    const int n = block->length;
    const int marker = n >= 2 && block->text[n - 1] == '\n' && block->text[n - 2] == 0;
    return p < block->text + n - (marker ? 2 : 1);
}

/// Where the bytes of a "//" comment's line that are skipped end, from `from`: at its line
/// end, or at the CR right before a LF (the line end stays).
char *Run::comment_line_end(char *from) {
    char *p = from;
    while (*p != '\n' && !(*p == 0 && p[1] == '\n')) ++p;
    if (*p == '\n' && p > from && p[-1] == '\r') --p;
    return p;
}

/// The end of a "//" comment's skipped bytes in its first line.
char *Run::line_comment_end(char *comment) { return comment_line_end(comment + 2); }

/// 1 when a "//" comment whose line's skipped bytes end at `end` goes on in the next
/// physical line: the line ends in a splice (read as the line is read: `// 機能` does not).
int Run::line_comment_continues(const char *end, const char *line) {
    const char *lf = *end == '\r' ? end + 1 : end;
    return *lf == '\n' && line_spliced(lf, line);
}

// ---- ordinary text --------------------------------------------------------------------

/// A "//" comment runs to the end of its line, and a splice there carries it on to the next
/// physical line, as a compiler reads it: `// a \` + newline + `#if X` is all comment. The
/// line ends stay, with -C too. Returns the comment's last line end, which the caller
/// handles, or null when the input ends.
char *Run::pass_line_comment(char *p, int writing) {
    const int copying = writing && !opt.strip_comments;
    char *from = p + 2;  // the bytes after "//" in the first line, every byte in the next
    for (;;) {
        char *end;
        if (copying) {
            end = p;
            for (;;) {
                char *run = end;
                while (*end != '\n' && *end != 0 && !(*end == '$' && opt.rcs_keywords)) ++end;
                if (end > run) out.put_bytes(run, static_cast<int>(end - run));
                if (*end == '$') {
                    end = guard_rcs_keyword(end + 1);
                } else if (*end == 0 && end[1] != '\n') {
                    out.put_char(0);  // a NUL byte of the input inside the comment
                    ++end;
                } else {
                    break;
                }
            }
        } else {
            end = comment_line_end(from);
        }
        if (!line_comment_continues(end, pass_source->buffer)) return end;
        // What is written of the line so far ends before its CR when skipping, at its LF
        // when copying.
        if (writing) out.put_string(copying || *end == '\n' ? "\n" : "\r\n");
        p = fetch_line(0);
        if (!p) return nullptr;
        from = p;
    }
}

/// The next line of ordinary text. What the direct reading can take (or, where it cannot
/// be used, the lines in which nothing but copying happens: no quote, no comment, no
/// directive, no keyword) is taken straight from what was read, without going through
/// the line buffer; the first line that needs more is fetched as usual.
char *Run::next_text_line() {
    if (direct_reading_usable(pass_source)) {
        read_directly();
        return fetch_line(0);
    }
    const int directives = opt.ignore_directives ? 0 : 1;
    const int keywords = opt.rcs_keywords ? 1 : 0;
    const char *plain = nullptr;
    int n = take_plain_lines_of_file(PLAIN_LINE_BYTES[directives][keywords].action,
                                     PLAIN_LINE_STOPS[directives][keywords], &plain);
    if (n > 0 && writing_on()) out.put_bytes(plain, n);
    else if (n > 0 && opt.keep_line_numbers && output_on == 1) keep_line_ends_of(plain, n);
    return fetch_line(0);
}

void Run::forget_directive_line_marks() { cr_blank_at = nullptr; }

void Run::start_directive(char *hash) {
    collecting_directive = 1;
    directive_length = 0;
    directive_hash = hash;
    cr_blank_at = nullptr;
}

/// The byte written `back` bytes before the last one, as a neighbour: -1 (not known) for
/// the LF of a splice (`a \` newline), past which the bytes before it are neighbours too.
int Run::output_neighbour(int back) {
    const int c = out.last_byte(back);
    if (c != '\n') return c;
    const int splice = out.last_byte(back + 1) == '\\' ||
                       (out.last_byte(back + 1) == '\r' && out.last_byte(back + 2) == '\\');
    return splice ? -1 : c;
}

// -C: a removed comment leaves one blank where the bytes on its two sides could otherwise
// be read together: `int/**/x` becomes `int x`, `a/**/+b` stays `a+b` (lex/token_seams.h).
// `right` is the byte after the comment; where another comment starts there, that one
// decides, with the same left neighbour (`a/**//**/b` becomes `a b`). In a #define a
// blank is also left before "(": `#define X/**/(a) a` keeps X object-like.
void Run::separate_stripped_comment(const char *right, int before_parenthesis) {
    if (comment_opens_at(right) || line_comment_opens_at(right, opt.line_comments)) return;
    const int left = output_neighbour(0);
    const int before = left == -1 ? -1 : output_neighbour(1);
    const int r = static_cast<unsigned char>(*right);
    int blank = token_seam::bytes_may_join(left, r, before);
    if (!blank && before_parenthesis && r == '(') blank = token_seam::bytes_may_join(left, 'x', before);
    if (blank) out.put_char(' ');
}

/// Copies ordinary text from `p` until a directive starts (returns the byte after its
/// '#'), the line is done (returns the next line) or the input ends (returns null).
char *Run::copy_text(char *p) {
    const int directives = opt.ignore_directives ? 0 : 1;
    const int keywords = opt.rcs_keywords ? 1 : 0;
    const unsigned char *action = TEXT_BYTES[directives][keywords].action;
    const RunStops &stops = TEXT_STOPS[directives][keywords];
    const int writing = writing_on();
    for (;;) {
        char *run = p;
        p = find_run_end(p, action, stops);
        if (writing && p > run) out.put_bytes(run, static_cast<int>(p - run));
        switch (action[static_cast<unsigned char>(*p)]) {
        case TEXT_NUL:
            if (writing) {
                // A NUL byte ends the reading of its line; with -b the line end stays.
                if (opt.keep_line_numbers && nul_byte_cuts_line(p)) {
                    if (const char *end = line_end_of_block(block_of_text(pass_source->buffer))) make_blank_line(end);
                }
                flush_deferred_line_ends();
            }
            return fetch_line(0);
        case TEXT_LF:
            if (writing) {
                out.put_char('\n');
                flush_deferred_line_ends();
            }
            return next_text_line();
        case TEXT_QUOTE: {
            const QuoteOpening opening = quote_opening(pass_source->buffer, p);
            if (writing) out.put_char(*p);
            pass_source->read_pos = p + 1;
            if (opening == QuoteOpening::DIGIT_SEPARATOR) {
                ++p;  // `1'000`: part of the number
                continue;
            }
            if (opening == QuoteOpening::RAW_STRING)
                read_raw_string(raw_prefix_before(pass_source->buffer, p), nullptr, nullptr);
            else
                read_quotation(static_cast<unsigned char>(*p), nullptr, nullptr, 1);
            if (input_exhausted) return nullptr;  // the literal ran into the end of the input
            p = pass_source->read_pos;
            continue;
        }
        case TEXT_HASH:
            start_directive(p);
            return p + 1;
        case TEXT_DOLLAR:
            p = guard_rcs_keyword(p + 1);
            continue;
        case TEXT_SLASH:
            if (comment_opens_at(p)) {
                if (writing && !opt.strip_comments) out.put_string("/*");
                p = pass_comment(p + 2);
                if (!p) return nullptr;
                if (writing && opt.strip_comments) separate_stripped_comment(p, 0);
            } else if (line_comment_opens_at(p, opt.line_comments)) {
                p = pass_line_comment(p, writing);
                if (!p) return nullptr;
            } else {
                if (writing) out.put_char('/');
                ++p;
            }
            continue;
        default:
            ++p;
            continue;
        }
    }
}

// ---- collecting a directive -----------------------------------------------------------

void Run::append_directive(const char *bytes, int n) {
    if (directive_length + n > DIRECTIVE_TEXT_MAX) diag_fatal("Too long line", nullptr, 0, nullptr);
    std::memcpy(directive_buffer + directive_length, bytes, static_cast<size_t>(n));
    directive_length += n;
}

/// Runs of white space and comments become one blank, and none leads the text.
int Run::append_blank() {
    if (directive_length == 0 || directive_buffer[directive_length - 1] == ' ') return 0;
    append_directive(" ", 1);
    return 1;
}

/// A LF whose line ends in a backslash, or a backslash and a CR, splices the next line on.
int Run::line_spliced(const char *lf, const char *line) { return line_ends_in_splice(lf, line, line_cp932); }

/// Takes back what a splice appended: the blank its CR became, and the backslash.
void Run::take_back_splice(const char *lf) {
    const int with_cr = lf[-1] == '\r';
    if (with_cr && cr_blank_at == lf - 1 && directive_length > 0) --directive_length;
    if (directive_length > 0 && directive_buffer[directive_length - 1] == '\\') --directive_length;
}

/// Skips a "//" comment in a directive, from its "//" at `p`, with the lines its splices
/// carry it on to: `#define X 1 // c \` + newline + `+ 2` defines X as 1. Those lines are
/// kept as the directive's lines. Returns where collecting goes on (the comment's last
/// line end), or null when the input ends.
char *Run::skip_directive_line_comment(char *p) {
    char *end = line_comment_end(p);
    while (line_comment_continues(end, pass_source->buffer)) {
        open_next_raw_line();
        char *next = fetch_line(0);
        if (!next) return nullptr;
        end = comment_line_end(next);
    }
    return end;
}

/// Collects directive text from `p` until the directive is complete; returns where the
/// pass goes on (null when it ends).
char *Run::collect_directive(char *p) {
    const unsigned char *action = COLLECT_BYTES.action;
    for (;;) {
        char *run = p;
        p = find_run_end_or_low(p, action, COLLECT_HIGH_STOPS);
        if (p > run) append_directive(run, static_cast<int>(p - run));
        switch (action[static_cast<unsigned char>(*p)]) {
        case COLLECT_BLANK:
            if (append_blank() && *p == '\r') cr_blank_at = p;
            ++p;
            continue;
        case COLLECT_QUOTE: {
            const QuoteOpening opening = quote_opening(pass_source->buffer, p);
            if (opening == QuoteOpening::DIGIT_SEPARATOR) {
                append_directive(p, 1);
                ++p;
                continue;
            }
            pass_source->read_pos = p + 1;
            char *const store = directive_buffer + directive_length;
            char *const store_limit = directive_buffer + DIRECTIVE_TEXT_MAX + 1;
            char *end = opening == QuoteOpening::RAW_STRING
                            ? read_raw_string(raw_prefix_before(pass_source->buffer, p), store, store_limit)
                            : read_quotation(static_cast<unsigned char>(*p), store, store_limit, 1);
            directive_length = static_cast<int>(end - directive_buffer);
            p = pass_source->read_pos;
            continue;
        }
        case COLLECT_SLASH:
            if (comment_opens_at(p)) {
                append_blank();
                p = pass_comment(p + 2);
                if (!p) return complete_directive();  // the input ended inside the comment
            } else if (line_comment_opens_at(p, opt.line_comments)) {
                p = skip_directive_line_comment(p);
                if (!p) return complete_directive();  // the input ended in the comment's lines
            } else {
                append_directive("/", 1);
                ++p;
            }
            continue;
        case COLLECT_LF:
            if (!line_spliced(p, pass_source->buffer)) return complete_directive();
            take_back_splice(p);
            open_next_raw_line();
            p = fetch_line(0);
            if (!p) return complete_directive();
            continue;
        case COLLECT_NUL:
            return complete_directive();
        default:
            ++p;
            continue;
        }
    }
}

// ---- the pass -------------------------------------------------------------------------

void Run::run_text_pass() {
    // Memory the layers below could not get ends the run as any fatal error does.
    try {
        pass_over_source();
        copy_unfiltered_rest();
    } catch (const OutOfMemory &e) {
        fatal_out_of_memory(e.size);
    } catch (const std::bad_alloc &) {
        // A text the standard library could not make room for (a log line, say).
        fatal_out_of_memory(0);
    }
}

void Run::pass_over_source() {
    collecting_directive = 0;
    comment_continued = 0;
    directive_length = 0;
    pass_source = source_top;
    if (!pass_source) return;
    char *p = fetch_line(0);
    if (!p) return;
    // With the slack of a text block behind it: a condition is read from it where it stands.
    if (!directive_buffer) directive_buffer = static_cast<char *>(checked_alloc(DIRECTIVE_BUFFER_SIZE + TEXT_BLOCK_SLACK));
    while (p) p = collecting_directive ? collect_directive(p) : copy_text(p);
    std::free(directive_buffer);
    directive_buffer = nullptr;
    pass_source = nullptr;
}


Run::~Run() { std::free(directive_buffer); }

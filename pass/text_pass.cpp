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

/// The end of a "//" comment's skipped bytes: its line end, or the CR right before a LF.
char *Run::line_comment_end(char *comment) {
    char *p = comment + 2;
    while (*p != '\n' && !(*p == 0 && p[1] == '\n')) ++p;
    if (*p == '\n' && p - comment > 2 && p[-1] == '\r') --p;
    return p;
}

// ---- ordinary text --------------------------------------------------------------------

/// A "//" comment in ordinary text runs to the end of its physical line only: a backslash
/// before the line end does not carry it on. Returns the line end, which the caller handles.
char *Run::pass_line_comment(char *p, int writing) {
    if (!writing || opt.strip_comments) return line_comment_end(p);
    for (;;) {
        char *run = p;
        while (*p != '\n' && *p != 0 && !(*p == '$' && opt.rcs_keywords)) ++p;
        if (p > run) out.put_bytes(run, static_cast<int>(p - run));
        if (*p == '$') {
            p = guard_rcs_keyword(p + 1);
        } else if (*p == 0 && p[1] != '\n') {
            out.put_char(0);  // a NUL byte of the input inside the comment
            ++p;
        } else {
            return p;
        }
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
    return fetch_line(0);
}

void Run::forget_directive_line_marks() { cr_blank_at = line_comment_stop = nullptr; }

void Run::start_directive(char *hash) {
    collecting_directive = 1;
    directive_length = 0;
    directive_hash = hash;
    cr_blank_at = line_comment_stop = nullptr;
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
            return fetch_line(0);
        case TEXT_LF:
            if (writing) out.put_char('\n');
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
            } else if (line_comment_opens_at(p, opt.line_comments)) {
                p = pass_line_comment(p, writing);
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

/// Takes back what a splice appended: the blank its CR became, and the backslash unless
/// a "//" comment had already skipped it (`#if A // x \` still splices, adding nothing).
void Run::take_back_splice(const char *lf) {
    const int with_cr = lf[-1] == '\r';
    if (with_cr && cr_blank_at == lf - 1 && directive_length > 0) --directive_length;
    const int backslash_skipped = line_comment_stop == (with_cr ? lf - 1 : lf);
    if (!backslash_skipped && directive_length > 0 && directive_buffer[directive_length - 1] == '\\')
        --directive_length;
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
                p = line_comment_end(p);
                line_comment_stop = p;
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
    if (!directive_buffer) directive_buffer = static_cast<char *>(checked_alloc(DIRECTIVE_BUFFER_SIZE));
    while (p) p = collecting_directive ? collect_directive(p) : copy_text(p);
    std::free(directive_buffer);
    directive_buffer = nullptr;
    pass_source = nullptr;
}


Run::~Run() { std::free(directive_buffer); }

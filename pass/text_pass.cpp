// The main text pass: copies the current file source to the output byte for byte and
// collects each directive, normalized, for the dispatcher, keeping its physical lines in
// the source's text blocks so that the verdict can drop them, copy them, rewrite "elif"
// or write "#else" in their place.

#include <cstdlib>
#include <cstring>

#include "pass/run.h"
#include "lex/comments.h"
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

/// What a byte of a kept directive line does in the comment-stripped copy.
enum KeptByte : unsigned char { KEPT_PLAIN, KEPT_NUL, KEPT_LF, KEPT_DOUBLE_QUOTE, KEPT_APOSTROPHE, KEPT_LESS, KEPT_SLASH };

struct ByteTable {
    unsigned char action[256];
};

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

static constexpr ByteTable kept_table() {
    ByteTable t{};
    t.action[0] = KEPT_NUL;
    t.action[static_cast<unsigned char>('\n')] = KEPT_LF;
    t.action[static_cast<unsigned char>('"')] = KEPT_DOUBLE_QUOTE;
    t.action[static_cast<unsigned char>('\'')] = KEPT_APOSTROPHE;
    t.action[static_cast<unsigned char>('<')] = KEPT_LESS;
    t.action[static_cast<unsigned char>('/')] = KEPT_SLASH;
    return t;
}
static constexpr ByteTable KEPT_BYTES = kept_table();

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
        case TEXT_QUOTE:
            if (writing) out.put_char(*p);
            pass_source->read_pos = p + 1;
            read_quotation(static_cast<unsigned char>(*p), nullptr, nullptr, 1);
            if (input_exhausted) return nullptr;  // the literal ran into the end of the input
            p = pass_source->read_pos;
            continue;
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
int Run::line_spliced(const char *lf, const char *line) { return line_ends_in_splice(lf, line); }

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
            pass_source->read_pos = p + 1;
            char *end = read_quotation(static_cast<unsigned char>(*p), directive_buffer + directive_length,
                                       directive_buffer + DIRECTIVE_TEXT_MAX + 1, 1);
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

// ---- the kept lines of a directive ----------------------------------------------------

TextBlock *Run::last_kept_block() { return block_of_text(pass_source->buffer); }

/// The block after `block` among the kept lines, or null.
TextBlock *Run::next_kept_block(const TextBlock *block) {
    if (block == last_kept_block() || !block->next || kept_block_unread(block->next)) return nullptr;
    return block->next;
}

/// 1 when the directive's last line that was read ends in a line end, not in the end
/// marker of the input's last line.
int Run::kept_lines_end_in_line_end() {
    const TextBlock *block = pass_source->blocks;
    for (const TextBlock *next = block; (next = next_kept_block(next));) block = next;
    for (const char *p = block->text;; ++p) {
        if (*p == '\n') return 1;
        if (*p == 0 && p[1] == '\n') return 0;
    }
}

/// How a "/*" comment in the kept lines ends, looking no further than those lines: closed
/// among them (*end after "*/", *block its block), running into the end of the input, or
/// still open after the last one, which only happens where collecting took the "/*" for
/// part of a literal (an apostrophe in `#error don't /* x`).
KeptComment Run::find_kept_comment_end(char *p, TextBlock **block, char **end) {
    TextBlock *b = *block;
    for (;;) {
        if (comment_closes_at(p)) {
            *block = b;
            *end = p + 2;
            return KEPT_COMMENT_CLOSED;
        }
        if (*p == '\n' || (*p == 0 && p[1] == '\n')) {
            if (b == last_kept_block() || !b->next) return KEPT_COMMENT_OPEN;
            b = b->next;
            if (kept_block_unread(b)) return KEPT_COMMENT_TO_END;
            p = b->text;
            continue;
        }
        ++p;
    }
}

/// Steps over line splices (a backslash, maybe a CR, and the LF) into the next kept line.
char *Run::over_splices(char *p, TextBlock **block) {
    while (splice_length(p)) {
        TextBlock *next = next_kept_block(*block);
        if (!next) return nullptr;
        *block = next;
        p = next->text;
    }
    return p;
}

// `#elif X` becomes `#if   X` so the line keeps its width: the directive's name gives way
// to what the directive table says KEEP_AS_IF writes. The name is found the way collecting
// found it, across comments and splices, and each of its letters is overwritten where it
// stands (`#el\` newline `if X` becomes `#if\` newline `   X`). Nothing is written unless
// all its letters are found in the kept lines.
void Run::rewrite_as_if(const DirectiveEntry &directive) {
    TextBlock *block = pass_source->blocks;
    char *p = directive_hash + 1;
    for (;;) {
        p = over_splices(p, &block);
        if (!p) return;
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r') {
            ++p;
        } else if (comment_opens_at(p)) {
            if (find_kept_comment_end(p + 2, &block, &p) != KEPT_COMMENT_CLOSED) return;
        } else if (line_comment_opens_at(p, opt.line_comments)) {
            // The comment's own splice carries the directive on to the next kept line.
            block = next_kept_block(block);
            if (!block) return;
            p = block->text;
        } else {
            break;
        }
    }
    constexpr int MAX_NAME = 8;  // the longest directive name and more
    const char *name = directive.name;
    char *letters[MAX_NAME];
    int length = 0;
    for (; name[length]; ++length) {
        if (length == MAX_NAME) return;
        p = over_splices(p, &block);
        if (!p || *p != name[length]) return;
        letters[length] = p++;
    }
    for (int i = 0; i < length; ++i) *letters[i] = directive.as_if[i];
}

/// The end of a "//" comment in a kept line for the -C copy. A splice at its end stays,
/// so the copy keeps the lines the dispatcher read as one directive joined.
char *Run::kept_line_comment_end(char *comment) {
    char *p = line_comment_end(comment);
    if (*p == '\r' || *p == '\n') {
        if (p - comment > 2 && p[-1] == '\\') --p;
    }
    return p;
}

/// Writes a literal of a kept line through its closing quote; returns where the copy goes
/// on, or null when the line is finished (end of the input, or its line end was written).
/// *open_quote keeps a literal that a splice continues onto the next kept line.
char *Run::copy_kept_literal(int quote, char *p, int *open_quote) {
    const char *end = copy_kept_quotation(quote, p, 0);
    if (!end) return nullptr;
    if (kept_quotation_spliced) {
        *open_quote = quote;
        return nullptr;
    }
    if (end > p && end[-1] == '\n') return nullptr;
    return const_cast<char *>(end);
}

/// The -C copy of the kept lines: comments vanish without a trace, literals are copied
/// whole. Returns the position where scanning goes on when a comment had to be followed
/// beyond the directive's lines (comment_continued), null otherwise.
char *Run::copy_kept_stripped(DirectiveCode code) {
    const unsigned char *action = KEPT_BYTES.action;
    const int apostrophe_literal = code == DIR_IF || code == DIR_ELIF || code == DIR_DEFINE;
    const int less_literal = code == DIR_INCLUDE;
    TextBlock *block = pass_source->blocks;
    char *p = directive_hash;
    int open_quote = 0;
    for (;;) {
        if (open_quote) {
            int quote = open_quote;
            open_quote = 0;
            p = copy_kept_literal(quote, p, &open_quote);
        }
        while (p) {
            char *run = p;
            while (action[static_cast<unsigned char>(*p)] == KEPT_PLAIN) ++p;
            if (p > run) out.put_bytes(run, static_cast<int>(p - run));
            int quote = 0;
            switch (action[static_cast<unsigned char>(*p)]) {
            case KEPT_NUL:
                if (p[1] == '\n') {
                    p = nullptr;  // the end marker of the input's last line
                } else {
                    out.put_char(0);
                    ++p;
                }
                continue;
            case KEPT_LF:
                out.put_char('\n');
                p = nullptr;
                continue;
            case KEPT_DOUBLE_QUOTE: quote = '"'; break;
            case KEPT_APOSTROPHE: quote = apostrophe_literal ? '\'' : 0; break;
            case KEPT_LESS: quote = less_literal ? '<' : 0; break;
            case KEPT_SLASH:
                if (comment_opens_at(p)) {
                    TextBlock *end_block = block;
                    char *end;
                    KeptComment how = find_kept_comment_end(p + 2, &end_block, &end);
                    if (how == KEPT_COMMENT_TO_END) return nullptr;
                    if (how == KEPT_COMMENT_OPEN) {
                        // Collecting read these bytes as a literal: they stay as written.
                        out.put_string("/*");
                        p += 2;
                        continue;
                    }
                    int continued = 0;
                    p = skip_kept_comment(p + 2, &block, &continued);
                    if (continued) {
                        comment_continued = 1;
                        return p;
                    }
                    if (!p) return nullptr;
                } else if (line_comment_opens_at(p, opt.line_comments)) {
                    p = kept_line_comment_end(p);
                } else {
                    out.put_char('/');
                    ++p;
                }
                continue;
            default:
                break;
            }
            out.put_char(*p);
            ++p;
            if (quote) p = copy_kept_literal(quote, p, &open_quote);
        }
        block = next_kept_block(block);
        if (!block) return nullptr;
        p = block->text;
    }
}

/// Writes the kept lines from the introducing '#': byte for byte, or without comments.
char *Run::copy_kept_lines(DirectiveCode code) {
    if (opt.strip_comments) return copy_kept_stripped(code);
    TextBlock *block = pass_source->blocks;
    out.put_text(directive_hash);
    while ((block = next_kept_block(block))) out.put_text(block->text);
    return nullptr;
}

/// Trims the indentation written before a dropped directive's '#': it leaves no trace.
void Run::trim_blanks() {
    if (output_on == 1) out.trim_blanks();
}

/// Carries out the verdict; returns the position to go on at when the -C copy ran on past
/// the directive's lines (comment_continued), null otherwise.
char *Run::carry_out(DirectiveVerdict verdict, DirectiveCode code) {
    switch (verdict) {
    case REMOVE_TAKEN:
    case REMOVE:
        trim_blanks();
        return nullptr;
    case REPLACE_WITH_ELSE:
        if (writing_on()) {
            out.put_string("#else");
            // A last line that had no line end keeps having none.
            if (kept_lines_end_in_line_end()) out.put_string(last_line_crlf ? "\r\n" : "\n");
        }
        trim_blanks();
        return nullptr;
    case KEEP_AS_IF: {
        if (!writing_on()) return nullptr;
        const DirectiveEntry *directive = directive_of_code(code);
        if (directive && directive->as_if) rewrite_as_if(*directive);
        return copy_kept_lines(code);
    }
    case KEEP:
    default:
        if (!writing_on()) return nullptr;
        return copy_kept_lines(code);
    }
}

char *Run::complete_directive() {
    if (directive_length > 0 && directive_buffer[directive_length - 1] == ' ') --directive_length;
    directive_buffer[directive_length] = '\n';
    directive_buffer[directive_length + 1] = 0;
    if (directive_collected_hook) directive_collected_hook(directive_buffer, directive_collected_context);
    pass_source->read_pos = directive_buffer;
    DirectiveCode code = DIR_NONE;
    DirectiveVerdict verdict = dispatch_directive(&code);
    collecting_directive = 0;
    comment_continued = 0;
    if (verdict != KEEP) ++decided_directives;
    char *resume = carry_out(verdict, code);
    directive_length = 0;
    if (comment_continued) return resume;  // null when the comment ran to the end of the input
    pass_source->buffer = pass_source->blocks->text;
    // A directive whose last line ended in a line end is followed by ordinary text.
    if (!input_exhausted) return next_text_line();
    return fetch_line(0);
}

// ---- the pass -------------------------------------------------------------------------

void Run::run_text_pass() {
    // Memory the layers below could not get ends the run as any fatal error does.
    try {
        pass_over_source();
    } catch (const OutOfMemory &e) {
        fatal_out_of_memory(e.size);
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

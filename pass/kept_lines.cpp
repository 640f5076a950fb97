// The kept lines of a directive: what the verdict makes of them. They are dropped, written
// as they were, written without their comments (-C), written with the name the directive
// table gives for KEEP_AS_IF ("elif" becomes "if  "), or replaced by "#else".
#include <cstdlib>
#include <cstring>

#include "base/run_scan.h"
#include "lex/comments.h"
#include "lex/quote_openings.h"
#include "lex/splices.h"
#include "pass/run.h"

/// What a byte of a kept directive line does in the comment-stripped copy.
enum KeptByte : unsigned char { KEPT_PLAIN, KEPT_NUL, KEPT_LF, KEPT_DOUBLE_QUOTE, KEPT_APOSTROPHE, KEPT_LESS, KEPT_SLASH };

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
            return;  // the comment, with the lines its splices carry it on to, takes the rest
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

/// The end of the skipped bytes of a "//" comment's line in the kept lines, from `from`,
/// for the -C copy; *continued tells that a splice carries the comment on into the next
/// kept line, which is then comment too: `#define X 1 // c \` + newline + `+ 2` is copied
/// as `#define X 1 ` and two line ends. Read as CP932, a 0x5C that ends a character is no
/// splice (`// 機能`).
char *Run::kept_line_comment_end(char *from, const char *line, int cp932, int *continued) {
    char *p = comment_line_end(from);
    const char *lf = *p == '\r' ? p + 1 : p;
    *continued = *lf == '\n' && line_ends_in_splice(lf, line, cp932);
    return p;
}

/// 1 when the kept line in `block` is read as CP932.
int Run::block_reads_cp932(const TextBlock *block) const {
    const char *end = block->text;
    while (*end != '\n' && *end != 0) ++end;
    return line_reads_cp932(block->text, end, opt.reading);
}

/// Writes a literal of a kept line through its closing quote; returns where the copy goes
/// on, or null when the line is finished (end of the input, or its line end was written).
/// *open_quote keeps a literal that a splice continues onto the next kept line.
char *Run::copy_kept_literal(int quote, char *p, int *open_quote, int cp932) {
    const char *end = copy_kept_quotation(quote, p, 0, cp932);
    if (!end) return nullptr;
    if (kept_quotation_spliced) {
        *open_quote = quote;
        return nullptr;
    }
    if (end > p && end[-1] == '\n') return nullptr;
    return const_cast<char *>(end);
}

/// Writes the raw string literal whose opening quote is at `quote` in the kept line of
/// *block, through its closing `)delimiter"`, however many kept lines it takes: nothing in
/// it is a comment. Returns where the copy goes on (in *block, which then holds the
/// literal's end), or null when the kept lines end first.
char *Run::copy_kept_raw_string(char *quote, TextBlock **block) {
    const int length = raw_delimiter_length(quote);
    const char *delimiter = quote + 1;
    char *p = quote + length + 2;
    out.put_bytes(quote, length + 2);
    for (;;) {
        char *from = p;
        while (*p != '\n' && !(*p == 0 && p[1] == '\n') && !(*p == ')' && raw_string_closes_at(p, delimiter, length))) ++p;
        if (*p == ')') {
            p += length + 2;
            out.put_bytes(from, static_cast<int>(p - from));
            return p;
        }
        if (*p == '\n') ++p;
        out.put_bytes(from, static_cast<int>(p - from));
        *block = next_kept_block(*block);
        if (!*block) return nullptr;
        p = (*block)->text;
    }
}

/// The -C copy of the kept lines: comments vanish without a trace, literals are copied
/// whole. Returns the position where scanning goes on when a comment had to be followed
/// beyond the directive's lines (comment_continued), null otherwise.
char *Run::copy_kept_stripped(DirectiveCode code) {
    const unsigned char *action = KEPT_BYTES.action;
    const int apostrophe_literal = code == DIR_IF || code == DIR_ELIF || code == DIR_DEFINE;
    const int less_literal = code == DIR_INCLUDE;
    const int define = code == DIR_DEFINE;
    TextBlock *block = pass_source->blocks;
    char *p = directive_hash;
    int open_quote = 0;
    int open_line_comment = 0;
    for (;;) {
        const int cp932 = block_reads_cp932(block);
        if (open_quote) {
            int quote = open_quote;
            open_quote = 0;
            p = copy_kept_literal(quote, p, &open_quote, cp932);
        } else if (open_line_comment) {
            p = kept_line_comment_end(p, block->text, cp932, &open_line_comment);
        }
        while (p) {
            char *run = p;
            while (action[static_cast<unsigned char>(*p)] == KEPT_PLAIN) ++p;
            if (p > run) out.put_bytes(run, static_cast<int>(p - run));
            int quote = 0;
            switch (action[static_cast<unsigned char>(*p)]) {
            case KEPT_NUL:
                if (p[1] == '\n') {
                    // The end marker of the input's last line, or a NUL byte before a line's
                    // LF that looks like one (-b still ends that line, below).
                    p = nullptr;
                } else {
                    out.put_char(0);
                    ++p;
                }
                continue;
            case KEPT_LF:
                out.put_char('\n');
                p = nullptr;
                continue;
            case KEPT_DOUBLE_QUOTE:
                if (quote_opening(block->text, p) == QuoteOpening::RAW_STRING) {
                    p = copy_kept_raw_string(p, &block);
                    if (!p) return nullptr;
                    continue;
                }
                quote = '"';
                break;
            case KEPT_APOSTROPHE:
                quote = apostrophe_literal && !digit_separator_at(block->text, p) ? '\'' : 0;
                break;
            case KEPT_LESS: quote = less_literal ? '<' : 0; break;
            case KEPT_SLASH:
                if (comment_opens_at(p)) {
                    TextBlock *end_block = block;
                    char *end;
                    KeptComment how = find_kept_comment_end(p + 2, &end_block, &end);
                    if (how == KEPT_COMMENT_TO_END) {
                        // The rest is comment; with -b its lines still end.
                        if (opt.keep_line_numbers)
                            for (const TextBlock *b = block; b; b = next_kept_block(b))
                                if (const char *line_end = line_end_of_block(b)) deferred_line_ends += line_end;
                        return nullptr;
                    }
                    if (how == KEPT_COMMENT_OPEN) {
                        // Collecting read these bytes as a literal: they stay as written.
                        out.put_string("/*");
                        p += 2;
                        continue;
                    }
                    int continued = 0;
                    p = skip_kept_comment(p + 2, &block, &continued);
                    if (p) separate_stripped_comment(p, define);
                    if (continued) {
                        comment_continued = 1;
                        return p;
                    }
                    if (!p) return nullptr;
                } else if (line_comment_opens_at(p, opt.line_comments)) {
                    p = kept_line_comment_end(p + 2, block->text, cp932, &open_line_comment);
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
            if (quote) p = copy_kept_literal(quote, p, &open_quote, cp932);
        }
        if (opt.keep_line_numbers && line_end_after_nul(block)) insert_line_ends("\n", 1);
        block = next_kept_block(block);
        if (!block) return nullptr;
        p = block->text;
    }
}

/// Writes the kept lines from the introducing '#': byte for byte, or without comments.
char *Run::copy_kept_lines(DirectiveCode code) {
    if (opt.strip_comments) return copy_kept_stripped(code);
    TextBlock *block = pass_source->blocks;
    const char *from = directive_hash;
    for (;;) {
        out.put_text(from);
        // A line whose text starts with a NUL byte, or whose LF follows one, is written
        // without its line end (the NUL ends its text); with -b the line end stays.
        if (opt.keep_line_numbers && (from[0] == 0 || line_end_after_nul(block))) {
            if (const char *end = line_end_of_block(block)) insert_line_ends(end, static_cast<long>(std::strlen(end)));
        }
        block = next_kept_block(block);
        if (!block) return nullptr;
        from = block->text;
    }
}

/// Trims the indentation written before a dropped directive's '#': it leaves no trace.
void Run::trim_blanks() {
    if (output_on == 1) out.trim_blanks();
}

void Run::keep_line_ends_of_kept_lines(TextBlock *block) {
    if (!opt.keep_line_numbers || output_on != 1) return;
    for (; block; block = next_kept_block(block))
        if (const char *end = line_end_of_block(block)) make_blank_line(end);
}

// A directive that is kept but not written (its verdict ended the group it stood in) leaves
// what was written before its '#' as it is; with -b its lines are to be empty like those
// of a dropped directive: ` #elif A` that ends the group leaves an empty line, not " ".
void Run::leave_unwritten_lines_empty() {
    if (!opt.keep_line_numbers) return;
    trim_blanks();
    keep_line_ends_of_kept_lines(pass_source->blocks);
}

/// Carries out the verdict; returns the position to go on at when the -C copy ran on past
/// the directive's lines (comment_continued), null otherwise. With -b every line that is
/// not written leaves its line end, after the indentation before its '#' is taken back.
char *Run::carry_out(DirectiveVerdict verdict, DirectiveCode code) {
    const int condition_rewritten = take_condition_rewrite();
    switch (verdict) {
    case REMOVE_TAKEN:
    case REMOVE:
        trim_blanks();
        keep_line_ends_of_kept_lines(pass_source->blocks);
        return nullptr;
    case REPLACE_WITH_ELSE:
        if (writing_on()) {
            out.put_string("#else");
            if (opt.keep_line_numbers) {
                // "#else" stays one line, in the first line's place, with its line end; the
                // further lines of a directive over several are left empty.
                if (const char *end = line_end_of_block(pass_source->blocks)) out.put_string(end);
                keep_line_ends_of_kept_lines(next_kept_block(pass_source->blocks));
            } else if (kept_lines_end_in_line_end()) {
                // A last line that had no line end keeps having none.
                out.put_string(last_line_crlf ? "\r\n" : "\n");
            }
            trim_blanks();
        } else {
            trim_blanks();
            keep_line_ends_of_kept_lines(pass_source->blocks);
        }
        return nullptr;
    case KEEP_AS_IF: {
        if (!writing_on()) {
            leave_unwritten_lines_empty();
            return nullptr;
        }
        const DirectiveEntry *directive = directive_of_code(code);
        if (directive && directive->as_if) rewrite_as_if(*directive);
        if (condition_rewritten) rewrite_kept_condition();
        return copy_kept_lines(code);
    }
    case KEEP:
    default:
        if (!writing_on()) {
            leave_unwritten_lines_empty();
            return nullptr;
        }
        if (condition_rewritten) rewrite_kept_condition();
        return copy_kept_lines(code);
    }
}

char *Run::complete_directive() {
    if (directive_length > 0 && directive_buffer[directive_length - 1] == ' ') --directive_length;
    directive_buffer[directive_length] = '\n';
    directive_buffer[directive_length + 1] = 0;
    if (directive_collected_hook) directive_collected_hook(directive_buffer, directive_collected_context);
    DirectiveCode code = DIR_NONE;
    DirectiveVerdict verdict = dispatch_line(directive_buffer, *pass_source, &code);
    collecting_directive = 0;
    comment_continued = 0;
    ++directives_read;
    if (verdict != KEEP) ++decided_directives;
    line_end_settled = 1;  // the verdict writes or drops the directive's line ends
    char *resume = carry_out(verdict, code);
    directive_length = 0;
    if (comment_continued) return resume;  // null when the comment ran to the end of the input
    flush_deferred_line_ends();
    pass_source->buffer = pass_source->blocks->text;
    // A directive whose last line ended in a line end is followed by ordinary text.
    if (!input_exhausted) return next_text_line();
    return fetch_line(0);
}


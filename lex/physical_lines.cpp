// Physical lines, comments and the end of the input: each line is read into the current
// text block of the file source with its end marker, a directive's further lines get
// blocks of their own, "/*" comments are followed across lines, and the end of the input
// reports what it left open.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "lex/lex_run.h"
#include "lex/cp932.h"
#include "lex/comments.h"
#include "base/diagnostics.h"
#include "base/messages.h"
#include "base/run_scan.h"

// ---- state of the line layer ---------------

/// How a block is left that holds no line: empty, and no stale byte right after its NUL.
void LexRun::empty_text(char *text, int capacity) {
    text[0] = 0;
    if (capacity > 1) text[1] = 0;
}

char *LexRun::fetch_line(int inside_comment) {
    InputSource *source = source_top;
    if (!source) return nullptr;
    // The line in the block is done with: a dropped group's line leaves its line end (-b).
    if (collecting_directive == 0) settle_line_end();
    char *line = source->buffer;
    source->read_pos = line;
    int size = source->capacity < MAX_PHYSICAL_LINE + 1 ? source->capacity : MAX_PHYSICAL_LINE + 1;
    int n = read_input_bytes(line, size, source->handle);
    if (n <= 0) {
        empty_text(line, source->capacity);
        block_of_text(line)->length = 1;
        input_exhausted = 1;
        // Inside a directive the text pass completes it first and fetches once more.
        // A load file's end is checked as the edited file's is: a section it left open
        // ends with it, rather than ruling out everything read after it (a missing
        // #endif in a load file would otherwise empty every file the editor opens).
        if (collecting_directive == 0 && !deferred_line_ends.empty()) {
            // -C -b: the line ends of a comment the input ended in go out now, in a
            // hand-off of their own (once the end is reported, nothing more is).
            flush_deferred_line_ends();
            if (output_on && hand_off && input_cut == InputCut::NONE) hand_off->before_refill();
        }
        // An input cut at a NUL byte or a byte-order mark does not end here: its rest is
        // copied after the pass, which then ends the read, and what the text before the
        // cut left open is no fault of the file.
        if (collecting_directive == 0 && input_cut == InputCut::NONE) {
            check_end_of_input(inside_comment);
            if (output_on == 1) read_status = READ_END;
        }
        return nullptr;
    }
    input_exhausted = 0;
    if (current_line < LONG_MAX) ++current_line;
    // A limit of 0 means the translation limits have not been set yet.
    if (opt.max_line_number > 0 && current_line - 1 == opt.max_line_number && warning_enabled(WARN_BASIC))
        diag_warning("Line number %.0s\"%ld\" surpassed the range", nullptr, current_line, nullptr);
    line_cp932 = line_reads_cp932(line, line + n, opt.reading);
    // Where a double-byte character ends in 0x5C the two readings part: `// 機能` splices the
    // next line on when read byte by byte. Said once per line, outside the lines of a
    // "/*" comment, where the 0x5C means nothing either way.
    if (!inside_comment && warning_enabled(WARN_READING) && cp932_backslash_in(line, line + n))
        diag_warning(line_cp932 ? "Double-byte character ending in 0x5C%.0s%.0ld%s: read as one character (-e bytes reads a backslash)"
                                : "Double-byte character ending in 0x5C%.0s%.0ld%s: read as a backslash (-e cp932 reads one character)",
                     nullptr, 0, nullptr);
    if (line[n - 1] != '\n') {
        if (n >= size - 1) diag_fatal("Too long line", nullptr, 0, nullptr);
        // A last line without line end: the NUL ends the text, the LF after it is no input.
        line[n] = 0;
        line[n + 1] = '\n';
        block_of_text(line)->length = n + 2;
    } else {
        last_line_crlf = n >= 2 && line[n - 2] == '\r';
        block_of_text(line)->length = n + 1;
    }
    source->read_pos = line;
    if (collecting_directive == 0) line_end_settled = 0;
    return line;
}

/// Takes the lines take_plain_lines finds and counts them as fetch_line would.
int LexRun::take_counted_lines(const unsigned char *action, const RunStops &stops, int closing_star,
                              const char **start) {
    // The line in the block ends before the lines taken here.
    settle_line_end();
    int lines = 0;
    int length = take_plain_lines(action, stops, closing_star, start, &lines);
    if (length == 0) return 0;
    // A line whose double-byte character may end in 0x5C is fetched by itself, where the
    // warning of the readings parting is given; the lines before it are taken.
    if (!closing_star && warning_enabled(WARN_READING)) {
        const char *parting = first_line_with_lead_backslash(*start, *start + length);
        if (parting < *start + length) {
            const int kept = static_cast<int>(parting - *start);
            chunk_pos -= length - kept;
            length = kept;
            lines = 0;
            for (const char *p = *start; p < parting; ++p) lines += *p == '\n';
            if (length == 0) return 0;
        }
    }
    // Taken only where fetch_line would have nothing to say about these lines: no line
    // number warning falls among them and the counter is far from its cap.
    const long last = current_line + lines;
    if ((opt.max_line_number > 0 && last > opt.max_line_number) || current_line > LONG_MAX - lines) {
        chunk_pos -= length;
        return 0;
    }
    current_line = last;
    const char *lf = *start + length - 1;
    last_line_crlf = length >= 2 && lf[-1] == '\r';
    return length;
}

int LexRun::take_plain_lines_of_file(const unsigned char *action, const RunStops &stops, const char **start) {
    return take_counted_lines(action, stops, 0, start);
}

/// Whole comment lines: the NUL ends them, "*/" closes the comment, "$" is guarded while
/// keywords are, and "/*" is warned of while warnings are on.
struct CommentLineTable {
    unsigned char action[256];
    constexpr CommentLineTable(bool keywords, bool slash) : action{} {
        action[0] = 1;
        if (keywords) action[static_cast<unsigned char>('$')] = 1;
        if (slash) action[static_cast<unsigned char>('/')] = 1;
    }
};
static constexpr CommentLineTable COMMENT_LINE_BYTES[2][2] = {
    {CommentLineTable(false, false), CommentLineTable(false, true)},
    {CommentLineTable(true, false), CommentLineTable(true, true)},
};
static constexpr RunStops COMMENT_LINE_STOPS[2][2] = {
    {run_stops_of(COMMENT_LINE_BYTES[0][0].action), run_stops_of(COMMENT_LINE_BYTES[0][1].action)},
    {run_stops_of(COMMENT_LINE_BYTES[1][0].action), run_stops_of(COMMENT_LINE_BYTES[1][1].action)},
};

int LexRun::take_comment_lines_of_file(int keywords, const char **start) {
    const int k = keywords ? 1 : 0;
    const int w = warning_enabled(WARN_BASIC) ? 1 : 0;
    return take_counted_lines(COMMENT_LINE_BYTES[k][w].action, COMMENT_LINE_STOPS[k][w], 1, start);
}

void LexRun::check_end_of_input(int inside_comment) {
    InputSource *source = source_top;
    if (!source) return;
    const char *word = source->parent ? "file" : "input";
    if (inside_comment)
        diag_error(MSG_END_WITH, word, 0, MSG_UNTERMINATED_COMMENT_REST);
    close_sections_of(*source, word);
    if (macro_call_line != 0 && macro_call_line != -1) {
        diag_error("End of %s within macro call started at line %ld", word, macro_call_line, nullptr);
        macro_call_line = -1;
    }
}

// A directive's further lines are read one after the other into one reading block of the
// full line capacity, always the last of the chain; when the directive goes on to the
// next line, the one just read is kept in a block of its own size, put in front of the
// reading block. A directive of many lines thus holds what its lines take, not 64 KiB
// for each (a comment of 20,000 lines inside a directive took over a gigabyte of address
// space). The first further line of a directive lets go of what an earlier one kept.
void LexRun::open_next_raw_line() {
    InputSource *source = source_top;
    if (!source) return;
    TextBlock *current = block_of_text(source->buffer);
    TextBlock *reading;
    if (current == source->blocks) {
        // Keep the reading block left at the end of the chain, free the lines before it.
        reading = nullptr;
        for (TextBlock *block = current->next; block;) {
            TextBlock *next = block->next;
            if (next)
                std::free(block);
            else
                reading = block;
            block = next;
        }
        if (!reading) reading = new_block(source->capacity);
        current->next = reading;
        source->kept_tail = current;
    } else {
        // The reading block holds a whole line: keep it at its own size.
        TextBlock *kept = new_block(current->length);
        std::memcpy(kept->text, current->text, static_cast<size_t>(current->length));
        kept->text[current->length] = 0;  // in the slack: no stale byte right after the text
        kept->length = current->length;
        kept->next = current;
        source->kept_tail->next = kept;
        source->kept_tail = kept;
        reading = current;
    }
    source->buffer = reading->text;
    empty_text(source->buffer, source->capacity);
    reading->length = 1;
    source->read_pos = source->buffer;
    // Positions the collecting noted in the last line do not point into this one.
    forget_directive_line_marks();
}

// ---- "/*" comments in the current source ----------------------------------------------

/// What a byte means inside a comment; runs of COMMENT_PLAIN bytes are copied in one piece.
enum CommentByte : unsigned char { COMMENT_PLAIN, COMMENT_STAR, COMMENT_SLASH, COMMENT_LF, COMMENT_NUL, COMMENT_DOLLAR };

static constexpr struct CommentTable {
    unsigned char action[256];
    constexpr explicit CommentTable(bool keywords) : action{} {
        action[static_cast<unsigned char>('*')] = COMMENT_STAR;
        action[static_cast<unsigned char>('/')] = COMMENT_SLASH;
        action[static_cast<unsigned char>('\n')] = COMMENT_LF;
        action[0] = COMMENT_NUL;
        if (keywords) action[static_cast<unsigned char>('$')] = COMMENT_DOLLAR;
    }
} COMMENT_BYTES(false), COMMENT_BYTES_KEYWORDS(true);
static constexpr RunStops COMMENT_STOPS = run_stops_of(COMMENT_BYTES.action);
static constexpr RunStops COMMENT_STOPS_KEYWORDS = run_stops_of(COMMENT_BYTES_KEYWORDS.action);

// Everything from "/*" to "*/" is copied byte for byte, line ends included; only "$" goes
// through the keyword guard. "/* a /*/" closes at its last two bytes.
char *LexRun::pass_comment(char *position) {
    const int copying = collecting_directive == 0 && group_active == 1 && output_on == 1 && opt.strip_comments == 0;
    // -C with -b: the comment's line ends go out after the line end that follows it.
    const int stripping = collecting_directive == 0 && group_active == 1 && output_on == 1 && opt.strip_comments &&
                          opt.keep_line_numbers;
    const int keywords = copying && opt.rcs_keywords;
    const unsigned char *action = (keywords ? COMMENT_BYTES_KEYWORDS : COMMENT_BYTES).action;
    const RunStops &stops = keywords ? COMMENT_STOPS_KEYWORDS : COMMENT_STOPS;
    char *p = position;
    for (;;) {
        char *run = p;
        p = find_run_end(p, action, stops);
        if (copying && p > run) out.put_bytes(run, static_cast<int>(p - run));
        switch (action[static_cast<unsigned char>(*p)]) {
        case COMMENT_DOLLAR:
            p = guard_rcs_keyword(p + 1);
            continue;
        case COMMENT_SLASH:
            if (copying) out.put_char('/');
            ++p;
            if (*p != '*') continue;
            if (warning_enabled(WARN_BASIC)) diag_warning("\"/*\" appears in a comment", nullptr, 0, nullptr);
            [[fallthrough]];  // the star may start the closing "*/"
        case COMMENT_STAR:
            if (copying) out.put_char('*');
            ++p;
            if (*p == '/') {
                if (copying) out.put_char('/');
                return p + 1;
            }
            continue;
        case COMMENT_NUL:
            if (p[1] != '\n') {
                // A NUL byte of the input is part of the comment.
                if (copying) out.put_char(0);
                ++p;
                continue;
            }
            // The end marker of a last line without line end: nothing of it is written. A
            // NUL byte before the LF looks the same; with -b that line end still goes out.
            if (opt.keep_line_numbers && line_end_after_nul(block_of_text(source_top->buffer))) {
                if (copying) insert_line_ends("\n", 1);
                else if (stripping) deferred_line_ends += "\n";
            }
            break;
        case COMMENT_LF:
            if (copying) out.put_char('\n');
            else if (stripping) defer_line_end(p, source_top->buffer);
            break;
        default:
            continue;
        }
        // The line is exhausted: a directive keeps each further line in a block of its own;
        // in ordinary text the comment's whole lines are copied straight from the input.
        if (collecting_directive) {
            open_next_raw_line();
        } else {
            const char *lines = nullptr;
            int n = take_comment_lines_of_file(keywords, &lines);
            if (n > 0 && copying) out.put_bytes(lines, n);
            else if (n > 0 && stripping) defer_line_ends_of(lines, n);
            else if (n > 0 && opt.keep_line_numbers && output_on == 1) keep_line_ends_of(lines, n);
        }
        p = fetch_line(1);
        if (!p) return nullptr;
    }
}

// ---- "/*" comments in the kept lines of a directive ------------------------------------

int LexRun::kept_block_unread(const TextBlock *block) {
    return input_exhausted && source_top && block->text == source_top->buffer;
}

char *LexRun::skip_kept_comment(char *position, TextBlock **block, int *continued) {
    *continued = 0;
    InputSource *source = source_top;
    char *p = position;
    for (;;) {
        char c = *p;
        if (comment_closes_at(p)) return p + 2;
        if (comment_opens_at(p)) {
            if (warning_enabled(WARN_BASIC)) diag_warning("\"/*\" appears in a comment", nullptr, 0, nullptr);
            ++p;  // the star may start the closing "*/"
            continue;
        }
        if (c == '\n' || (c == 0 && p[1] == '\n')) {
            // -b: the line end goes out after the directive's (or the line's) own.
            if (opt.keep_line_numbers && output_on == 1) {
                if (c == '\n') defer_line_end(p, (*block)->text);
                else if (line_end_after_nul(*block)) deferred_line_ends += "\n";
            }
            if ((*block)->text == source->buffer) {
                // Beyond the directive's last line: the following lines are read (and
                // skipped) in the first block, where the text pass then goes on.
                *continued = 1;
                source->buffer = source->blocks->text;
                *block = source->blocks;
                p = fetch_line(1);
                if (!p) return nullptr;
            } else {
                TextBlock *next = (*block)->next;
                if (!next || kept_block_unread(next)) return nullptr;
                *block = next;
                p = next->text;
            }
            continue;
        }
        ++p;
    }
}


// Direct reading of ordinary text. The line-by-line reading copies each physical line
// into a text block, walks it, and writes it out in pieces; for the great majority of
// lines (code, comments, and directives such as #define, #include, #ifdef NAME, #else,
// #endif) that work only reproduces the input. Here the same text is read where it lies
// in the input chunk: the bytes that go out unchanged accumulate as one stretch and are
// written in one piece when something is dropped or the reading stops; lines are counted
// at each directive line and where the reading stops, not at every line end.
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
#include "pass/direct_scans.h"
#include "lex/cp932.h"
#include "lex/comments.h"
#include "lex/splices.h"
#include "lex/literal_scan.h"
#include "base/diagnostics.h"
#include "base/char_classes.h"
#include "base/run_scan.h"
#include "base/byte_search.h"

#if defined(__SSE2__) && !defined(VNSIFT_BYTEWISE_SCANS) && !defined(VNSIFT_WIDE_SCANS)
#error "a build with SSE2 scans 16 bytes at once"
#endif

using namespace direct_scan;

/// Writes [from, to) of the input.
inline void Run::write_stretch(const char *from, const char *to) {
    if (to > from) out.put_bytes(from, static_cast<int>(to - from));
}

/// A quiet directive line the dispatcher must read whole: it is collected here in one
/// piece, as the collecting of the text pass would collect it (blanks and comments one
/// blank, none leading or trailing, a "//" comment dropped, literals as written), and
/// dispatched from the directive buffer with the line where messages and the log expect
/// it, in the source's text block. `d` is what recognize_directive made of it. current_line
/// is set. Returns the verdict.
int Run::dispatch_quiet_line(char *entry, const char *hash, const char *lf, const RecognizedDirective &d,
                             bool nested_warned) {
    const char *text_end = lf[-1] == '\r' ? lf - 1 : lf;
    // Most conditions (`#if A && B > 1`) are read where they stand and need no collecting.
    if (d.directive >= 0) {
        const int verdict = dispatch_condition_in_place(d, d.name + d.name_length, text_end);
        if (verdict != DISPATCH_DEFERRED) return verdict;
    }

    char *out = directive_buffer;
    int n = 0;
    // Most of the others are collected as they stand: one copy, and the dispatcher starts
    // after the name recognize_directive found.
    const char *text = hash + 1;
    while (*text == ' ') ++text;
    const bool as_it_stands = collected_as_it_stands(text, text_end);
    if (as_it_stands) {
        n = static_cast<int>(text_end - text);
        std::memcpy(out, text, static_cast<size_t>(n));
    } else {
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
                const char *end = quiet_literal_end(hash, p);
                std::memcpy(out + n, p, static_cast<size_t>(end - p));
                n += static_cast<int>(end - p);
                p = end;
            } else {
                out[n++] = c;
                ++p;
            }
        }
        if (n > 0 && out[n - 1] == ' ') --n;
    }
    out[n] = '\n';
    out[n + 1] = 0;
    char *const after_name = as_it_stands && d.directive >= 0 ? out + (d.name + d.name_length - text) : nullptr;
    // The collected text starts with the name, which blanks and comments before it left.
    keep_open_reading(out + d.name_length, out + n, as_it_stands);

    InputSource *source = source_top;
    const char *line = last_line_start(entry, hash, entry);
    const size_t line_bytes = static_cast<size_t>(lf + 1 - line);
    std::memcpy(source->buffer, line, line_bytes);
    source->buffer[line_bytes] = 0;
    // A line collected as it stands holds no byte from 0x80 up but maybe in the indentation
    // before the '#': it reads as CP932 only where -e cp932 says so. Any other is read as
    // the line-by-line reading would read it once fetched.
    line_cp932 = as_it_stands && line == hash ? line_reads_cp932(hash, hash + 1, opt.reading)
                                              : line_reads_cp932(line, lf + 1, opt.reading);

    collecting_directive = 1;
    quiet_line_hash = hash;
    quiet_line_end = lf + 1;
    DirectiveCode code = DIR_NONE;
    const DirectiveVerdict verdict = after_name ? dispatch_named_line(after_name, *source, directive_at(d.directive), &code)
                                                : dispatch_line(directive_buffer, *source, &code);
    quiet_line_hash = quiet_line_end = nullptr;
    collecting_directive = 0;
    kept_reading.at = nullptr;  // what the dispatcher did not take
    source->read_pos = source->buffer;
    return verdict;
}


static_assert(INLINE_CHUNK_SIZE <= MAX_PHYSICAL_LINE + 1, "only the first line of what was read can be too long");

int Run::direct_reading_usable(const InputSource *file_source) {
    if (!direct_reading_enabled || opt.ignore_directives || opt.rcs_keywords || opt.strip_comments ||
        opt.keep_line_numbers || directive_collected_hook)
        return 0;
    if (source_top != file_source || !file_source->handle) return 0;
    const long unread = chunk_end - chunk_pos;
    if (unread <= 0) return 0;
    // Lines are counted without fetch_line's look at the limit and the counter's cap.
    if (opt.max_line_number > 0 && current_line + unread >= opt.max_line_number) return 0;
    if (current_line > LONG_MAX - unread - 1) return 0;
    // A first line longer than the longest physical line gets fetch_line's fatal error.
    if (unread > MAX_PHYSICAL_LINE && !find_byte(chunk_pos, chunk_pos + MAX_PHYSICAL_LINE, '\n')) return 0;
    return 1;
}

void Run::read_directly() {
    char *const entry = chunk_pos;
    *chunk_end = 0;  // the sentinel every scan stops at
    // A line where the CP932 and the byte reading may part ends the reading here as the end
    // of what was read would (the sentinel stands at its start until the reading is
    // done): the line-by-line reading reads it as the -e setting says, with the warning.
    struct Sentinel {
        char *at;
        char saved;
        explicit Sentinel(char *position) : at(position), saved(*position) { *at = 0; }
        ~Sentinel() { *at = saved; }
    };
    if (parting_fill != chunk_fills || parting_line < entry) {
        parting_line = first_line_with_lead_backslash(entry, chunk_end);
        parting_fill = chunk_fills;
    }
    Sentinel parting(const_cast<char *>(parting_line));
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
        // A directive that follows a directive's line stands right where the scan would
        // start: `#elif` after `#if`, `#endif` after `#elif`.
        const char *s = *p == '#' ? p : find_first_near<32, 0, '"', '\'', '#', '/'>(p);
        if (*s == 0) {
            stop = s;  // the end of what was read, or a NUL byte
            break;
        }
        if (*s == '"' || *s == '\'') {
            const char *end = quiet_literal_end(entry, s);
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
                // Runs to its line end, which is ordinary text again, unless a splice there
                // carries it on: `// a \` + newline + `#if X` is comment still.
                const char *end = find_first<0, '\n'>(s + 2);
                bool continued = false;
                while (*end == '\n' && spliced(end)) {
                    end = find_first<0, '\n'>(end + 1);
                    continued = true;
                }
                if (*end == 0) {
                    stop = s;
                    break;
                }
                if (continued) {
                    // Lines that start inside the comment are no place to stop at.
                    restart = last_line_start(text_from, s, restart);
                    text_from = end;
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
        const char *first_stop = find_first_near<64, 0, '\n', '"', '\'', '/'>(hash + 1);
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
        bool last_spliced = continued;
        while (last_spliced) {
            const char *next = find_first<0, '\n'>(last_lf + 1);
            if (*next == 0 || !quiet_line_rest(last_lf + 1, last_lf + 1, nested_warned, opt.line_comments)) break;
            last_lf = next;
            ++further_lines;
            last_spliced = spliced(last_lf);
        }
        if (last_spliced) {
            stop = hash;
            break;
        }
        // The lines up to it are counted at every directive line: most of them follow
        // another directive or a short line of text, and that count cost less than the
        // question whether the dispatcher records the number or may give a message (which
        // left the lines of every #elif and #endif to be counted by the next #if, a
        // count as long as the lines between and as random). A directive over several lines is
        // dispatched, as the line-by-line reading dispatches it, once its last line has been read.
        const long line_read = current_line;
        const long lines_before = lines + count_lfs(counted_to, hash);
        current_line = first_line + lines_before + 1 + further_lines;
        const int was_writing = writing;
        int verdict = dispatch_recognized_directive(d);
        if (verdict == DISPATCH_DEFERRED) {
            if (continued) {
                current_line = line_read;
                stop = hash;
                break;
            }
            verdict = dispatch_quiet_line(entry, hash, lf, d, nested_warned);
        }
        lf = last_lf;
        lines = lines_before + 1 + further_lines;
        counted_to = lf + 1;
        ++directives_read;
        if (verdict != KEEP) ++decided_directives;
        writing = writing_on();
        const int condition_rewritten = take_condition_rewrite();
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
            if (condition_rewritten) {
                // Its condition settled in part (-S): the line goes out rewritten.
                if (was_writing) write_stretch(stretch, hash);
                if (writing) put_rewritten_quiet_line(hash, lf + 1);
                stretch = lf + 1;
                break;
            }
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

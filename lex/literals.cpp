// The literal readers: one follows a string literal, character constant or header name in
// the current source (writing it through, or storing it for a directive), one follows a
// raw string literal there, over as many lines as it takes, and one writes a literal found
// in a kept directive line. They give the literal messages.
#include <cstring>

#include "lex/lex_run.h"
#include "lex/literal_scan.h"
#include "lex/quote_openings.h"
#include "base/diagnostics.h"
#include "base/messages.h"
#include "base/char_classes.h"

namespace {
/// A literal's text is only shown in messages, which are cut to this size anyway.
constexpr long SHOWN_SIZE = MESSAGE_SIZE;

/// The bytes kept of a literal being read: stored at `start` when `store` is set, and
/// always mirrored (as far as it goes) for the messages.
struct LiteralText {
    LexRun *run;   // for the fatal error of a literal too long
    char *start;
    long room;     // bytes the literal may take with its NUL
    int store;
    long count;    // bytes kept, the opening quote included
    char shown[SHOWN_SIZE];

    void keep(int c) {
        if (count + 1 >= room) run->diag_fatal("Too long quotation", nullptr, 0, nullptr);
        if (store) start[count] = static_cast<char>(c);
        if (count < SHOWN_SIZE - 1) shown[count] = static_cast<char>(c);
        ++count;
    }
    const char *text() {
        shown[count < SHOWN_SIZE - 1 ? count : SHOWN_SIZE - 1] = 0;
        return shown;
    }
};
}  // namespace

void LexRun::warn_control_byte(int c, int diagnose) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (!diagnose || !warning_enabled(WARN_BASIC)) return;
    if ((byte < 0x20 || byte == 0x7F) && !(char_class(byte) & CHAR_SPACE))
        diag_warning(MSG_CONTROL_CHARACTER, nullptr, byte, nullptr);
}

const char *LexRun::unterminated_format(int quote) {
    if (quote == '"') return MSG_UNTERMINATED_STRING;
    if (quote == '\'') return MSG_UNTERMINATED_CHARACTER;
    return MSG_UNTERMINATED_HEADER_NAME;
}

/// The messages of a finished literal; `count` includes both quotes when it was closed.
void LexRun::report_literal(int quote, int terminated, long count, const char *text) {
    const char *suffix = source_top && source_top->handle ? MSG_SKIPPED_LINE_SUFFIX : "";
    if (!terminated)
        diag_error(unterminated_format(quote), text, 0, suffix);
    else if (quote == '\'' && count <= 2)
        diag_error(MSG_EMPTY_CHARACTER, "", 0, suffix);
}

void LexRun::write_through(int write, int c) {
    if (write) out.put_char(static_cast<char>(c));
}

/// A backslash-newline inside a literal contributes nothing, and the first byte of the
/// next line is read like any other: `"ab\` + newline + `"` is the complete "ab".
char *LexRun::scan_quotation(int quote, char *start, char *limit, int diagnose, QuoteMode mode) {
    InputSource *source = source_top;
    if (!source) return start;
    const int close = literal_close(quote);
    const bool escapes = literal_escapes(quote);
    const int write = mode == QUOTE_WRITE && group_active == 1 && output_on == 1;
    // Splices are followed in the lines of a file, not in a text being rescanned or in a
    // token of a logical line, where the line end stays for the token's reader.
    const bool splicing = mode != QUOTE_TOKEN && source->handle;
    LiteralText literal;
    literal.run = this;
    literal.start = start;
    literal.store = mode != QUOTE_WRITE;
    literal.count = 0;
    if (start && limit)
        literal.room = limit - start;
    else
        literal.room = literal.store ? 0 : DIRECTIVE_TEXT_MAX;
    literal.keep(quote);

    // Takes `n` bytes of the line, writing them through when the literal is written.
    const auto take = [&](int n) {
        for (int i = 0; i < n; ++i) write_through(write, static_cast<unsigned char>(*source->read_pos++));
    };
    int terminated = 0;
    for (;;) {
        // The line is read as the line it is in: a splice may take the literal on to the next.
        LiteralStep step = literal_step(source->read_pos, close, escapes, line_cp932);
        if (step.event == LiteralEvent::SPLICE && !splicing)
            step = LiteralStep{LiteralEvent::LONE_ESCAPE, step.length - 1};
        const int c = static_cast<unsigned char>(*source->read_pos);
        switch (step.event) {
        case LiteralEvent::END:
            break;  // left for the caller, who meets the end of the text there
        case LiteralEvent::CLOSE:
            take(1);
            terminated = 1;
            break;
        case LiteralEvent::LINE_END:
            // A token ends at the line end without taking it: its reader still meets it.
            if (mode != QUOTE_TOKEN) take(1);
            break;
        case LiteralEvent::SPLICE:
            literal.keep('\\');
            --literal.count;  // the backslash goes with its line end
            take(step.length);
            if (mode == QUOTE_COLLECT) open_next_raw_line();
            if (!fetch_line(0)) break;
            continue;
        case LiteralEvent::LONE_ESCAPE:
            literal.keep('\\');
            take(step.length);  // it ends the literal next
            continue;
        case LiteralEvent::ESCAPE: {
            literal.keep('\\');
            take(step.length);
            const int escaped = static_cast<unsigned char>(source->read_pos[-1]);
            warn_control_byte(escaped, diagnose);
            literal.keep(escaped);
            continue;
        }
        case LiteralEvent::PLAIN:
            if (step.length == 2) {
                // A double-byte character: both bytes as they are.
                const int second = static_cast<unsigned char>(source->read_pos[1]);
                take(2);
                literal.keep(c);
                literal.keep(second);
                continue;
            }
            take(1);
            if (c == ' ' && close == '>' && !source->handle) continue;
            warn_control_byte(c, diagnose);
            literal.keep(c);
            continue;
        }
        break;
    }
    if (terminated) literal.keep(close);
    if (literal.store) start[literal.count] = 0;
    if (diagnose) report_literal(quote, terminated, literal.count, literal.text());
    return literal.store ? start + literal.count : start;
}

char *LexRun::read_quotation(int quote, char *start, char *limit, int diagnose) {
    return scan_quotation(quote, start, limit, diagnose, collecting_directive ? QUOTE_COLLECT : QUOTE_WRITE);
}

const char *LexRun::copy_kept_quotation(int quote, const char *position, int diagnose, int cp932) {
    const int close = literal_close(quote);
    const bool escapes = literal_escapes(quote);
    const char *p = position;
    long count = 1;
    int terminated = 0;
    int at_end_marker = 0;
    kept_quotation_spliced = 0;
    const auto copy = [&](int n) {
        out.put_bytes(p, n);
        p += n;
    };
    for (;;) {
        const LiteralStep step = literal_step(p, close, escapes, cp932);
        if (step.event == LiteralEvent::END) {
            at_end_marker = p[1] == '\n';
            break;
        }
        if (step.event == LiteralEvent::CLOSE) {
            copy(1);
            terminated = 1;
            break;
        }
        if (step.event == LiteralEvent::LINE_END) {
            copy(1);
            break;
        }
        if (step.event == LiteralEvent::SPLICE) {
            // The literal goes on in the next kept line; it is not unterminated.
            copy(step.length);
            kept_quotation_spliced = 1;
            return p;
        }
        copy(step.length);
        if (step.event == LiteralEvent::LONE_ESCAPE) continue;  // ends the literal next
        // A plain byte, or the byte an escape escapes (the backslash is not counted); a
        // double-byte character counts as the two bytes it is.
        if (step.length == 2 && step.event == LiteralEvent::PLAIN) ++count;
        warn_control_byte(static_cast<unsigned char>(p[-1]), diagnose);
        ++count;
    }
    if (terminated) ++count;
    if (diagnose) {
        // The message shows the rest of the kept line, from the byte after the quote.
        report_literal(quote, terminated, count, position);
    }
    if (!terminated && at_end_marker) return nullptr;
    return p;
}

char *LexRun::read_raw_string(int prefix_length, char *start, char *limit) {
    InputSource *source = source_top;
    if (!source) return start;
    const char *quote = source->read_pos - 1;
    const int length = raw_delimiter_length(quote);
    if (length < 0) return start;  // the caller asks only for a raw string
    const int collecting = collecting_directive;
    const int write = !collecting && group_active == 1 && output_on == 1;
    const long start_line = current_line;

    // The delimiter and what the message shows are copied now: the line they are in is
    // read over by the next one outside a directive.
    char delimiter[RAW_DELIMITER_MAX];
    std::memcpy(delimiter, quote + 1, static_cast<size_t>(length));
    char shown[RAW_PREFIX_MAX + RAW_DELIMITER_MAX + 3];
    const int shown_length = prefix_length + length + 2;
    std::memcpy(shown, quote - prefix_length, static_cast<size_t>(shown_length));
    shown[shown_length] = 0;

    char *stored = start;
    // Takes [from, to) of the current line: written through, or stored with room for the NUL.
    const auto take = [&](const char *from, const char *to) {
        const long n = to - from;
        if (write && n > 0) out.put_bytes(from, static_cast<int>(n));
        if (collecting) {
            if (limit - stored <= n) diag_fatal("Too long quotation", nullptr, 0, nullptr);
            std::memcpy(stored, from, static_cast<size_t>(n));
            stored += n;
        }
    };
    if (collecting) take(quote, quote + 1);  // the opening quote, which the writer has written
    char *p = source->read_pos;
    take(p, p + length + 1);  // the delimiter and the '('
    p += length + 1;
    for (;;) {
        // Nothing in the body is an escape, a splice or a comment: only `)delimiter"` ends it.
        char *from = p;
        for (;;) {
            while (*p != ')' && *p != '\n' && *p != 0) ++p;
            if (*p == ')' && raw_string_closes_at(p, delimiter, length)) {
                p += length + 2;
                take(from, p);
                source->read_pos = p;
                if (collecting) *stored = 0;
                return stored;
            }
            if (*p == '\n' || (*p == 0 && p[1] == '\n')) break;  // the line end, or the end marker
            ++p;  // a ')' that closes nothing, or a NUL byte of the input
        }
        if (*p == '\n') ++p;
        take(from, p);
        source->read_pos = p;
        if (collecting) open_next_raw_line();
        p = fetch_line(0);
        if (!p) break;
    }
    // The input ended inside it: everything was copied; the message names the line where
    // the literal began.
    if (collecting) *stored = 0;
    const long end_line = current_line;
    current_line = start_line;
    diag_error("Unterminated raw string literal %s%.0ld%s", shown, 0, "");
    current_line = end_line;
    return stored;
}

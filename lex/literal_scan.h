// The body of a character constant, a string literal or a header name, one step at a
// time: where the literal closes, what a backslash escapes and where a splice or the line
// end interrupts it. Every reader of literals (the line-by-line reading, the kept lines of
// a directive, the direct reading, the tool's --symbols) walks a literal with this step,
// so the rule of a literal is written once; the readers differ only in what they do with
// each step (write it, store it, check it is quiet).
#pragma once

#include "lex/splices.h"

/// The byte that closes a literal opened by `quote`: the quote itself, '>' for '<'.
constexpr int literal_close(int quote) { return quote == '<' ? '>' : quote; }
/// A backslash escapes the byte after it, except in a header name (`<a\b.h>`).
constexpr bool literal_escapes(int quote) { return quote != '<'; }

enum class LiteralEvent {
    PLAIN,         ///< one byte of the literal
    CLOSE,         ///< the closing byte
    ESCAPE,        ///< a backslash and the byte it escapes (the last of `length`); a CR
                   ///< between them is passed over: `\` CR `n` escapes the `n`
    LONE_ESCAPE,   ///< a backslash (and maybe a CR) before the end of the text or of the line:
                   ///< it escapes nothing, and the literal ends there next
    SPLICE,        ///< a backslash before the line end (a splice): the literal goes on
    LINE_END,      ///< the LF: the literal is unterminated
    END,           ///< the NUL that ends the text read
};

struct LiteralStep {
    LiteralEvent event;
    int length;  ///< the bytes the step takes (0 for LINE_END and END, which take none)
};

/// The step at `p` inside the body of a literal that closes with `close`. Read as CP932, a
/// double-byte character is one plain step of two bytes: `"表"` closes at its quote.
inline LiteralStep literal_step(const char *p, int close, bool escapes, int cp932 = 0) {
    const int c = static_cast<unsigned char>(*p);
    if (c == 0) return {LiteralEvent::END, 0};
    if (cp932 && cp932_pair_at(p)) return {LiteralEvent::PLAIN, 2};
    if (c == close) return {LiteralEvent::CLOSE, 1};
    if (c == '\n') return {LiteralEvent::LINE_END, 0};
    if (c != '\\' || !escapes) return {LiteralEvent::PLAIN, 1};
    if (int splice = splice_length(p)) return {LiteralEvent::SPLICE, splice};
    const int cr = p[1] == '\r' ? 1 : 0;
    const int escaped = static_cast<unsigned char>(p[1 + cr]);
    if (escaped == 0 || escaped == '\n') return {LiteralEvent::LONE_ESCAPE, 1 + cr};
    return {LiteralEvent::ESCAPE, 2 + cr};
}

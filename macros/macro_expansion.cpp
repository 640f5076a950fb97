// Macro expansion for #if and #elif: a call's arguments are collected up to the matching
// parenthesis, # and ## act on them as written, other uses get the fully expanded
// argument, and the result is rescanned with every macro being rescanned protected.
// Every write into a working buffer is checked first: a text that does not fit is the
// overflow error and fails the call; only argument texts beyond their bound are fatal.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/char_classes.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "lex/literal_scan.h"
#include "macros/expansion_parts.h"

// ---- small helpers -----------------------------------------------------------------------

int MacroRun::byte_of(int c) { return static_cast<unsigned char>(c); }

bool MacroRun::is_blank(int c) { return c == ' ' || byte_of(c) == MARK_SEPARATOR; }

/// Puts back a byte just read; the 0 ending a file source's text was never consumed.

MacroRun::Output MacroRun::output_over(char *start, char *end) {
    Output o{start, start, end, false, false};
    if (end > start) *start = 0;
    else o.overflowed = true;
    return o;
}

void MacroRun::put_bytes(Output &o, const char *bytes, size_t length) {
    if (o.overflowed) return;
    if (o.end - o.cursor < static_cast<ptrdiff_t>(length) + 1) {
        o.overflowed = true;
        return;
    }
    std::memcpy(o.cursor, bytes, length);
    o.cursor += length;
    *o.cursor = 0;
}

void MacroRun::put_byte(Output &o, int c) {
    char b = static_cast<char>(c);
    put_bytes(o, &b, 1);
}

/// Reads the token that starts with `first` and appends it; the token is consumed even
/// when it does not fit.
TokenKind MacroRun::copy_token(Output &o, int first) {
    char *p = token_scratch;
    TokenKind kind = read_token(first, &p, token_scratch + TOKEN_SCRATCH_SIZE);
    put_bytes(o, token_scratch, static_cast<size_t>(p - token_scratch));
    return kind;
}

/// Removes the MARK_NO_EXPAND a token at `token` starts with.
void MacroRun::drop_no_expand(Output &o, char *token) {
    if (o.overflowed || token >= o.cursor || byte_of(*token) != MARK_NO_EXPAND) return;
    std::memmove(token, token + 1, static_cast<size_t>(o.cursor - token));
    --o.cursor;
}

int MacroRun::next_pushed_char(PushedText &t) {
    int c = next_source_char();
    if (source_top != t.source) {
        // Past the end: the byte came from the source below and goes back there.
        t.left = true;
        put_back(c);
    }
    return c;
}

/// A text read token by token up to its own end: marked as a file source for the time,
/// so that its final NUL stops the reader instead of popping it.
InputSource *MacroRun::open_text(const char *text) {
    InputSource *source = source_push_text(text, nullptr);
    source->handle = &text_as_file;
    return source;
}

void MacroRun::close_text(InputSource *source) {
    source->handle = nullptr;
    if (source_top == source) source_pop();
}

int MacroRun::parameter_count(const MacroDefinition *definition) {
    return definition->nparams == OBJECT_LIKE ? -1 : (definition->nparams & ~VARIADIC_FLAG);
}

/// The index byte after a MARK_PARAM just read from the pushed replacement, consumed;
/// 0 (nothing consumed) when it names no parameter of the call.
int MacroRun::take_index(PushedText &t, const Arguments &args) {
    if (t.left || !args.vector || source_top != t.source) return 0;
    int index = byte_of(*t.source->read_pos);
    if (index < 1 || index > args.count) return 0;
    ++t.source->read_pos;
    return index;
}

/// The parameter use (blanks, MARK_PARAM, index) after a MARK_STRINGIZE just read,
/// consumed; 0 (nothing consumed) when none follows.
int MacroRun::take_parameter_use(PushedText &t, const Arguments &args) {
    if (t.left || !args.vector || source_top != t.source) return 0;
    char *p = t.source->read_pos;
    while (is_blank(*p)) ++p;
    if (byte_of(p[0]) != MARK_PARAM) return 0;
    int index = byte_of(p[1]);
    if (index < 1 || index > args.count) return 0;
    t.source->read_pos = p + 2;
    return index;
}

// ---- # and ## ---------------------------------------------------------------------------

/// A text that is exactly one string literal: closed by its last byte.
bool MacroRun::is_one_string_literal(const char *s) {
    if (*s != '"') return false;
    for (const char *p = s + 1;;) {
        const LiteralStep step = literal_step(p, '"', true);
        switch (step.event) {
        case LiteralEvent::CLOSE: return p[1] == 0;
        case LiteralEvent::PLAIN:
        case LiteralEvent::ESCAPE:
        case LiteralEvent::LONE_ESCAPE: p += step.length; continue;
        default: return false;  // unterminated on its line
        }
    }
}

/// `#x`: the argument as written, in quotes; literals in it get a backslash before each
/// double quote and backslash, so `"a\n"` becomes "\"a\\n\"".
void MacroRun::stringize_argument(Output &o, const char *argument) {
    char *start = o.cursor;
    put_byte(o, '"');
    bool stray_backslash = false;
    InputSource *reader = open_text(argument);
    for (;;) {
        int c = next_source_char();
        if (c == 0 || byte_of(c) == ARG_END) break;
        if (c == ' ') {
            put_byte(o, ' ');
            continue;
        }
        if (byte_of(c) == MARK_SEPARATOR) continue;
        char *p = token_scratch;
        TokenKind kind = read_token(c, &p, token_scratch + TOKEN_SCRATCH_SIZE);
        bool literal = kind == TOKEN_STRING || kind == TOKEN_WIDE_STRING || kind == TOKEN_CHAR ||
                       kind == TOKEN_WIDE_CHAR;
        if (!literal) {
            if (token_scratch[0] == '\\') stray_backslash = true;
            put_bytes(o, token_scratch, static_cast<size_t>(p - token_scratch));
            continue;
        }
        for (const char *q = token_scratch; q < p; ++q) {
            if (*q == '"' || *q == '\\') put_byte(o, '\\');
            put_byte(o, *q);
        }
    }
    close_text(reader);
    put_byte(o, '"');
    if (!o.overflowed && stray_backslash && !is_one_string_literal(start))
        diag_error(MSG_BAD_STRING, start, 0, nullptr);
}

/// Copies the tokens of a text source up to its end or ARG_END; returns where the last
/// token starts in `o` (null when there was none).
char *MacroRun::copy_reader_tokens(Output &o) {
    char *last = nullptr;
    for (;;) {
        int c = next_source_char();
        if (c == 0 || byte_of(c) == ARG_END) break;
        if (is_blank(c)) {
            put_byte(o, c);
            continue;
        }
        char *token = o.cursor;
        copy_token(o, c);
        last = token;
    }
    return last;
}

/// The joined text must scan as one token; it is kept either way.
void MacroRun::check_pasted_token(const char *text) {
    InputSource *reader = open_text(text);
    int c = next_source_char();
    char *p = token_scratch;
    read_token(c, &p, token_scratch + TOKEN_SCRATCH_SIZE);
    bool whole = source_top == reader && *reader->read_pos == 0;
    close_text(reader);
    if (!whole) diag_error(MSG_BAD_PASTE, text, 0, nullptr);
}

/// `a ## b` at a MARK_PASTE just read: the last token written and the next operand become
/// one token. Parameter operands take the argument as written, its tokens around the
/// joined one staying as they are: with x = "1 2", `x ## y` and y = "3 4" give 1 23 4.
void MacroRun::paste_tokens(PushedText &pushed, const Arguments &args, Output &o, LastToken &last) {
    char *floor = o.start;
    if (last.start) floor = last.is_param ? last.start + 2 : last.start;
    while (o.cursor > floor && is_blank(o.cursor[-1])) *--o.cursor = 0;

    if (last.is_param) {
        const char *argument = args.vector[byte_of(last.start[1]) - 1];
        o.cursor = last.start;
        *o.cursor = 0;
        InputSource *reader = open_text(argument);
        char *token = copy_reader_tokens(o);
        close_text(reader);
        last.start = token ? token : o.cursor;
        last.is_param = false;
    } else if (!last.start) {
        last.start = o.cursor;
    }
    // The joined token is a new one: a name protected as the left operand is looked up
    // again (and protected again by the rescan if it names a macro being rescanned).
    drop_no_expand(o, last.start);

    int c;
    do c = next_pushed_char(pushed);
    while (!pushed.left && is_blank(c));

    InputSource *rest = nullptr;  // the argument whose tokens follow the joined one
    if (!pushed.left) {
        int index;
        if (byte_of(c) == MARK_NO_EXPAND) {
            c = next_pushed_char(pushed);
            if (!pushed.left) copy_token(o, c);
        } else if (byte_of(c) == MARK_STRINGIZE && (index = take_parameter_use(pushed, args)) != 0) {
            stringize_argument(o, args.vector[index - 1]);
        } else if (byte_of(c) == MARK_PARAM && (index = take_index(pushed, args)) != 0) {
            rest = open_text(args.vector[index - 1]);
            int first = next_source_char();
            if (byte_of(first) == MARK_NO_EXPAND) first = next_source_char();
            if (first != 0 && byte_of(first) != ARG_END) copy_token(o, first);
        } else {
            copy_token(o, c);
        }
    }

    if (!o.overflowed && *last.start) check_pasted_token(last.start);
    put_byte(o, MARK_SEPARATOR);
    if (rest) {
        char *token = copy_reader_tokens(o);
        close_text(rest);
        if (token) last.start = token;
    }
    last.is_param = false;
}

// ---- substitution and rescanning ---------------------------------------------------------

/// The replacement with # and ## applied and parameter uses left as MARK_PARAM for
/// expand_arguments; wrapped in separators so that it never joins its neighbours.
/// Null on overflow.
char *MacroRun::substitute_parameters(const MacroDefinition *definition, const Arguments &args, char *out,
                                   char *out_end) {
    Output o = output_over(out, out_end);
    put_byte(o, MARK_SEPARATOR);
    // The replacement and a separator, written straight into the pushed source.
    size_t length = std::strlen(definition->replacement);
    InputSource *source = source_push_room(length + 1, definition->name);
    std::memcpy(source->buffer, definition->replacement, length);
    source->buffer[length] = static_cast<char>(MARK_SEPARATOR);
    source->buffer[length + 1] = 0;
    PushedText pushed{source, false};

    LastToken last{nullptr, false};
    while (!o.overflowed) {
        int c = next_pushed_char(pushed);
        if (pushed.left) break;
        int b = byte_of(c);
        int index;
        if (b == MARK_STRINGIZE && (index = take_parameter_use(pushed, args)) != 0) {
            char *start = o.cursor;
            stringize_argument(o, args.vector[index - 1]);
            last = {start, false};
        } else if (b == MARK_PASTE) {
            paste_tokens(pushed, args, o, last);
            if (pushed.left) break;
        } else if (is_blank(c)) {
            put_byte(o, c);
        } else if (b == MARK_PARAM && (index = take_index(pushed, args)) != 0) {
            char *start = o.cursor;
            char use[2] = {static_cast<char>(MARK_PARAM), static_cast<char>(index)};
            put_bytes(o, use, 2);
            last = {start, true};
        } else {
            char *start = o.cursor;
            copy_token(o, c);
            last = {start, false};
        }
    }
    return o.overflowed ? nullptr : o.cursor;
}

/// Every parameter use not taken by # or ## gets its argument, fully expanded on its own.
char *MacroRun::expand_arguments(const MacroDefinition *definition, const Arguments &args, const char *text,
                              char *out, char *out_end) {
    Output o = output_over(out, out_end);
    for (const char *p = text; *p; ++p) {
        int index = byte_of(p[1]);
        if (byte_of(*p) == MARK_PARAM && index >= 1 && index <= args.count) {
            char *end = rescan_text(nullptr, args.vector[index - 1], o.cursor, o.end);
            if (!end) return nullptr;
            o.cursor = end;
            ++p;
            continue;
        }
        put_byte(o, *p);
        if (o.overflowed) {
            diag_error(MSG_OVERFLOW, definition->name, 0, o.start);
            return nullptr;
        }
    }
    return o.cursor;
}

bool MacroRun::on_expansion_stack(const MacroDefinition *definition) {
    for (int k = 0; k < expansion_depth; ++k)
        if (expansion_stack[k] == definition) return true;
    return false;
}

/// Rescans a substituted text (with its definition) or an argument (without), expanding
/// the macros in it. A function-like name at the end of a replacement may take its
/// arguments from the text after it, which is reported.
char *MacroRun::rescan_text(const MacroDefinition *definition, const char *text, char *out, char *out_end) {
    if (definition) {
        if (expansion_depth >= MAX_EXPANSION_DEPTH) {
            diag_error(MSG_RESCANNING, expansion_name, MAX_EXPANSION_DEPTH, definition->name);
            return nullptr;
        }
        expansion_stack[expansion_depth++] = definition;
    }
    put_back(next_source_char());  // exhausted texts go first, so the position is a real one
    InputSource *noted_source = source_top;
    char *noted_position = source_top ? source_top->read_pos : nullptr;
    PushedText pushed{source_push_text(text, definition ? definition->name : nullptr), false};

    Output o = output_over(out, out_end);
    bool failed = false;
    for (;;) {
        int c = next_pushed_char(pushed);
        if (pushed.left) break;
        if (!definition && byte_of(c) == ARG_END) {
            source_pop();  // the argument's own text, now at its end
            break;
        }
        if (is_blank(c)) {
            put_byte(o, c);
        } else {
            char *name = o.cursor;
            TokenKind kind = copy_token(o, c);
            if (!o.overflowed && kind == TOKEN_IDENTIFIER && byte_of(*name) != MARK_NO_EXPAND) {
                MacroDefinition *macro = find_call(&o);
                if (macro && on_expansion_stack(macro)) {
                    put_byte(o, 0);  // room for the mark
                    if (!o.overflowed) {
                        std::memmove(name + 1, name, static_cast<size_t>(o.cursor - 1 - name));
                        *name = static_cast<char>(MARK_NO_EXPAND);
                    }
                } else if (macro) {
                    char *end = expand_one_macro(macro, name, o.end);
                    if (!end) {
                        note_unknown_name();
                        failed = true;
                        break;
                    }
                    o.cursor = end;
                }
            }
        }
        if (o.overflowed) {
            diag_error(MSG_OVERFLOW, definition ? definition->name : text, 0, o.start);
            failed = true;
            break;
        }
    }
    if (definition) --expansion_depth;
    if (failed) return nullptr;
    bool moved = source_top != noted_source || (source_top && source_top->read_pos != noted_position);
    if (definition && moved && warning_enabled(WARN_BASIC))
        diag_warning(MSG_SUCCEEDING, text, 0, definition->name);
    return o.cursor;
}

char *MacroRun::expand_one_macro_body(const MacroDefinition *definition, char *out, char *out_end) {
    const int n = parameter_count(definition);
    Arguments args{nullptr, nullptr, 0};
    if (n >= 0) {
        int c = skip_call_space(nullptr);  // the "(" find_macro_call left
        if (c != '(') {
            put_back(c);
            diag_error(MSG_UNTERMINATED, definition->name, 0, nullptr);
            return nullptr;
        }
        if (!collect_arguments(definition, args)) return nullptr;
    }
    char *substituted = work_alloc(EXPANSION_BUFFER_SIZE);
    if (!substitute_parameters(definition, args, substituted, substituted + EXPANSION_BUFFER_SIZE)) {
        diag_error(MSG_OVERFLOW, definition->name, 0, substituted);
        work_free(substituted);
        free_arguments(args);
        return nullptr;
    }
    char *text = substituted;
    if (n > 0) {
        char *expanded = work_alloc(EXPANSION_BUFFER_SIZE);
        char *end = expand_arguments(definition, args, substituted, expanded, expanded + EXPANSION_BUFFER_SIZE);
        work_free(substituted);
        free_arguments(args);
        if (!end) {
            work_free(expanded);
            return nullptr;
        }
        text = expanded;
    } else {
        free_arguments(args);
    }
    char *end = rescan_text(definition, text, out, out_end);
    work_free(text);
    return end;
}

/// Expands one call into [out, out_end); null after a reported failure.
char *MacroRun::expand_one_macro(const MacroDefinition *definition, char *out, char *out_end) {
    if (call_nesting >= MAX_CALL_NESTING) {
        diag_error(MSG_NESTING, nullptr, MAX_CALL_NESTING, definition->name);
        return nullptr;
    }
    ++call_nesting;
    char *end = expand_one_macro_body(definition, out, out_end);
    --call_nesting;
    return end;
}

bool MacroRun::take_plain_constant(const MacroDefinition *definition, char *token, char *limit) {
    if (!definition->plain_constant || !plain_constants_taken()) return false;
    const size_t length = definition->plain_digits;
    if (limit - token < static_cast<ptrdiff_t>(length) + 1) return false;
    std::memcpy(token, definition->replacement, length + 1);
    token_cursor = token + length;
    note_known_name();
    macro_call_line = 0;  // as after any call that succeeded
    return true;
}

char *MacroRun::expand_macro_call(MacroDefinition *definition, char *buffer, char *buffer_end) {
    macro_call_line = current_line;
    // The definition was found by the name just read: its name is that identifier.
    expansion_name = definition->name;
    expansion_depth = 0;
    call_nesting = 0;
    argument_blocks_held = 0;
    if (!token_scratch) token_scratch = static_cast<char *>(checked_alloc(TOKEN_SCRATCH_SIZE));
    char *work = work_alloc(EXPANSION_BUFFER_SIZE);

    char *end = expand_one_macro(definition, work, work + EXPANSION_BUFFER_SIZE);
    char *out = buffer;
    const ptrdiff_t room = buffer_end - buffer;  // bytes the text may take with its NUL
    if (end) {
        note_known_name();
        ptrdiff_t needed = 1;
        for (const char *p = work; p < end; ++p)
            if (byte_of(*p) != MARK_NO_EXPAND) ++needed;
        if (needed > room) {
            diag_error(MSG_OVERFLOW, definition->name, 0, work);
            macro_call_line = -1;
        } else {
            macro_call_line = 0;
        }
        for (const char *p = work; p < end && out - buffer < room - 1; ++p) {
            if (byte_of(*p) == MARK_NO_EXPAND) continue;
            *out++ = byte_of(*p) == MARK_SEPARATOR ? ' ' : *p;
        }
    } else {
        note_unknown_name();
        discard_pending_sources();
        macro_call_line = -1;
    }
    if (room > 0) *out = 0;

    work_free(work);
    expansion_name = nullptr;
    return out;
}

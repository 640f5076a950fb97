// Finding a macro call and collecting its arguments: the white space between the name and
// its "(", then each argument up to the comma or parenthesis that ends it at its own
// level, with the call's text kept for the messages.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/char_classes.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "lex/literal_scan.h"
#include "macros/expansion_parts.h"

// ---- white space and calls ---------------------------------------------------------------

/// Skips white space before "(" or between argument tokens. A run that counts leaves one
/// blank in `o`; separators do not count while arguments are collected, but in an
/// argument text a run of them alone still keeps the tokens apart (`-` and `-1` made by
/// two expansions must not become `--1`).
int MacroRun::skip_call_space(Output *o) {
    InputSource *start = source_top;
    bool counted = false;
    bool separators = false;
    int c;
    for (;;) {
        c = next_source_char();
        if ((macro_call_line == 0 || macro_call_line == -1) && source_top != start) break;
        if (c == '\n' || !(char_class(c) & CHAR_SPACE)) break;
        if (collecting_arguments && byte_of(c) == MARK_SEPARATOR)
            separators = true;
        else
            counted = true;
    }
    if (o) {
        if (counted)
            put_byte(*o, ' ');
        else if (separators && o->keeps_separators)
            put_byte(*o, MARK_SEPARATOR);
    }
    return c;
}

MacroDefinition *MacroRun::find_call(Output *o) {
    MacroDefinition *definition = find_identifier_macro();
    if (!definition || definition->nparams == OBJECT_LIKE) return definition;
    int c = skip_call_space(o);
    if (c == '(') {
        source_unget();
        return definition;
    }
    if (byte_of(c) != ARG_END) put_back(c);
    return nullptr;
}

MacroDefinition *MacroRun::find_macro_call(char **output_cursor, char *output_end) {
    if (!output_cursor || !output_end) return find_call(nullptr);
    Output o = output_over(*output_cursor, output_end);
    MacroDefinition *definition = find_call(&o);
    *output_cursor = o.cursor;
    return definition;
}

void MacroRun::discard_pending_sources() {
    while (source_top && !source_top->handle) source_pop();
}

// ---- argument collection -----------------------------------------------------------------


/// One argument from `c` on, into the argument area. Returns the character that ended it
/// ("," or ")"), or 0 when the line or the text ended first. The variadic parameter
/// starts one level deep, so its commas belong to it.
int MacroRun::collect_one_argument(int c, Output &area, Output &call_text, bool variadic) {
    const int start_depth = variadic ? 1 : 0;
    int depth = start_depth;
    if (area.cursor >= area.end) buffer_overflowed();  // earlier arguments filled the area
    char *start = area.cursor;
    int ending = 0;
    for (;;) {
        if (c == '\n') {
            source_unget();
            break;
        }
        if (c == 0 || byte_of(c) == ARG_END) break;
        char *token = area.cursor;
        TokenKind kind = read_token(c, &area.cursor, area.end);
        if (kind == TOKEN_OPERATOR) {
            if (operator_code == OP_LPAREN) {
                ++depth;
            } else if (operator_code == OP_RPAREN) {
                if (depth == start_depth) {
                    ending = ')';
                    break;
                }
                --depth;
            } else if (depth == 0 && std::strcmp(token, ",") == 0) {
                ending = ',';
                break;
            }
        }
        c = skip_call_space(&area);
        if (area.overflowed) buffer_overflowed();
    }
    for (const char *p = start; p < area.cursor; ++p)
        if (byte_of(*p) != MARK_SEPARATOR) put_byte(call_text, *p);
    if (!ending) return 0;
    char *end = area.cursor - 1;  // the ending character
    while (end > start && is_blank(end[-1])) --end;
    end[0] = static_cast<char>(ARG_END);
    end[1] = 0;
    // The next argument starts after this one's NUL. An argument may fill the area to its
    // last byte; a further one then finds no room, which its first token reports.
    area.cursor = end + 2;
    if (area.cursor < area.end) *area.cursor = 0;
    return ending;
}

/// Reads the arguments after the "(" and fills `args` with exactly as many texts as the
/// macro has parameters: surplus ones are dropped, missing ones are empty. False when
/// the call is not terminated.
bool MacroRun::collect_arguments(const MacroDefinition *definition, Arguments &args) {
    const int n = parameter_count(definition);
    const bool variadic = (definition->nparams & VARIADIC_FLAG) != 0;
    args.block = work_alloc(ARGUMENT_BLOCK_SIZE);
    Output area = output_over(args.block, args.block + ARGUMENT_TEXT_LIMIT);
    area.keeps_separators = true;
    Output call_text = output_over(args.block + ARGUMENT_TEXT_LIMIT, args.block + ARGUMENT_BLOCK_SIZE);
    put_bytes(call_text, definition->name, std::strlen(definition->name));
    put_byte(call_text, '(');

    int starts[MAX_MACRO_PARAMETERS];
    long used = 0;  // bytes of the area the first n arguments take
    int i = 0;
    bool after_comma = false;
    bool complete = false;
    collecting_arguments = 1;
    for (;;) {
        int c = skip_call_space(&call_text);
        if (c == ',' || c == ')') put_byte(call_text, c);
        if (c == '\n' || c == 0 || byte_of(c) == ARG_END) {
            if (c == '\n') source_unget();
            break;
        }
        if (c == ')' && !after_comma) {
            complete = true;
            break;
        }
        const bool variadic_slot = variadic && i == n - 1;
        if (i < n) starts[i] = static_cast<int>(area.cursor - args.block);
        int ending;
        if (c == ',' || c == ')') {
            if (warning_enabled(WARN_BASIC)) diag_warning(MSG_EMPTY_ARGUMENT, call_text.start, 0, nullptr);
            if (variadic_slot) {
                // `F(1,,2)` for F(x,...): the variadic argument is ",2", taken whole.
                if (!call_text.overflowed) *--call_text.cursor = 0;
                ending = collect_one_argument(c, area, call_text, true);
                ++i;
                if (i == n) used = area.cursor - args.block;
                complete = ending == ')';
                break;
            }
            put_byte(area, ARG_END);
            if (area.overflowed) buffer_overflowed();
            ++area.cursor;  // past the NUL; it may reach the area's end, as above
            if (area.cursor < area.end) *area.cursor = 0;
            ending = c;
        } else {
            ending = collect_one_argument(c, area, call_text, variadic_slot);
        }
        ++i;
        if (i == n) used = area.cursor - args.block;
        if (ending == ',') {
            after_comma = true;
            continue;
        }
        complete = ending == ')';
        break;
    }
    collecting_arguments = 0;
    if (!complete) {
        diag_error(MSG_UNTERMINATED, call_text.start, 0, nullptr);
        work_free(args.block);
        args.block = nullptr;
        return false;
    }
    if (i == 0 && n == 1) {
        if (warning_enabled(WARN_BASIC)) diag_warning(MSG_EMPTY_ARGUMENT, call_text.start, 0, nullptr);
    } else if (i != n) {
        diag_error(MSG_ARGUMENT_COUNT, i < n ? "Less" : "More", n, call_text.start);
    }
    if (i < n) used = area.cursor - args.block;
    // The vector of the texts follows them in the block: the call text above them is not
    // needed any more.
    constexpr size_t ALIGN = alignof(const char *);
    static_assert(ARGUMENT_TEXT_LIMIT + ALIGN + sizeof(const char *) * MAX_MACRO_PARAMETERS <= ARGUMENT_BLOCK_SIZE,
                  "the vector fits behind the argument texts");
    const size_t vector_at = (static_cast<size_t>(used) + ALIGN - 1) & ~(ALIGN - 1);
    const size_t size = vector_at + sizeof(const char *) * static_cast<size_t>(n > 0 ? n : 1);
    // The block of the outermost call stays whole, to be taken again by the next call;
    // those of the calls inside it shrink to what they hold, so that deep nesting keeps
    // little.
    if (argument_blocks_held > 0) args.block = work_shrink(args.block, static_cast<int>(size));
    ++argument_blocks_held;
    args.count = n;
    args.vector = reinterpret_cast<const char **>(args.block + vector_at);
    for (int k = 0; k < n; ++k) args.vector[k] = k < i ? args.block + starts[k] : EMPTY_ARGUMENT;
    return true;
}

void MacroRun::free_arguments(Arguments &args) {
    if (args.block) --argument_blocks_held;
    work_free(args.block);
    args.block = nullptr;
    args.vector = nullptr;
}

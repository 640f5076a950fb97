// #define and #undef of load files: the parameter list, the replacement text encoded
// with its parameter, stringize, paste and own-name marks, and the table updates.
// Every refusal is reported and leaves both tables as they were.

#include <cstring>

#include "macros/macro_run.h"
#include "base/diagnostics.h"
#include "base/char_classes.h"

namespace {
constexpr char VARIADIC_NAME[] = "__VA_ARGS__";

/// What a token of the replacement was, for the ## rules.
enum PreviousToken : int { PREV_NONE, PREV_PASTE, PREV_OTHER };
}  // namespace

// The replacement text is built here; the parameter text goes into token_buffer.


/// Room for `bytes` more bytes and a NUL from `p` on, or the fatal overflow.
void MacroRun::need_room(const char *p, const char *end, long bytes) {
    if (end - p < bytes + 1) buffer_overflowed();
}

bool MacroRun::is_variadic(const DefinitionScan &scan) {
    return scan.nparams != OBJECT_LIKE && (scan.nparams & VARIADIC_FLAG) != 0;
}

int MacroRun::find_parameter(DefinitionScan &scan, char *token, char **cursor, bool for_replacement) {
    size_t length = std::strlen(token);
    int count = scan.nparams == OBJECT_LIKE ? 0 : (scan.nparams & ~VARIADIC_FLAG);
    const char *name = scan.params;
    for (int index = 1; index <= count && *name; ++index) {
        const char *comma = std::strchr(name, ',');
        size_t name_length = comma ? static_cast<size_t>(comma - name) : std::strlen(name);
        bool match = name_length == length && std::memcmp(name, token, length) == 0;
        if (!match && for_replacement && index == count && is_variadic(scan))
            match = std::strcmp(token, VARIADIC_NAME) == 0;
        if (match) {
            if (for_replacement) {
                need_room(token, scan.replacement_end, 2);
                token[0] = static_cast<char>(MARK_PARAM);
                token[1] = static_cast<char>(index);
                token[2] = 0;
                *cursor = token + 2;
            }
            return index;
        }
        if (!comma) break;
        name = comma + 1;
    }
    return 0;
}

void MacroRun::mark_own_name(DefinitionScan &scan, char *token, char **cursor) {
    size_t length = std::strlen(token);
    need_room(token, scan.replacement_end, static_cast<long>(length) + 1);
    std::memmove(token + 1, token, length + 1);
    token[0] = static_cast<char>(MARK_NO_EXPAND);
    *cursor = token + length + 1;
}

bool MacroRun::encode_stringize(DefinitionScan &scan, char *token, char **cursor) {
    char *p = token;
    *p++ = static_cast<char>(MARK_STRINGIZE);
    *p = 0;
    int c = next_source_char();
    if (c == ' ') {
        need_room(p, scan.replacement_end, 1);
        *p++ = ' ';
        *p = 0;
        c = next_source_char();
    }
    if (is_line_end(c)) {
        put_back(c);
        diag_error("Not a formal parameter \"%s\"", "", 0, nullptr);
        return false;
    }
    char *operand = p;
    TokenKind kind = read_token(c, &p, scan.replacement_end);
    if (kind != TOKEN_IDENTIFIER || !find_parameter(scan, operand, &p, true)) {
        diag_error("Not a formal parameter \"%s\"", operand, 0, nullptr);
        return false;
    }
    *cursor = p;
    return true;
}

/// The text between "(" and ")" of a function-like definition, or nothing for an
/// object-like one. `#define F (a)` is object-like: the blank comes before the "(".
bool MacroRun::parse_parameter_list(DefinitionScan &scan) {
    char *text = scan.params;
    text[0] = 0;
    int c = next_source_char();
    if (c != '(') {
        if (is_line_end(c) || char_class(c) != 0) {
            put_back(c);
            scan.nparams = OBJECT_LIKE;
            return true;
        }
        // A byte outside the basic set glued to the name (`#define X$ 1`): the definition
        // is refused and the byte stays for whoever reads the line on.
        char shown[2] = {static_cast<char>(c), 0};
        put_back(c);
        diag_error("No space before repl-text beginning with non-basic character '%s'", shown, 0, nullptr);
        return false;
    }

    int count = 0;
    c = skip_blank_chars();
    if (c == ')') {
        scan.nparams = 0;
        return true;
    }
    put_back(c);

    char *cursor = text;
    bool name_pending = false;  // the "," written after the last name ends no list item
    for (;;) {
        if (count == MAX_MACRO_PARAMETERS) {
            diag_error("More than %.0s%ld parameters", nullptr, MAX_MACRO_PARAMETERS, nullptr);
            return false;
        }
        c = skip_blank_chars();
        if (is_line_end(c)) break;
        char *start = cursor;
        TokenKind kind = read_token(c, &cursor, scan.params_end);
        if (kind == TOKEN_IDENTIFIER) {
            DefinitionScan earlier = scan;
            earlier.nparams = count;
            char *unused = nullptr;
            if (find_parameter(earlier, start, &unused, false)) {
                diag_error("Duplicate parameter name \"%s\"", start, 0, nullptr);
                return false;
            }
            need_room(cursor, scan.params_end, 1);
            *cursor++ = ',';
            *cursor = 0;
            ++count;
            c = skip_blank_chars();
            name_pending = c != ',';
            if (!name_pending) continue;
            break;
        }
        if (kind == TOKEN_OPERATOR && (operator_code == OP_RPAREN || std::strcmp(start, ",") == 0)) {
            diag_error("Empty parameter", nullptr, 0, nullptr);
            return false;
        }
        if (kind == TOKEN_OPERATOR && operator_code == OP_ELLIPSIS) {
            c = skip_blank_chars();
            if (c != ')') {
                put_back(c);
                diag_error("\"...\" isn't the last parameter", nullptr, 0, nullptr);
                return false;
            }
            scan.nparams = (count + 1) | VARIADIC_FLAG;
            return true;
        }
        diag_error("Illegal parameter \"%s\"", start, 0, nullptr);
        return false;
    }
    // The "," after the last name goes; the list must close right here.
    if (name_pending) *--cursor = 0;
    if (c != ')') {
        put_back(c);
        diag_error("Unterminated parameter list \"(%s\"", text, 0, nullptr);
        return false;
    }
    scan.nparams = count;
    return true;
}

/// Encodes the rest of the line. A blank between two tokens is kept as one blank, so
/// that `#define S(x) # x` becomes 0x1D, blank, 0x7F, 0x01.
bool MacroRun::parse_replacement(DefinitionScan &scan, const char *name) {
    const bool function_like = scan.nparams != OBJECT_LIKE;
    char *cursor = scan.replacement;
    *cursor = 0;
    int previous = PREV_NONE;
    int before_previous = PREV_NONE;
    bool chained_pastes = false;
    bool blank_before = false;

    int c = skip_blank_chars();
    while (!is_line_end(c)) {
        if (blank_before) {
            need_room(cursor, scan.replacement_end, 1);
            *cursor++ = ' ';
            *cursor = 0;
        }
        char *start = cursor;
        TokenKind kind = read_token(c, &cursor, scan.replacement_end);
        int current = PREV_OTHER;
        if (kind == TOKEN_IDENTIFIER) {
            if (!(function_like && find_parameter(scan, start, &cursor, true)) && std::strcmp(start, name) == 0)
                mark_own_name(scan, start, &cursor);
        } else if (kind == TOKEN_OPERATOR && operator_code == OP_STRINGIZE && function_like) {
            if (previous == PREV_PASTE && warning_enabled(WARN_BASIC))
                diag_warning("Macro with mixing of ## and # operators isn't portable", nullptr, 0, nullptr);
            if (!encode_stringize(scan, start, &cursor)) return false;
        } else if (kind == TOKEN_OPERATOR && operator_code == OP_PASTE) {
            if (previous == PREV_NONE) {
                diag_error("No token before ##", nullptr, 0, nullptr);
                return false;
            }
            if (previous == PREV_PASTE) {
                diag_error("## after ##", nullptr, 0, nullptr);
                return false;
            }
            if (before_previous == PREV_PASTE) chained_pastes = true;
            start[0] = static_cast<char>(MARK_PASTE);
            start[1] = 0;
            cursor = start + 1;
            current = PREV_PASTE;
        }
        before_previous = previous;
        previous = current;
        c = next_source_char();
        blank_before = c == ' ';
        if (blank_before) c = next_source_char();
    }
    put_back(c);
    if (previous == PREV_PASTE) {
        diag_error("No token after ##", nullptr, 0, nullptr);
        return false;
    }
    if (chained_pastes && warning_enabled(WARN_BASIC))
        diag_warning("Macro with multiple ## operators isn't portable", nullptr, 0, nullptr);
    *cursor = 0;
    return true;
}

bool MacroRun::parse_define() {
    int c = skip_blank_chars();
    if (is_line_end(c)) {
        diag_error("No identifier", nullptr, 0, nullptr);
        put_back(c);
        return false;
    }
    char *cursor = token_buffer;
    TokenKind kind = read_token(c, &cursor, token_buffer + TOKEN_BUFFER_SIZE);
    if (kind != TOKEN_IDENTIFIER) {
        diag_error("Not an identifier \"%s\"", token_buffer, 0, nullptr);
        return false;
    }
    // The token buffers are reused below: keep the name.
    char name[IDENTIFIER_BUFFER_SIZE + 1];
    std::strcpy(name, identifier_buffer);
    const MacroDefinition *old = find_macro(name);
    if (!old && (std::strcmp(name, "defined") == 0 || std::strcmp(name, VARIADIC_NAME) == 0)) {
        diag_error("\"%s\" shouldn't be defined", name, 0, nullptr);
        return false;
    }

    DefinitionScan scan;
    scan.nparams = OBJECT_LIKE;
    scan.params = token_buffer;
    scan.params_end = token_buffer + TOKEN_BUFFER_SIZE;
    scan.replacement = replacement_area;
    scan.replacement_end = replacement_area + DEFINITION_BUFFER_SIZE;
    if (!parse_parameter_list(scan)) return false;
    if (!parse_replacement(scan, name)) return false;

    if (old) {
        // The line is normalized, so a redefinition that differs only in white space
        // encodes to the same bytes and is accepted as it stands.
        if (old->nparams == scan.nparams && std::strcmp(old->replacement, scan.replacement) == 0 &&
            std::strcmp(old->params, scan.params) == 0)
            return true;
        diag_error("Invalid redefinition", nullptr, 0, nullptr);
        return false;
    }
    install_macro(name, scan.nparams, scan.params, scan.replacement);
    return true;
}

void MacroRun::process_undef() {
    int c = skip_blank_chars();
    if (is_line_end(c)) {
        diag_error("No identifier", nullptr, 0, nullptr);
        put_back(c);
        return;
    }
    char *cursor = token_buffer;
    TokenKind kind = read_token(c, &cursor, token_buffer + TOKEN_BUFFER_SIZE);
    if (kind != TOKEN_IDENTIFIER) {
        diag_error("Not an identifier \"%s\"", token_buffer, 0, nullptr);
        drop_rest_of_directive();
        // Back onto the line end, so the line reads as ended rather than as more text.
        if (source_top && source_top->read_pos > source_top->buffer) source_unget();
        return;
    }
    char name[IDENTIFIER_BUFFER_SIZE + 1];
    std::strcpy(name, identifier_buffer);
    if (find_macro(name)) {
        c = skip_blank_chars();
        put_back(c);
        if (!is_line_end(c)) return;  // the dispatcher reports the excess tokens
        delete_macro(name);
    }
    if (!find_undefined(name)) mark_undefined(name);
}

// Operands of #if expressions: every name is classified known (a macro, or a name
// declared undefined) or unknown into eval_status, macro calls on the directive line are
// expanded and read on, `defined` works in both forms, constants go to their parsers.

#include <cstring>

#include "expr/expr_run.h"
#include "base/diagnostics.h"

static const char *const MSG_ILLEGAL_DEFINED = "Illegal defined syntax";
static const char *const MSG_STRING_LITERAL = "Can't use a string literal %s";
static const char *const MSG_OPERATOR = "Can't use a operator \"%s\"";
static const char *const MSG_CHARACTER = "Can't use a character %.0s0x%02lx";
static const char *const MSG_EXPANDED_TO_0 = "Macro \"%s\" is expanded to 0";
static const char *const MSG_EXPANDED_TO_DEFINED = "Macro \"%s\" is expanded to \"defined\"";

char *ExprRun::token_buffer_end() { return token_buffer + TOKEN_BUFFER_SIZE; }

/// Scans one token into token_buffer, so that the token text is always the last token's.
TokenKind ExprRun::scan_token(int first) {
    token_cursor = token_buffer;
    return read_token(first, &token_cursor, token_buffer_end());
}

/// Puts back the byte that ended the line; the NUL ending a file source's text is never
/// consumed, so there is nothing to put back.
void ExprRun::put_back_line_end(int c) {
    if (c == '\n') source_unget();
}

/// Copies a source name for a later message; the source may be popped meanwhile.
void ExprRun::keep_source_name(char *dst, const InputSource *source) {
    dst[0] = 0;
    if (source && source->name) {
        std::strncpy(dst, source->name, IDENTIFIER_BUFFER_SIZE);
        dst[IDENTIFIER_BUFFER_SIZE] = 0;
    }
}

int ExprRun::expand_operand_macros(int first_char, int warn_defined) {
    int c = first_char;
    int kind = 0;
    bool from_line = true;
    // Name of the macro whose replacement text the token came from: the text source
    // carries it, also when that expansion began during an earlier operand read.
    char text_macro[IDENTIFIER_BUFFER_SIZE + 1];
    text_macro[0] = 0;

    for (;;) {
        if (is_line_end(c)) {
            put_back_line_end(c);
            return 0;
        }
        from_line = source_top && source_top->handle;
        if (!from_line && c == 'd') keep_source_name(text_macro, source_top);  // maybe `defined`
        kind = scan_token(c);
        // Identifiers inside a replacement text were rescanned by the expansion already.
        if (kind != TOKEN_IDENTIFIER || !from_line) break;
        MacroDefinition *macro = find_macro_call(nullptr);
        if (!macro) break;
        // `-DA=5`: the constant is the operand, with no text to rescan and read again.
        if (take_plain_constant(macro, token_buffer, token_buffer_end())) {
            taken_constant = macro;
            return TOKEN_NUMBER;
        }
        expand_macro_call(macro, token_buffer, token_buffer_end());
        // A failed expansion ends the read; its text is not read on.
        if (macro_call_line == -1) return 0;
        InputSource *line_source = source_top;
        source_push_text(token_buffer, macro->name);
        c = skip_blank_chars();
        // An empty or blank expansion has been popped already: EMPTY + 1 reads as + 1.
        if (source_top == line_source && warning_enabled(WARN_BASIC))
            diag_warning(MSG_EXPANDED_TO_0, macro->name, 0, nullptr);
    }

    if (warn_defined && !from_line && kind == TOKEN_IDENTIFIER && std::strcmp(token_buffer, "defined") == 0 &&
        text_macro[0] && warning_enabled(WARN_BASIC))
        diag_warning(MSG_EXPANDED_TO_DEFINED, text_macro, 0, nullptr);
    return kind;
}

// ---- names where they stand ----------------------------------------------------------
//
// Most operands of a condition are names in the directive's own line (`#if LEVEL > 2 &&
// !defined(LEGACY)`): such a name is looked up where it stands, hashed once, without the
// copies into identifier_buffer. What the tokenizer, the lookups and the operand reader
// would do with it is done all the same (the token text in token_buffer for the messages
// that quote it, the name counted known or unknown), and every name that needs more is
// left to them with nothing read: one that is not whole in the line (a backslash, the end
// of the text), one a quote follows (`L'x'`, `R"(x)"`), a macro other than a plain
// constant (expanded), a plain constant while errors go to the log (expanded too, for the
// chain of sources its messages show), and the spellings of operators and feature tests.

bool ExprRun::line_name_at(int c, LineName *name) {
    InputSource *source = source_top;
    if (!source || !source->handle || !(char_class(c) & CHAR_LETTER)) return false;
    // The reader took `c` from this text: it stands just before the read position.
    const char *end = whole_name_end();
    if (!end || *end == '"' || *end == '\'') return false;
    name->text = source->read_pos - 1;
    name->length = static_cast<size_t>(end - name->text);
    name->end = end;
    name->hash = name_hash(name->text, name->length);
    return true;
}

void ExprRun::take_line_name(const LineName &name) {
    static_assert(IDENTIFIER_BUFFER_SIZE < TOKEN_BUFFER_SIZE, "a whole name fits the token buffer");
    std::memcpy(token_buffer, name.text, name.length);
    token_buffer[name.length] = 0;
    token_cursor = token_buffer + name.length;
    source_top->read_pos = const_cast<char *>(name.end);
}

int ExprRun::read_line_name_operand(const LineName &name) {
    if (const MacroDefinition *macro = names.find_macro(name.text, name.length, name.hash)) {
        if (macro->nparams != OBJECT_LIKE || !take_plain_constant(macro, token_buffer, token_buffer_end()))
            return NAME_NOT_TAKEN;
        source_top->read_pos = const_cast<char *>(name.end);
        taken_constant = macro;
        current_operand = {static_cast<uint64_t>(macro->plain_value), 1};
        return OP_VALUE;
    }
    if (name.length == 7 && std::memcmp(name.text, "defined", 7) == 0) {
        take_line_name(name);
        return read_defined_operand();
    }
    if (may_spell_operator(name.text[0])) return NAME_NOT_TAKEN;
    take_line_name(name);
    if (names.find_undefined(name.text, name.length, name.hash)) note_known_name();
    else note_unknown_name();
    return OP_VALUE;
}

/// `defined NAME` or `defined ( NAME )`; the name is read directly, never expanded.
int ExprRun::read_defined_operand() {
    int c = skip_blank_chars();
    bool parenthesized = c == '(';
    if (parenthesized) c = skip_blank_chars();
    bool is_macro;
    bool is_undefined;
    if (LineName name; line_name_at(c, &name)) {
        take_line_name(name);
        is_macro = names.find_macro(name.text, name.length, name.hash) != nullptr;
        is_undefined = !is_macro && names.find_undefined(name.text, name.length, name.hash) != nullptr;
    } else if (is_line_end(c) || scan_token(c) != TOKEN_IDENTIFIER) {
        put_back_line_end(c);
        diag_error(MSG_ILLEGAL_DEFINED, nullptr, 0, nullptr);
        return OP_FAILED;
    } else {
        // The macro table comes first: a name in both tables counts as a macro.
        is_macro = find_identifier_macro() != nullptr;
        is_undefined = !is_macro && find_identifier_undefined() != nullptr;
    }
    if (nonevaluated == 0) current_operand.value_bits = is_macro ? 1 : 0;
    switch (defined_count(nonevaluated, is_macro || is_undefined)) {
    case DefinedCount::KNOWN: note_known_name(); break;
    case DefinedCount::UNKNOWN: note_unknown_name(); break;
    case DefinedCount::NOTHING: break;
    }

    if (parenthesized) {
        c = skip_blank_chars();
        if (c != ')') {
            put_back_line_end(c);
            diag_error(MSG_ILLEGAL_DEFINED, nullptr, 0, nullptr);
            return OP_FAILED;
        }
    }
    current_operand.sign = 1;
    return OP_VALUE;
}

namespace {
/// The bytes some word of a list starts with: a name that starts otherwise is none of
/// them, and most names of a condition (`FEATURE_A`, `LEVEL`) are told so in one step.
struct FirstBytes {
    bool is[256];
    template <size_t N, typename Word>
    constexpr explicit FirstBytes(const Word (&words)[N], const char *(*spelling)(const Word &)) : is{} {
        for (const Word &word : words) is[static_cast<unsigned char>(spelling(word)[0])] = true;
    }
    bool may_start(const char *name) const { return is[static_cast<unsigned char>(name[0])]; }
};

struct Spelling {
    const char *name;
    int code;
};
constexpr Spelling SPELLINGS[] = {
    {"and", OP_AND},       {"or", OP_OR},         {"not", OP_NOT},   {"bitand", OP_BITAND},
    {"bitor", OP_BITOR},   {"xor", OP_BITXOR},    {"compl", OP_COMPL}, {"not_eq", OP_NE},
};
constexpr FirstBytes SPELLING_STARTS(SPELLINGS, +[](const Spelling &s) { return s.name; });

constexpr const char *FEATURE_TESTS[] = {"__has_include",       "__has_include_next", "__has_embed",
                                         "__has_cpp_attribute", "__has_c_attribute",  "__has_builtin"};
constexpr FirstBytes FEATURE_TEST_STARTS(FEATURE_TESTS, +[](const char *const &test) { return test; });
}  // namespace

/// Whether a name that starts with `first` may be one of the spellings or feature tests.
bool may_spell_operator(char first) {
    return SPELLING_STARTS.may_start(&first) || FEATURE_TEST_STARTS.may_start(&first);
}

int alternative_operator(const char *name) {
    if (!SPELLING_STARTS.may_start(name)) return 0;
    for (const auto &s : SPELLINGS)
        if (std::strcmp(s.name, name) == 0) return s.code;
    return 0;
}

bool is_feature_test(const char *name) {
    if (!FEATURE_TEST_STARTS.may_start(name)) return false;
    for (const char *test : FEATURE_TESTS)
        if (std::strcmp(test, name) == 0) return true;
    return false;
}

void ExprRun::skip_parenthesized_argument() {
    int c = skip_blank_chars();
    if (c != '(') {
        put_back(c);
        return;
    }
    int depth = 1;
    while (depth > 0) {
        c = next_source_char();
        if (is_line_end(c)) {
            put_back(c);
            return;
        }
        if (c == '"') {
            // A header name in quotes may hold a parenthesis: `"a(1).h"`.
            do c = next_source_char();
            while (!is_line_end(c) && c != '"');
            if (is_line_end(c)) {
                put_back(c);
                return;
            }
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
}

int ExprRun::read_operand() {
    current_operand = {0, 1};
    taken_constant = nullptr;
    int warn_defined = nonevaluated == 0;
    int c = skip_blank_chars();
    if (c == '\n') {
        source_unget();
        return OP_END;
    }
    // A byte that starts no name (an operator, a number) goes on to the tokenizer at once.
    if (LineName name; (char_class(c) & CHAR_LETTER) && macro_call_line != -1 && line_name_at(c, &name)) {
        const int code = read_line_name_operand(name);
        if (code != NAME_NOT_TAKEN) return code;
    }
    int kind = expand_operand_macros(c, warn_defined);
    if (macro_call_line == -1) return OP_FAILED;

    switch (kind) {
    case 0: return OP_END;
    case TOKEN_IDENTIFIER: {
        if (identifier_is("defined")) return read_defined_operand();
        // The spellings of operators (C++'s own, C's from <iso646.h>): a name the
        // configuration defines as a macro was expanded before it got here.
        if (int code = alternative_operator(identifier_buffer)) return code;
        if (is_feature_test(identifier_buffer)) {
            // `__has_include(<a.h>)` and its kind ask what only a compiler knows: one
            // unknown operand, its parenthesized argument read over, without a message.
            skip_parenthesized_argument();
            note_unknown_name();
            return OP_VALUE;
        }
        if (find_identifier_undefined()) note_known_name();
        else note_unknown_name();
        return OP_VALUE;
    }
    case TOKEN_NUMBER:
        if (taken_constant) {
            // Its digits are in token_buffer for the messages; their value is at most nine
            // digits, positive and signed at either width, as the parser would read it.
            current_operand = {static_cast<uint64_t>(taken_constant->plain_value), 1};
            return OP_VALUE;
        }
        parse_integer_constant(token_buffer);
        return current_operand.sign == -1 ? OP_FAILED : OP_VALUE;
    case TOKEN_CHAR:
    case TOKEN_WIDE_CHAR:
        parse_char_constant(token_buffer);
        return current_operand.sign == -1 ? OP_FAILED : OP_VALUE;
    case TOKEN_STRING:
    case TOKEN_WIDE_STRING:
        diag_error(MSG_STRING_LITERAL, token_buffer, 0, nullptr);
        return OP_FAILED;
    case TOKEN_OPERATOR:
        if (operator_code < OP_LPAREN || operator_code > OP_RPAREN || operator_code == OP_POS ||
            operator_code == OP_NEG) {
            diag_error(MSG_OPERATOR, token_buffer, 0, nullptr);
            return OP_FAILED;
        }
        return operator_code;
    default: {
        // The byte as a signed 8-bit value widened to 32 bits: 0x80 shows as ffffff80.
        uint32_t code = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(token_buffer[0])));
        diag_error(MSG_CHARACTER, nullptr, static_cast<long>(code), nullptr);
        return OP_FAILED;
    }
    }
}

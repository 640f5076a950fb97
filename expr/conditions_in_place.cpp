// A condition read where it stands: the common #if/#elif line (`#if LEVEL > 2 &&
// !defined(LEGACY)`) evaluated in one pass over the bytes of the directive's own line,
// without the tokenizer, the operand reader and the evaluator's stacks. It answers only
// where the evaluator would give the same value and the same status without a message,
// and gives the line back to the evaluator otherwise, with nothing read or changed.

#include <climits>
#include <cstring>

#include "expr/expr_run.h"

namespace {

/// Beyond this many tokens the evaluator reads the line: its stacks have limits of their
/// own, with messages, which a condition this short cannot reach.
constexpr int IN_PLACE_TOKENS_MAX = 128;

/// The binding of a binary operator (and of `?` and `:`), taken from the evaluator's own
/// priorities: operators of one level share the upper bits.
int binding_of(int code) { return OPERATOR_PRIORITY[code] >> 3; }
const int BINDING_CONDITIONAL = binding_of(OP_QUESTION);

/// Every value stays within 32 signed bits: there the arithmetic of either width gives
/// the same value without a message. Anything that would leave them is the evaluator's.
bool fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

/// What the reading has found so far, and where it stands.
class ConditionInPlace {
public:
    /// `end`, when not null, is where the line ends before its LF: the CR of a CR LF line
    /// read where it stands in the input.
    ConditionInPlace(ExprRun &run, const char *text, const char *end = nullptr) : p(text), run(run), end(end) {}

    /// The whole condition up to the line end; false where the evaluator must read it.
    bool read(int64_t *value) {
        return expression(BINDING_CONDITIONAL, 0, value) && take_operator(OP_END);
    }

    EvalStatus status = EVAL_NO_NAMES;  ///< as note_known_name and note_unknown_name leave it
    bool took_constant = false;          ///< a plain constant was read as an operand
    const char *p;                       ///< the next byte; the line end once read whole

private:
    static constexpr int NOT_AN_OPERATOR = -1;

    ExprRun &run;
    const char *const end;  ///< the CR before the LF, or null
    int tokens = 0;  ///< tokens read, up to IN_PLACE_TOKENS_MAX
    const char *peeked_at = nullptr;  ///< where peek_operator looked last
    int peeked_code = 0;              ///< and what it found there
    int peeked_length = 0;

    void note_known() {
        if (status != EVAL_UNDECIDED) status = EVAL_DECIDED;
    }
    void note_unknown() { status = EVAL_UNDECIDED; }

    /// Passes the blanks, as skip_blank_chars passes them in a text.
    void skip_blanks() { p = skip_directive_blanks(p); }

    /// Counts a token taken; false when there are too many.
    bool count_token() { return ++tokens <= IN_PLACE_TOKENS_MAX; }

    /// The operator (or the line end, OP_END) the next token is, not yet taken: the
    /// caller steps over it by *length. NOT_AN_OPERATOR for anything else, and for what
    /// this reading leaves to the evaluator: `#`, a comment, a backslash.
    int peek_operator(int *length) {
        skip_blanks();
        // An operator that ends an operand's expression is looked at again by each level
        // it returns through (`A > 2 && B`: the `&&` ends `2` and then `A > 2`).
        if (p == peeked_at) {
            *length = peeked_length;
            return peeked_code;
        }
        const int c = static_cast<unsigned char>(*p);
        int code = NOT_AN_OPERATOR;
        *length = 0;
        if (is_line_end(c) || p == end) code = OP_END;
        else if (char_class(c) == CHAR_PUNCT && c != '#' && c != '\\' && !(c == '/' && (p[1] == '*' || p[1] == '/')))
            *length = run.operator_in_text(p, &code);
        peeked_at = p;
        peeked_code = code;
        peeked_length = *length;
        return code;
    }

    /// Takes the next token when it is the operator `wanted`.
    bool take_operator(int wanted) {
        int length = 0;
        if (peek_operator(&length) != wanted || !count_token()) return false;
        p += length;
        return true;
    }

    /// expression at `min_binding` and above: an operand, then every binary operator that
    /// binds at least so tightly with its right operand. `skip` holds the NONEVAL_* bits
    /// of the surroundings, which decide what `defined` of an unknown name counts for.
    bool expression(int min_binding, int skip, int64_t *value) {
        int64_t left = 0;
        return operand(skip, &left) && operators_after(left, min_binding, skip, value);
    }

    /// The rest of an expression at `min_binding` and above whose first operand `left` has
    /// been read.
    bool operators_after(int64_t left, int min_binding, int skip, int64_t *value) {
        for (;;) {
            int length = 0;
            const int code = peek_operator(&length);
            if (!binary(code)) {
                *value = left;
                return code != NOT_AN_OPERATOR;  // `)`, `:` and the line end are the caller's
            }
            const int binding = binding_of(code);
            if (binding < min_binding) {
                *value = left;
                return true;
            }
            if (!count_token()) return false;
            p += length;
            if (code == OP_QUESTION) {
                // a ? b : c ? d : e is a ? b : (c ? d : e): the third operand is itself a
                // conditional. The untaken branch counts as the evaluator's does.
                int64_t second = 0, third = 0;
                if (!expression(BINDING_CONDITIONAL, skip | (left ? 0 : NONEVAL_BRANCH), &second) ||
                    !take_operator(OP_COLON) ||
                    !expression(BINDING_CONDITIONAL, skip | (left ? NONEVAL_BRANCH : 0), &third))
                    return false;
                left = left ? second : third;
                continue;
            }
            int right_skip = skip;
            if ((code == OP_AND && !left) || (code == OP_OR && left)) right_skip |= NONEVAL_SHORT;
            // The right operand, with the operators after it that bind more tightly: most
            // have none (`A > 2 && B`), and no further level is entered for them.
            int64_t right = 0;
            if (!operand(right_skip, &right)) return false;
            const int next = peek_operator(&length);
            if (next == NOT_AN_OPERATOR) return false;
            if (binary(next) && binding_of(next) > binding && !operators_after(right, binding + 1, right_skip, &right))
                return false;
            if (!apply(code, left, right, &left)) return false;
        }
    }

    /// The codes of the binary operators, `?` with them.
    static bool binary(int code) { return code >= OP_MUL && code <= OP_QUESTION; }

    /// One operand: a plain decimal constant, a name, `defined`, a parenthesized
    /// expression, or a unary operator and its operand.
    bool operand(int skip, int64_t *value) {
        skip_blanks();
        const int c = static_cast<unsigned char>(*p);
        if (char_class(c) & (CHAR_DIGIT | CHAR_LETTER)) {
            if (!count_token()) return false;
            return char_class(c) & CHAR_DIGIT ? constant(value) : name(skip, value);
        }
        int length = 0;
        const int code = peek_operator(&length);
        if (code == NOT_AN_OPERATOR || !count_token()) return false;
        p += length;
        int64_t inner = 0;
        switch (code) {
        case OP_LPAREN: return expression(BINDING_CONDITIONAL, skip, value) && take_operator(OP_RPAREN);
        case OP_ADD: return operand(skip, value);
        case OP_SUB:
            if (!operand(skip, &inner)) return false;
            *value = -inner;
            return fits(*value);
        case OP_COMPL:
            if (!operand(skip, &inner)) return false;
            *value = ~inner;
            return true;
        case OP_NOT:
            if (!operand(skip, &inner)) return false;
            *value = !inner;
            return true;
        default: return false;
        }
    }

    /// A plain decimal constant, and nothing that would make it a longer number (`12u`,
    /// `1.5`, `1'000`, `1e3`).
    bool constant(int64_t *value) {
        const int digits = plain_decimal_digits(p);
        const int after = static_cast<unsigned char>(p[digits]);
        if (digits == 0 || (char_class(after) & (CHAR_LETTER | CHAR_DIGIT | CHAR_DOT)) || after == '\'')
            return false;
        int64_t v = 0;
        for (int i = 0; i < digits; ++i) v = v * 10 + (p[i] - '0');
        p += digits;
        *value = v;
        return true;
    }

    /// A name, classified in the order read_line_name_operand classifies it: a macro
    /// first (only a plain constant is read here), then `defined`, then the spellings of
    /// operators and feature tests (left to the evaluator), then known-undefined or unknown.
    /// `defined` is told first, unhashed: no macro has that name (neither -D nor #define
    /// makes one), so the order gives the same.
    bool name(int skip, int64_t *value) {
        const char *const text = p;
        const char *const end = whole_name_end_from(text + 1);
        if (!end) return false;
        const size_t length = static_cast<size_t>(end - text);
        if (length == 7 && std::memcmp(text, "defined", 7) == 0) {
            p = end;
            return defined(skip, value);
        }
        const uint32_t hash = name_hash(text, length);
        if (const MacroDefinition *macro = run.names.find_macro(text, length, hash)) {
            if (macro->nparams != OBJECT_LIKE || !macro->plain_constant || !run.plain_constants_taken()) return false;
            p = end;
            took_constant = true;
            note_known();
            *value = macro->plain_value;
            return true;
        }
        p = end;
        if (may_spell_operator(text[0])) return false;
        if (run.names.find_undefined(text, length, hash)) note_known();
        else note_unknown();
        *value = 0;
        return true;
    }

    /// `defined NAME` or `defined ( NAME )`, counted by defined_count as
    /// read_defined_operand counts it.
    bool defined(int skip, int64_t *value) {
        const bool parenthesized = take_operator(OP_LPAREN);
        skip_blanks();
        if (!count_token()) return false;
        const char *const text = p;
        if (!(char_class(*text) & CHAR_LETTER)) return false;
        const char *const end = whole_name_end_from(text + 1);
        if (!end) return false;
        const size_t length = static_cast<size_t>(end - text);
        const uint32_t hash = name_hash(text, length);
        const bool is_macro = run.names.find_macro(text, length, hash) != nullptr;
        const bool known = is_macro || run.names.find_undefined(text, length, hash) != nullptr;
        p = end;
        *value = skip == 0 && is_macro;
        switch (defined_count(skip, known)) {
        case DefinedCount::KNOWN: note_known(); break;
        case DefinedCount::UNKNOWN: note_unknown(); break;
        case DefinedCount::NOTHING: break;
        }
        return !parenthesized || take_operator(OP_RPAREN);
    }

    /// A binary operator on two values within 32 signed bits; false where the evaluator
    /// would say something (division by zero, a negative operand of / % >>, a shift count
    /// out of range) or the result leaves 32 bits.
    static bool apply(int code, int64_t x, int64_t y, int64_t *r) {
        switch (code) {
        case OP_MUL: *r = x * y; break;
        case OP_DIV:
        case OP_MOD:
            if (y <= 0 || x < 0) return false;
            *r = code == OP_DIV ? x / y : x % y;
            break;
        case OP_ADD: *r = x + y; break;
        case OP_SUB: *r = x - y; break;
        case OP_SHL:
        case OP_SHR:
            if (x < 0 || y < 0 || y > 31) return false;
            *r = code == OP_SHL ? x << y : x >> y;
            break;
        case OP_LT: *r = x < y; break;
        case OP_LE: *r = x <= y; break;
        case OP_GT: *r = x > y; break;
        case OP_GE: *r = x >= y; break;
        case OP_EQ: *r = x == y; break;
        case OP_NE: *r = x != y; break;
        case OP_BITAND: *r = x & y; break;
        case OP_BITXOR: *r = x ^ y; break;
        case OP_BITOR: *r = x | y; break;
        case OP_AND: *r = x && y; break;
        case OP_OR: *r = x || y; break;
        default: return false;
        }
        return fits(*r);
    }
};

}  // namespace

bool ExprRun::evaluate_in_place(EvalStatus *status_out, int64_t *value_out) {
    InputSource *line = source_top;
    // Only a file's own line is read here, and only where no failed call marks the line.
    if (!line || !line->handle || macro_call_line == -1) return false;
    if (kept_reading.at && kept_reading.at == line->read_pos) {
        // Read already by condition_in_place, with the same bytes before it and no call
        // in between: the same reading again.
        kept_reading.at = nullptr;
        if (kept_reading.failed) return false;
        line->read_pos = const_cast<char *>(kept_reading.after);
        eval_status = kept_reading.status;
        nonevaluated = 0;
        *status_out = kept_reading.status;
        *value_out = kept_reading.value;
        return true;
    }
    ConditionInPlace reading(*this, line->read_pos);
    int64_t value = 0;
    if (!reading.read(&value)) return false;
    // Where the evaluator would stand after it: on the line end, which it puts back.
    line->read_pos = const_cast<char *>(reading.p);
    eval_status = reading.status;
    nonevaluated = 0;
    if (reading.took_constant) macro_call_line = 0;  // as after any call that succeeded
    *status_out = reading.status;
    *value_out = value;
    return true;
}

bool ExprRun::condition_in_place(const char *text, const char *end, bool open_is_final, EvalStatus *status_out,
                                 int64_t *value_out) {
    ConditionInPlace reading(*this, text, end);
    int64_t value = 0;
    if (!reading.read(&value)) {
        open_reading = {nullptr, nullptr, EVAL_NO_NAMES, 0, true, true};
        return false;
    }
    if (!open_is_final && !decides(reading.status)) {
        open_reading = {nullptr, nullptr, reading.status, value, true, false};
        return false;
    }
    open_reading.made = false;
    eval_status = reading.status;
    nonevaluated = 0;
    *status_out = reading.status;
    *value_out = value;
    return true;
}

void ExprRun::keep_open_reading(const char *text, const char *line_end, bool as_it_stands) {
    kept_reading = {};
    // A reading that failed fails on the collected text again where that is the same text.
    if (!open_reading.made || (open_reading.failed && !as_it_stands)) {
        open_reading.made = false;
        return;
    }
    kept_reading = open_reading;
    kept_reading.at = skip_directive_blanks(text);
    kept_reading.after = line_end;
    open_reading.made = false;
}

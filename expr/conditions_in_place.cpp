// A condition read where it stands: the common #if/#elif line (`#if LEVEL > 2 &&
// !defined(LEGACY)`) evaluated in one pass over the bytes of the directive's own line,
// without the tokenizer, the operand reader and the evaluator's stacks. It answers only
// where the evaluator would give the same value and the same status without a message,
// and gives the line back to the evaluator otherwise, with nothing read or changed.

#include <array>
#include <bit>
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

/// An operator of the line, or what stands in place of one.
struct Operator {
    int code;    ///< an OperatorCode, OP_END for the line end, or NOT_AN_OPERATOR
    int length;  ///< its bytes
};
constexpr int NOT_AN_OPERATOR = -1;

/// What the reading has found so far. The position in the line goes down into each step
/// and comes back as its result (null: the evaluator reads the line), and so does the
/// operator that ended an operand's expression, which each level it returns through looks
/// at (`A > 2 && B`: the `&&` ends `2` and then `A > 2`): kept in the object, the position
/// went to memory and back between every two steps, a wait on each token.
class ConditionInPlace {
public:
    /// `end`, when not null, is where the line ends before its LF: the CR of a CR LF line
    /// read where it stands in the input.
    ConditionInPlace(ExprRun &run, const char *end = nullptr) : run(run), end(end) {}

    /// The whole condition from `p` up to the line end: the line end, or null where the
    /// evaluator must read it.
    const char *read(const char *p, int64_t *value) {
        Operator after{};
        p = expression(p, BINDING_CONDITIONAL, 0, value, &after);
        if (!p || after.code != OP_END || !count_token()) return nullptr;
        return p;
    }

    EvalStatus status = EVAL_NO_NAMES;  ///< as note_known_name and note_unknown_name leave it
    bool took_constant = false;          ///< a plain constant was read as an operand

private:
    ExprRun &run;
    const char *const end;  ///< the CR before the LF, or null
    int tokens = 0;  ///< tokens read, up to IN_PLACE_TOKENS_MAX

    void note_known() {
        if (status != EVAL_UNDECIDED) status = EVAL_DECIDED;
    }
    void note_unknown() { status = EVAL_UNDECIDED; }

    /// Counts a token taken; false when there are too many.
    bool count_token() { return ++tokens <= IN_PLACE_TOKENS_MAX; }

    /// The operator (or the line end, OP_END) the next token is, not yet taken: returns
    /// where it starts, past the blanks, the caller stepping over it by its length.
    /// NOT_AN_OPERATOR for anything else, and for what this reading leaves to the
    /// evaluator: `#`, a comment, a backslash.
    const char *peek_operator(const char *p, Operator *op) {
        p = skip_directive_blanks(p);
        const int c = static_cast<unsigned char>(*p);
        op->code = NOT_AN_OPERATOR;
        op->length = 0;
        if (is_line_end(c) || p == end) op->code = OP_END;
        else if (char_class(c) == CHAR_PUNCT && c != '#' && c != '\\' && !(c == '/' && (p[1] == '*' || p[1] == '/')))
            op->length = run.operator_in_text(p, &op->code);
        return p;
    }

    /// Takes the next token when it is the operator `wanted`: the position after it.
    const char *take_operator(const char *p, int wanted) {
        Operator op;
        p = peek_operator(p, &op);
        if (op.code != wanted || !count_token()) return nullptr;
        return p + op.length;
    }

    /// expression at `min_binding` and above: an operand, then every binary operator that
    /// binds at least so tightly with its right operand; *after is the operator that ends
    /// it, not taken, where the result points. `skip` holds the NONEVAL_* bits of the
    /// surroundings, which decide what `defined` of an unknown name counts for.
    const char *expression(const char *p, int min_binding, int skip, int64_t *value, Operator *after) {
        int64_t left = 0;
        p = operand(p, skip, &left);
        if (!p) return nullptr;
        p = peek_operator(p, after);
        return operators_after(p, left, min_binding, skip, value, after);
    }

    /// The rest of an expression at `min_binding` and above whose first operand `left` has
    /// been read, from the operator *op at `p`; *op is then the one that ends it.
    const char *operators_after(const char *p, int64_t left, int min_binding, int skip, int64_t *value, Operator *op) {
        for (;;) {
            if (!binary(op->code)) {
                *value = left;
                // `)`, `:` and the line end are the caller's
                return op->code != NOT_AN_OPERATOR ? p : nullptr;
            }
            const int code = op->code;
            const int binding = binding_of(code);
            if (binding < min_binding) {
                *value = left;
                return p;
            }
            if (!count_token()) return nullptr;
            p += op->length;
            if (code == OP_QUESTION) {
                // a ? b : c ? d : e is a ? b : (c ? d : e): the third operand is itself a
                // conditional. The untaken branch counts as the evaluator's does.
                int64_t second = 0, third = 0;
                p = expression(p, BINDING_CONDITIONAL, skip | (left ? 0 : NONEVAL_BRANCH), &second, op);
                if (!p || op->code != OP_COLON || !count_token()) return nullptr;
                p = expression(p + op->length, BINDING_CONDITIONAL, skip | (left ? NONEVAL_BRANCH : 0), &third, op);
                if (!p) return nullptr;
                left = left ? second : third;
                continue;
            }
            int right_skip = skip;
            if ((code == OP_AND && !left) || (code == OP_OR && left)) right_skip |= NONEVAL_SHORT;
            // The right operand, with the operators after it that bind more tightly: most
            // have none (`A > 2 && B`), and no further level is entered for them.
            int64_t right = 0;
            p = operand(p, right_skip, &right);
            if (!p) return nullptr;
            p = peek_operator(p, op);
            if (op->code == NOT_AN_OPERATOR) return nullptr;
            if (binary(op->code) && binding_of(op->code) > binding) {
                p = operators_after(p, right, binding + 1, right_skip, &right, op);
                if (!p) return nullptr;
            }
            if (!apply(code, left, right, &left)) return nullptr;
        }
    }

    /// The codes of the binary operators, `?` with them.
    static bool binary(int code) { return code >= OP_MUL && code <= OP_QUESTION; }

    /// One operand: a plain decimal constant, a name, `defined`, a parenthesized
    /// expression, or a unary operator and its operand.
    const char *operand(const char *p, int skip, int64_t *value) {
        p = skip_directive_blanks(p);
        const int c = static_cast<unsigned char>(*p);
        if (char_class(c) & (CHAR_DIGIT | CHAR_LETTER)) {
            if (!count_token()) return nullptr;
            return char_class(c) & CHAR_DIGIT ? constant(p, value) : name(p, skip, value);
        }
        Operator op;
        p = peek_operator(p, &op);
        if (op.code == NOT_AN_OPERATOR || !count_token()) return nullptr;
        p += op.length;
        int64_t inner = 0;
        switch (op.code) {
        case OP_LPAREN:
            p = expression(p, BINDING_CONDITIONAL, skip, value, &op);
            if (!p || op.code != OP_RPAREN || !count_token()) return nullptr;
            return p + op.length;
        case OP_ADD: return operand(p, skip, value);
        case OP_SUB:
            p = operand(p, skip, &inner);
            *value = -inner;
            return p && fits(*value) ? p : nullptr;
        case OP_COMPL:
            p = operand(p, skip, &inner);
            *value = ~inner;
            return p;
        case OP_NOT:
            p = operand(p, skip, &inner);
            *value = !inner;
            return p;
        default: return nullptr;
        }
    }

    /// A plain decimal constant, and nothing that would make it a longer number (`12u`,
    /// `1.5`, `1'000`, `1e3`).
    static const char *constant(const char *p, int64_t *value) {
        const int digits = plain_decimal_digits(p);
        const int after = static_cast<unsigned char>(p[digits]);
        if (digits == 0 || (char_class(after) & (CHAR_LETTER | CHAR_DIGIT | CHAR_DOT)) || after == '\'')
            return nullptr;
        int64_t v = 0;
        for (int i = 0; i < digits; ++i) v = v * 10 + (p[i] - '0');
        *value = v;
        return p + digits;
    }

    /// A name, classified in the order read_line_name_operand classifies it: a macro
    /// first (only a plain constant is read here), then `defined`, then the spellings of
    /// operators and feature tests (left to the evaluator), then known-undefined or unknown.
    /// `defined` is told first, unhashed: no macro has that name (neither -D nor #define
    /// makes one), so the order gives the same.
    const char *name(const char *p, int skip, int64_t *value) {
        const ReadName name = read_name(p);
        if (!name.end) return nullptr;
        if (name.is_defined) return defined(name.end, skip, value);
        if (const MacroDefinition *macro = find_macro(name)) {
            if (macro->nparams != OBJECT_LIKE || !macro->plain_constant || !run.plain_constants_taken()) return nullptr;
            took_constant = true;
            note_known();
            *value = macro->plain_value;
            return name.end;
        }
        if (may_spell_operator(*p)) return nullptr;
        if (find_undefined(name)) note_known();
        else note_unknown();
        *value = 0;
        return name.end;
    }

    /// A name at p, whose first byte is a letter, as the tables look it up.
    struct ReadName {
        const char *end;    ///< where it ends; null where the evaluator must read it
        const char *text;   ///< where it starts
        size_t length;
        uint32_t hash;      ///< name_hash
        bool is_short;      ///< `head` holds all of it, and the lookups go by it
        bool is_defined;    ///< it is `defined`
        NameHead head;
    };

    /// Most names are read with their head in one look (whole_short_name_end); any other
    /// as the tokenizer reads it. `defined` is told by its head without a branch of its
    /// own: VERSION and OLD_API are as long.
    static ReadName read_name(const char *p) {
        static constexpr NameHead DEFINED_HEAD = [] {
            NameHead head{};
            head.word[0] = std::bit_cast<uint64_t>(std::array<char, 8>{'d', 'e', 'f', 'i', 'n', 'e', 'd', 0});
            head.length = 7;
            return head;
        }();
        ReadName name{};
        name.text = p;
        name.end = whole_short_name_end(p, &name.head);
        if (name.end) {
            name.is_short = true;
            name.length = name.head.length;
            name.is_defined = same_head(name.head, DEFINED_HEAD);
            name.hash = short_name_hash(name.head);
            return name;
        }
        name.end = whole_name_end_from(p + 1);
        if (!name.end) return name;
        name.length = static_cast<size_t>(name.end - p);
        name.is_defined = name.length == 7 && std::memcmp(p, "defined", 7) == 0;
        name.hash = name_hash(p, name.length);
        return name;
    }
    const MacroDefinition *find_macro(const ReadName &name) const {
        return name.is_short ? run.names.find_macro(name.head, name.hash) : run.names.find_macro(name.text, name.length, name.hash);
    }
    const UndefinedName *find_undefined(const ReadName &name) const {
        return name.is_short ? run.names.find_undefined(name.head, name.hash)
                             : run.names.find_undefined(name.text, name.length, name.hash);
    }

    /// `defined NAME` or `defined ( NAME )` from `p`, after the `defined`, counted by
    /// defined_count as read_defined_operand counts it.
    const char *defined(const char *p, int skip, int64_t *value) {
        const char *const parenthesis = take_operator(p, OP_LPAREN);
        p = skip_directive_blanks(parenthesis ? parenthesis : p);
        if (!count_token()) return nullptr;
        if (!(char_class(*p) & CHAR_LETTER)) return nullptr;
        const ReadName name = read_name(p);
        if (!name.end) return nullptr;
        const bool is_macro = find_macro(name) != nullptr;
        const bool known = is_macro || find_undefined(name) != nullptr;
        *value = skip == 0 && is_macro;
        switch (defined_count(skip, known)) {
        case DefinedCount::KNOWN: note_known(); break;
        case DefinedCount::UNKNOWN: note_unknown(); break;
        case DefinedCount::NOTHING: break;
        }
        return parenthesis ? take_operator(name.end, OP_RPAREN) : name.end;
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
    ConditionInPlace reading(*this);
    int64_t value = 0;
    const char *const line_end = reading.read(line->read_pos, &value);
    if (!line_end) return false;
    // Where the evaluator would stand after it: on the line end, which it puts back.
    line->read_pos = const_cast<char *>(line_end);
    eval_status = reading.status;
    nonevaluated = 0;
    if (reading.took_constant) macro_call_line = 0;  // as after any call that succeeded
    *status_out = reading.status;
    *value_out = value;
    return true;
}

bool ExprRun::condition_in_place(const char *text, const char *end, bool open_is_final, EvalStatus *status_out,
                                 int64_t *value_out) {
    ConditionInPlace reading(*this, end);
    int64_t value = 0;
    if (!reading.read(text, &value)) {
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

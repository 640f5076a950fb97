// The expression layer's share of a run: the #if/#elif evaluator, its operands (names
// classified known or unknown, macros expanded, `defined`), constants and checked
// arithmetic, at the width of the evaluation under way (-A).
#pragma once

#include <cstdint>

#include "expr/arithmetic.h"
#include "expr/constants.h"
#include "expr/evaluator.h"
#include "expr/operands.h"
#include "macros/macro_run.h"

class ExprRun : public MacroRun {
public:
    using MacroRun::MacroRun;

    // ---- expr/evaluator.cpp
    EvalStatus eval_status = EVAL_NO_NAMES;  ///< names met by the evaluation under way
    int nonevaluated = 0;  ///< NONEVAL_* bits of the sub-expression being read or reduced
    Operand current_operand{};  ///< the operand the operand reader produced last
    /// The width of the evaluation under way; between evaluations 32 bits, the width the
    /// constants and operators are read with when called on their own.
    Arithmetic width = ARITHMETIC_32;
    void note_known_name() override;
    void note_unknown_name() override;
    int stacked_priority(int code, int incoming);
    int operand_skip(const OperatorEntry *stack, int top, int code, bool t);
    int64_t fail(EvalStatus *status_out);
    /// Evaluates the rest of the directive line once, in the arithmetic `with`; returns the
    /// value read as signed at that width.
    int64_t evaluate(EvalStatus *status_out, const Arithmetic &with);
    /// The condition of an #if or #elif line at the width -A chose. Under -A 32 with -W
    /// all it is first read quietly at 64 bits as well, and a warning says so where that
    /// would decide it otherwise.
    int64_t eval_expression(EvalStatus *status_out);
    /// Whether an evaluation that ended with `status` decides its directive: known names
    /// only, or constants only under -N.
    bool decides(EvalStatus status) const;
    /// The outcome of a quiet evaluation at `with`: reads the line from where the reader
    /// stands, then puts the reader back there; no message, nothing else changed. False
    /// when the evaluation cannot be made so (a fatal error on the way, or a reader that
    /// does not stand in a file's line).
    bool evaluate_quietly(const Arithmetic &with, EvalStatus *status_out, int64_t *value_out);
    void warn_if_wider_decides_otherwise(EvalStatus status, int64_t value, EvalStatus wide_status,
                                         int64_t wide_value);
    // ---- expr/conditions_in_place.cpp
    /// The condition read where it stands in a file's directive line, in one pass over its
    /// bytes, where that gives what the evaluator would at either width without a message:
    /// plain decimal constants, names that are plain constants, known-undefined or unknown,
    /// `defined`, the operators, all within 32 signed bits. Leaves the reader on the line
    /// end, as the evaluator does. False with nothing read or changed otherwise.
    /// The line must have NAME_HEAD_BYTES readable bytes behind its end, as a text block,
    /// the input block and the directive buffer have (a name's head is read whole).
    bool evaluate_in_place(EvalStatus *status_out, int64_t *value_out);
    /// The same reading of a condition where it stands in the input, from `text` to `end`
    /// (its line's LF, or the CR before it), before the line is collected: true with its
    /// status and value when the reading decides it, or leaves it open where that is
    /// `open_is_final` (nothing settles an open condition further), the evaluation's state
    /// left as evaluate_in_place leaves it (macro_call_line is 0 as the dispatcher leaves
    /// it before a condition). Where the line holds anything the collecting changes but
    /// runs of spaces (a tab, a comment, a literal), or a byte from 0x80 up, the reading
    /// fails; where it succeeds, the collected condition reads the same. A reading that
    /// leaves the condition open otherwise, or fails, is held for keep_open_reading.
    bool condition_in_place(const char *text, const char *end, bool open_is_final, EvalStatus *status_out,
                            int64_t *value_out);
    /// The collected copy of the line condition_in_place read, its condition after the
    /// directive's name at `text` and its LF at `line_end`: an open reading held is kept
    /// for evaluate_in_place when the dispatcher reads it there (`#if X && A` with X
    /// unknown), so that the condition is read once; a failed one too where the line was
    /// collected `as_it_stands` (the same bytes). Drops what was kept before.
    void keep_open_reading(const char *text, const char *line_end, bool as_it_stands);
    /// A reading of a condition that left it open or failed: where it starts in the
    /// collected line (past the blanks before it) and ends, and what it found; `made`
    /// while held.
    struct KeptReading {
        const char *at = nullptr;
        const char *after = nullptr;
        EvalStatus status = EVAL_NO_NAMES;
        int64_t value = 0;
        bool made = false;
        bool failed = false;
    };
    KeptReading open_reading;  ///< made by condition_in_place, not yet placed
    KeptReading kept_reading;  ///< placed in the collected line, for evaluate_in_place
    // ---- expr/operands.cpp
    char *token_buffer_end();
    TokenKind scan_token(int first);
    void put_back_line_end(int c);
    void keep_source_name(char *dst, const InputSource *source);
    int expand_operand_macros(int first_char, int warn_defined);
    /// The macro whose plain constant expand_operand_macros took as the operand being read,
    /// or null.
    const MacroDefinition *taken_constant = nullptr;
    /// A name as it stands in the directive's own line: its bytes there and where it ends.
    struct LineName {
        const char *text;
        size_t length;
        const char *end;
        uint32_t hash;  ///< name_hash of the bytes
    };
    /// The name whose first byte `c` the reader has just taken, when it can be looked up
    /// where it stands (operands.cpp says when); nothing is read.
    bool line_name_at(int c, LineName *name);
    /// Reads the name past: its bytes go to token_buffer as scan_token leaves them.
    void take_line_name(const LineName &name);
    /// read_operand's code for a name found by line_name_at, or NAME_NOT_TAKEN (nothing
    /// read) where the tokenizer's way has more to do.
    int read_line_name_operand(const LineName &name);
    static constexpr int NAME_NOT_TAKEN = -1;
    int read_defined_operand();
    int read_operand();
    /// Reads over a parenthesized argument after a name (nothing when no "(" follows),
    /// up to its closing ")" or the line end.
    void skip_parenthesized_argument();
    // ---- expr/constants.cpp
    bool constant_warnings_on();
    int fold_lower(unsigned char c);
    int digit_in(const char *digits, unsigned char c);
    void reject_integer(const char *text);
    int digit_of(unsigned char c, uint64_t base);
    /// Steps over the digit separator at p (`1'000`); null when it does not stand between
    /// two digits of the base, as in `1'u`, `1''0` or `0x'1`.
    const unsigned char *skip_separator(const unsigned char *p, uint64_t base);
    bool is_suffix(const unsigned char *p, bool *has_u);
    void parse_integer_constant(const char *text);
    void escape_text(char *dst, const char *start, const char *end);
    long undefined_escape(CharCursor *cursor, const char *start);
    long escape_too_wide(CharCursor *cursor, const char *start, uint32_t v);
    long simple_escape(int e);
    long read_constant_char(CharCursor *cursor);
    void parse_char_constant(const char *text);
    // ---- expr/arithmetic.cpp
    bool arithmetic_warnings_on();
    int64_t as_signed(uint64_t bits);
    bool is_negative(const ValueEntry *e);
    void warn_negative_converted(uint64_t bits);
    void warn_shift_count(uint64_t count);
    void report_out_of_range(const char *label, ValueEntry *entry);
    uint64_t bit_or_zero(bool b);
    bool common_result(ValueEntry **entry, uint64_t a, uint64_t b, int op, uint64_t *r);
    uint64_t apply_signed(ValueEntry **entry, uint64_t a, uint64_t b, int op);
    uint64_t apply_unsigned(ValueEntry **entry, uint64_t a, uint64_t b, int op);
    bool converts_operands(int op);
    bool gives_signed_truth(int op);
    ValueEntry *apply_operator(ValueEntry *top, int op);
};

// The expression layer's share of a run: the #if/#elif evaluator, its operands (names
// classified known or unknown, macros expanded, `defined`), constants and checked
// arithmetic.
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
    void note_known_name() override;
    void note_unknown_name() override;
    int stacked_priority(int code, int incoming);
    int operand_skip(const OperatorEntry *stack, int top, int code, bool t);
    int32_t fail(EvalStatus *status_out);
    /// Evaluates the rest of the directive line; returns the value read as signed.
    int32_t eval_expression(EvalStatus *status_out);
    // ---- expr/operands.cpp
    char *token_buffer_end();
    TokenKind scan_token(int first);
    void put_back_line_end(int c);
    void keep_source_name(char *dst, const InputSource *source);
    int expand_operand_macros(int first_char, int warn_defined);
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
    void parse_integer_constant(const char *text);
    void escape_text(char *dst, const char *start, const char *end);
    long undefined_escape(CharCursor *cursor, const char *start);
    long escape_too_wide(CharCursor *cursor, const char *start, uint32_t v);
    long simple_escape(int e);
    long read_constant_char(CharCursor *cursor);
    void parse_char_constant(const char *text);
    // ---- expr/arithmetic.cpp
    bool arithmetic_warnings_on();
    int32_t as_signed(uint32_t bits);
    bool is_negative(const ValueEntry *e);
    void warn_negative_converted(uint32_t bits);
    void report_out_of_range(const char *label, ValueEntry *entry);
    uint32_t bit_or_zero(bool b);
    bool common_result(ValueEntry **entry, uint32_t a, uint32_t b, int op, uint32_t *r);
    uint32_t apply_signed(ValueEntry **entry, uint32_t a, uint32_t b, int op);
    uint32_t apply_unsigned(ValueEntry **entry, uint32_t a, uint32_t b, int op);
    bool converts_operands(int op);
    bool gives_signed_truth(int op);
    ValueEntry *apply_operator(ValueEntry *top, int op);
};

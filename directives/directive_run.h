// The directive layer's share of a run: the conditional-section stack and the dispatch
// of each directive to its verdict.
#pragma once

#include "directives/dispatcher.h"
#include "expr/expr_run.h"

class DirectiveRun : public ExprRun {
public:
    using ExprRun::ExprRun;

    int open_sections() const override { return static_cast<int>(cond_top - cond_stack); }
    void close_sections_of(const InputSource &source, const char *word) override;

    // ---- directives/dispatcher.cpp
    ConditionalFrame cond_stack[MAX_OPEN_SECTIONS]{};  ///< the open sections, oldest first
    /// One past the top frame; cond_stack when no section is open. Sources record it.
    ConditionalFrame * cond_top = cond_stack;  ///< one past the newest open section
    void enter_state(ConditionalFrame &frame, SectionState state);
    DirectiveVerdict apply_section_cell(SectionState from, SectionEvent event);
    /// Moves the top frame by the section rules (popping it on EVENT_ENDIF), sets
    /// group_active and returns the verdict. The caller has checked that a frame is open
    /// and, for #elif and #else, that the section's #else has not been seen.
    DirectiveVerdict apply_section_event(SectionEvent event);
    void push_frame(int flags);
    int source_has_section();
    const char *scan_directive_token(int first, TokenKind *kind);
    void check_trailing_tokens();
    ConditionOutcome defined_name_outcome(DirectiveCode code, const char *name);
    void take_outcome(ConditionOutcome outcome);
    ConditionOutcome evaluate_condition(DirectiveCode code);
    DirectiveVerdict enter_opened_section(ConditionOutcome outcome);
    DirectiveVerdict do_open(DirectiveCode code);
    DirectiveVerdict do_elif(const DirectiveEntry &directive);
    DirectiveVerdict take_else();
    DirectiveVerdict do_else();
    DirectiveVerdict do_endif();
    DirectiveVerdict do_section_rule(const DirectiveEntry &directive);
    DirectiveVerdict do_define();
    DirectiveVerdict do_undef();
    /// Dispatches a collected directive: `text` is its normalized text after the '#',
    /// ending in LF and NUL, and `file` the file source whose line it is.
    DirectiveVerdict dispatch_line(char *text, InputSource &file, DirectiveCode *code_out);
    /// Dispatches the directive text at the read position of the top source.
    DirectiveVerdict dispatch_directive(DirectiveCode *code_out);
    /// 1 when settling the directive may record the line number (current_line) in a
    /// section's frame: an opening line or #else. The others are settled without it.
    int recognized_directive_records_line(const RecognizedDirective &directive);
    /// The verdict of a recognized directive, exactly as dispatch_directive would give it for
    /// the same line, or DISPATCH_DEFERRED.
    int dispatch_recognized_directive(const RecognizedDirective &directive);

};

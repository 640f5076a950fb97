// The directive layer's share of a run: the conditional-section stack and the dispatch
// of each directive to its verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "directives/condition_parts.h"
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
    /// dispatch_line for a line whose name is known to be `directive`'s: the normalized
    /// text is read from `after_name`, the byte after the name.
    DirectiveVerdict dispatch_named_line(char *after_name, InputSource &file, const DirectiveEntry &directive,
                                         DirectiveCode *code_out);
    /// Dispatches the directive text at the read position of the top source.
    DirectiveVerdict dispatch_directive(DirectiveCode *code_out);
    /// The rest of dispatch_directive once the name is known to be `directive`'s.
    DirectiveVerdict dispatch_entry(const DirectiveEntry &directive);
    /// The verdict of a recognized directive, exactly as dispatch_directive would give it for
    /// the same line, or DISPATCH_DEFERRED.
    int dispatch_recognized_directive(const RecognizedDirective &directive);
    /// The verdict of a recognized #if or #elif that dispatch_recognized_directive deferred,
    /// its condition read where it stands in the input from `condition` (the byte after
    /// the name) to `end` (the line's LF, or the CR before it), where that reading decides
    /// it; DISPATCH_DEFERRED, with nothing changed but an open reading held, where the
    /// collected line must be dispatched.
    int dispatch_condition_in_place(const RecognizedDirective &directive, const char *condition, const char *end);

    // ---- directives/partial_conditions.cpp
    /// The directive's physical lines as they stand in the input, from its '#' through the
    /// line end of its last line; false where they are not at hand (the text pass has them).
    virtual bool directive_source_text(std::string &into);
    /// An #if or #elif of the edited file that stays, settled in part (-S): the bytes
    /// [start, end) of its lines, counted from its '#', are written as `text`. Set while
    /// the condition is read; the text pass takes it with the verdict.
    struct ConditionRewrite {
        bool pending = false;
        int start = 0;
        int end = 0;
        std::string text;
    } condition_rewrite;
    /// Conditions of the edited file that stay in the output although they name a
    /// configured name (the tool's kept-configured): what is left for the user to
    /// configure. Counted under -S or -W kept.
    long kept_configured = 0;
    /// The #define and #undef lines of the edited file that change what a configured name
    /// means to the compiler, which the filter does not follow (warned of with -W all or
    /// -W comment): trouble for a strict run, warned of or not.
    long configured_redefinitions = 0;
    std::string source_text;  ///< the directive's lines, read for settling its condition
    DirectiveTokens condition_tokens;  ///< their tokens, or the collected condition's
    SettledCondition settled_condition;  ///< what settling made of them
    std::string part_text;  ///< one part of the condition, as the evaluator reads it
    /// The outcome of an #if or #elif condition the evaluator left undecided: with -S the
    /// parts the configured names settle may decide it or leave it rewritten; for the
    /// edited file a condition that stays is counted and, with -W kept, warned of.
    /// `collected` is the condition as the text pass collected it.
    ConditionOutcome settle_open_condition(const char *collected);
    /// Whether settle_open_condition does anything with an open condition (-S, or the
    /// count of kept conditions for -W kept); else the condition simply stays.
    bool open_conditions_settled() const;
    /// The tokens [first, last) of condition_tokens read as a whole condition, quietly:
    /// the whole condition has given its messages already.
    PartJudgement judge_part(int first, int last);
    /// 1 when tokens [first, last) of condition_tokens name a configured name.
    bool names_a_configured_name(int first, int last);
    /// Counts a condition that stays although it names a configured name and, with -W
    /// kept, names what keeps it: the names left open in the parts of settled_condition
    /// that stay.
    void note_kept_condition();
    /// A #define (or, with `undefining`, #undef) of the edited file, read from its name on:
    /// a configured name there is warned of and counted.
    void note_configured_name_changed(bool undefining);
    /// 1 when the recognized #define or #undef line `d` must be read by dispatch_directive:
    /// it may name a configured name.
    int may_change_configured_name(const RecognizedDirective &d);
    /// False when the name of `length` bytes at `name` is not configured.
    bool may_be_configured(const char *name, size_t length);
};

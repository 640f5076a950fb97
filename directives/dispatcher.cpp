// The directive dispatcher and the conditional-section stack. Every directive the text
// pass collects comes here: the name is read, the stack and group_active are updated,
// and a verdict tells the pass to drop the lines, copy them, rewrite them or replace them.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "directives/directive_run.h"
#include "base/diagnostics.h"

// ---- state of the dispatcher --------------------

// ---- messages ---------------------------------------------------------------------------
static const char MSG_ILLEGAL[] = "Illegal #directive \"%s%.0ld%s\"";
static const char MSG_UNKNOWN[] = "Unknown #directive \"%s\"%.0ld%s";
static const char MSG_TOO_MANY_NESTINGS[] = "Too many nestings";
static const char MSG_NOT_IN_SECTION[] = "Not in a #if (#ifdef) section";
static const char MSG_ALREADY_ELSE[] = "Already seen #else at line %.0s%ld";
static const char MSG_NO_ARGUMENT[] = "No argument";
static const char MSG_NOT_IDENTIFIER[] = "Not an identifier \"%s\"";
static const char MSG_EXCESSIVE[] = "Excessive token sequence \"%s\"";

// `as_if`: what KEEP_AS_IF writes over the name, letter for letter, so that the line keeps
// its width: `#elif X` becomes `#if   X`.
static constexpr DirectiveEntry DIRECTIVES[] = {
    // code         name        role           as_if        condition
    {DIR_IF,        "if",       ROLE_OPEN,     nullptr,     DIR_IF},
    {DIR_IFNDEF,    "ifndef",   ROLE_OPEN,     nullptr,     DIR_IFNDEF},
    {DIR_IFDEF,     "ifdef",    ROLE_OPEN,     nullptr,     DIR_IFDEF},
    {DIR_LINE,      "line",     ROLE_PASSIVE,  nullptr,     0},
    {DIR_ELIF,      "elif",     ROLE_ELIF,     "if  ",      DIR_IF},
    {DIR_WARNING,   "warning",  ROLE_PASSIVE,  nullptr,     0},
    {DIR_ELSE,      "else",     ROLE_ELSE,     nullptr,     0},
    {DIR_INCLUDE,   "include",  ROLE_PASSIVE,  nullptr,     0},
    {DIR_DEFINE,    "define",   ROLE_DEFINE,   nullptr,     0},
    {DIR_ENDIF,     "endif",    ROLE_ENDIF,    nullptr,     0},
    {DIR_ERROR,     "error",    ROLE_PASSIVE,  nullptr,     0},
    {DIR_PRAGMA,    "pragma",   ROLE_PASSIVE,  nullptr,     0},
    {DIR_UNDEF,     "undef",    ROLE_UNDEF,    nullptr,     0},
    // `#elifdef B` is `#elif defined(B)`; opening its section it becomes `#ifdef   B`.
    {DIR_ELIFDEF,   "elifdef",  ROLE_ELIF,     "ifdef  ",   DIR_IFDEF},
    {DIR_ELIFNDEF,  "elifndef", ROLE_ELIF,     "ifndef  ",  DIR_IFNDEF},
};

const DirectiveEntry &directive_at(int index) { return DIRECTIVES[index]; }

const DirectiveEntry *directive_of_code(DirectiveCode code) {
    for (const DirectiveEntry &entry : DIRECTIVES)
        if (entry.code == code) return &entry;
    return nullptr;
}

DirectiveCode directive_code(const char *name) {
    // The fourth byte counts as 0 for names shorter than four: "if" is 'i' alone (105).
    size_t length = std::strlen(name);
    int first = static_cast<signed char>(name[0]);
    int fourth = length >= 4 ? static_cast<signed char>(name[3]) : 0;
    return first ^ (2 * fourth);
}

// ---- section states ---------------------------------------------------------------------
/// The frame flags and all_decided that stand for each state; FRAME_ELSE_SEEN is kept apart.
struct SectionStateBits {
    int flags;
    int all_decided;
};

static const SectionStateBits STATE_BITS[SECTION_STATES] = {
    /* SECTION_DEAD          */ {0, 0},
    /* SECTION_DECIDED_OPEN  */ {FRAME_ENCLOSING_ACTIVE, 1},
    /* SECTION_DECIDED_TAKEN */ {FRAME_ENCLOSING_ACTIVE | FRAME_GROUP_TAKEN, 1},
    /* SECTION_KEPT_OPEN     */ {FRAME_ENCLOSING_ACTIVE, 0},
    /* SECTION_KEPT_ELSE     */ {FRAME_ENCLOSING_ACTIVE | FRAME_GROUP_TAKEN | FRAME_ELSE_WRITTEN, 0},
};

SectionState section_state(const ConditionalFrame &frame) {
    if (!(frame.flags & FRAME_ENCLOSING_ACTIVE)) return SECTION_DEAD;
    if (frame.all_decided) return frame.flags & FRAME_GROUP_TAKEN ? SECTION_DECIDED_TAKEN : SECTION_DECIDED_OPEN;
    return frame.flags & FRAME_ELSE_WRITTEN ? SECTION_KEPT_ELSE : SECTION_KEPT_OPEN;
}

void DirectiveRun::enter_state(ConditionalFrame &frame, SectionState state) {
    frame.flags = (frame.flags & FRAME_ELSE_SEEN) | STATE_BITS[state].flags;
    frame.all_decided = STATE_BITS[state].all_decided;
}

/// group_active after the cell: 0, 1, or the enclosing group's state restored by a pop.
constexpr int GROUP_ENCLOSING = -1;
/// The state after an #endif: the frame is popped.
constexpr SectionState SECTION_CLOSED = SECTION_STATES;

struct SectionCell {
    DirectiveVerdict verdict;
    SectionState next;
    int group;
};

struct SectionRow {
    int evaluates_elif;  // 0: #elif is not evaluated and its line is not read further
    SectionCell on[SECTION_EVENTS];
};

// Each row: #elif true, #elif false, #elif undecided, #else, #endif.
static const SectionRow SECTION_RULES[SECTION_STATES] = {
    /* SECTION_DEAD */
    {0, {{KEEP, SECTION_DEAD, 0}, {KEEP, SECTION_DEAD, 0}, {KEEP, SECTION_DEAD, 0},
         {REMOVE, SECTION_DEAD, 0}, {KEEP, SECTION_CLOSED, GROUP_ENCLOSING}}},
    /* SECTION_DECIDED_OPEN: every earlier condition was decided false and removed, so an
       undecided #elif becomes the section's opening #if. */
    {1, {{REMOVE_TAKEN, SECTION_DECIDED_TAKEN, 1}, {REMOVE, SECTION_DECIDED_OPEN, 0},
         {KEEP_AS_IF, SECTION_KEPT_OPEN, 1},
         {REMOVE_TAKEN, SECTION_DECIDED_OPEN, 1}, {REMOVE, SECTION_CLOSED, GROUP_ENCLOSING}}},
    /* SECTION_DECIDED_TAKEN */
    {0, {{KEEP, SECTION_DECIDED_TAKEN, 0}, {KEEP, SECTION_DECIDED_TAKEN, 0}, {KEEP, SECTION_DECIDED_TAKEN, 0},
         {REMOVE, SECTION_DECIDED_TAKEN, 0}, {REMOVE, SECTION_CLOSED, GROUP_ENCLOSING}}},
    /* SECTION_KEPT_OPEN: a true #elif ends the kept chain with an "#else" for its group. */
    {1, {{REPLACE_WITH_ELSE, SECTION_KEPT_ELSE, 1}, {REMOVE, SECTION_KEPT_OPEN, 0},
         {KEEP, SECTION_KEPT_OPEN, 1},
         {KEEP, SECTION_KEPT_OPEN, 1}, {KEEP, SECTION_CLOSED, GROUP_ENCLOSING}}},
    /* SECTION_KEPT_ELSE */
    {0, {{KEEP, SECTION_KEPT_ELSE, 0}, {KEEP, SECTION_KEPT_ELSE, 0}, {KEEP, SECTION_KEPT_ELSE, 0},
         {REMOVE, SECTION_KEPT_ELSE, 0}, {KEEP, SECTION_CLOSED, GROUP_ENCLOSING}}},
};

/// The state a new section starts in, and the verdict of its opening line, by outcome.
struct OpeningCell {
    DirectiveVerdict verdict;
    SectionState state;
};

static const OpeningCell OPENING_RULES[] = {
    /* COND_TRUE      */ {REMOVE_TAKEN, SECTION_DECIDED_TAKEN},
    /* COND_FALSE     */ {REMOVE, SECTION_DECIDED_OPEN},
    /* COND_UNDECIDED */ {KEEP, SECTION_KEPT_OPEN},
};

/// The cell of `from`: for #elif, the state before evaluate_condition marked a true group.
DirectiveVerdict DirectiveRun::apply_section_cell(SectionState from, SectionEvent event) {
    ConditionalFrame &frame = cond_top[-1];
    const SectionCell &cell = SECTION_RULES[from].on[event];
    if (cell.next == SECTION_CLOSED) {
        group_active = (frame.flags & FRAME_ENCLOSING_ACTIVE) ? 1 : 0;
        --cond_top;
        return cell.verdict;
    }
    enter_state(frame, cell.next);
    group_active = cell.group;
    return cell.verdict;
}

DirectiveVerdict DirectiveRun::apply_section_event(SectionEvent event) {
    return apply_section_cell(section_state(cond_top[-1]), event);
}

// ---- the stack --------------------------------------------------------------------------
void DirectiveRun::push_frame(int flags) {
    if (cond_top >= cond_stack + MAX_OPEN_SECTIONS) diag_fatal(MSG_TOO_MANY_NESTINGS, nullptr, 0, nullptr);
    cond_top->flags = flags;
    cond_top->all_decided = 0;
    cond_top->if_line = current_line;
    cond_top->else_line = 0;
    ++cond_top;
}

/// 1 when the current source has an open section of its own: sections opened below its
/// level (by an earlier load file) are out of its reach.
void DirectiveRun::close_sections_of(const InputSource &source, const char *word) {
    ConditionalFrame *level = cond_stack + source.section_level;
    if (cond_top > level) {
        // The outermost section this source left open.
        diag_error("End of %s within #if (#ifdef) section started at line %ld", word, level->if_line, nullptr);
        cond_top = level;
    }
}

int DirectiveRun::source_has_section() {
    if (cond_top == cond_stack) return 0;
    return !source_top || open_sections() > source_top->section_level;
}

// ---- reading the line -----------------------------------------------------------------

/// Scans one token starting with `first` into the free part of token_buffer.
const char *DirectiveRun::scan_directive_token(int first, TokenKind *kind) {
    char *start = token_cursor;
    char *position = start;
    *kind = read_token(first, &position, token_buffer + TOKEN_BUFFER_SIZE - 1);
    return start;
}

/// Reports what follows a complete directive; the verdict does not change.
void DirectiveRun::check_trailing_tokens() {
    int c = skip_blank_chars();
    put_back(c);
    if (is_line_end(c)) return;
    // The message shows the rest of the line from the first excess byte, its LF included.
    diag_error(MSG_EXCESSIVE, source_top ? source_top->read_pos : "", 0, nullptr);
}

/// #ifdef and #ifndef: the macro table comes first, a name in both tables counts as
/// defined; a name in neither leaves the condition undecided.
ConditionOutcome DirectiveRun::defined_name_outcome(DirectiveCode code, const char *name) {
    if (!names.may_hold(name)) return COND_UNDECIDED;  // a header's guard: `#ifndef _STDIO_H`
    int defined = find_macro(name) != nullptr;
    if (!defined && !find_undefined(name)) return COND_UNDECIDED;
    int holds = code == DIR_IFDEF ? defined : !defined;
    return holds ? COND_TRUE : COND_FALSE;
}

/// The group that follows a condition is read unless the condition is decided false.
void DirectiveRun::take_outcome(ConditionOutcome outcome) {
    switch (outcome) {
    case COND_TRUE:
        group_active = 1;
        if (cond_top > cond_stack) cond_top[-1].flags |= FRAME_GROUP_TAKEN;
        break;
    case COND_FALSE:
        group_active = 0;
        break;
    case COND_UNDECIDED:
        group_active = 1;
        break;
    }
}

ConditionOutcome DirectiveRun::evaluate_condition(DirectiveCode code) {
    ConditionOutcome outcome = COND_UNDECIDED;
    int c = skip_blank_chars();
    if (is_line_end(c)) {
        put_back(c);
        diag_error(MSG_NO_ARGUMENT, nullptr, 0, nullptr);
    } else if (code == DIR_IF || code == DIR_ELIF) {
        put_back(c);
        const char *condition = source_top ? source_top->read_pos : nullptr;
        EvalStatus status = EVAL_UNDECIDED;
        int64_t value = eval_expression(&status);
        // A failed evaluation may stop inside a macro's expansion; what is left of it
        // goes with the rest of the line, so the pass reads on in its own file.
        discard_pending_sources();
        if (decides(status))
            outcome = value != 0 ? COND_TRUE : COND_FALSE;
        else if (condition)
            outcome = settle_open_condition(condition);
    } else {
        TokenKind kind;
        const char *text = scan_directive_token(c, &kind);
        if (kind != TOKEN_IDENTIFIER) {
            diag_error(MSG_NOT_IDENTIFIER, text, 0, nullptr);
        } else {
            outcome = defined_name_outcome(code, identifier_buffer);
            check_trailing_tokens();
        }
    }
    take_outcome(outcome);
    return outcome;
}

// ---- the directives' actions ------------------------------------------------------------
/// The opening line's verdict; evaluate_condition or take_outcome has set group_active
/// and, when true, FRAME_GROUP_TAKEN.
DirectiveVerdict DirectiveRun::enter_opened_section(ConditionOutcome outcome) {
    const OpeningCell &cell = OPENING_RULES[outcome];
    enter_state(cond_top[-1], cell.state);
    return cell.verdict;
}

DirectiveVerdict DirectiveRun::do_open(DirectiveCode code) {
    // group_active is 1 here: an opening line in a dropped group never gets this far.
    push_frame(FRAME_ENCLOSING_ACTIVE);
    return enter_opened_section(evaluate_condition(code));
}

DirectiveVerdict DirectiveRun::do_elif(const DirectiveEntry &directive) {
    ConditionalFrame &frame = cond_top[-1];
    if (frame.flags & FRAME_ELSE_SEEN) {
        diag_error(MSG_ALREADY_ELSE, nullptr, frame.else_line, nullptr);
        return KEEP;
    }
    SectionState state = section_state(frame);
    if (!SECTION_RULES[state].evaluates_elif) return apply_section_event(EVENT_ELIF_UNDECIDED);
    ConditionOutcome outcome = evaluate_condition(directive.condition);
    return apply_section_cell(state, static_cast<SectionEvent>(outcome));
}

/// Marks the section's #else as seen and moves it on; the caller has checked that it was
/// not seen before.
DirectiveVerdict DirectiveRun::take_else() {
    ConditionalFrame &frame = cond_top[-1];
    frame.flags |= FRAME_ELSE_SEEN;
    frame.else_line = current_line;
    return apply_section_event(EVENT_ELSE);
}

/// Excess tokens after #else and #endif are reported only where the line belongs to a
/// group that is read: a section inside a dropped group vanishes whole, whatever it holds.
DirectiveVerdict DirectiveRun::do_else() {
    ConditionalFrame &frame = cond_top[-1];
    if (frame.flags & FRAME_ELSE_SEEN) {
        diag_error(MSG_ALREADY_ELSE, nullptr, frame.else_line, nullptr);
        return KEEP;
    }
    int enclosing_active = frame.flags & FRAME_ENCLOSING_ACTIVE;
    DirectiveVerdict verdict = take_else();
    if (enclosing_active) check_trailing_tokens();
    return verdict;
}

DirectiveVerdict DirectiveRun::do_endif() {
    int enclosing_active = cond_top[-1].flags & FRAME_ENCLOSING_ACTIVE;
    DirectiveVerdict verdict = apply_section_event(EVENT_ENDIF);
    if (enclosing_active) check_trailing_tokens();
    return verdict;
}

DirectiveVerdict DirectiveRun::do_section_rule(const DirectiveEntry &directive) {
    if (!source_has_section()) {
        diag_error(MSG_NOT_IN_SECTION, nullptr, 0, nullptr);
        return KEEP;
    }
    switch (directive.role) {
    case ROLE_ELIF: return do_elif(directive);
    case ROLE_ELSE: return do_else();
    default: return do_endif();
    }
}

DirectiveVerdict DirectiveRun::do_define() {
    if (output_on) {
        note_configured_name_changed(false);
        return KEEP;
    }
    parsing_definition = 1;
    parse_define();
    parsing_definition = 0;
    return KEEP;
}

DirectiveVerdict DirectiveRun::do_undef() {
    if (output_on) {
        note_configured_name_changed(true);
        return KEEP;
    }
    process_undef();
    check_trailing_tokens();
    return KEEP;
}

// The text is read through the file source it came from: that source's block still holds
// the physical line, which messages and the -Q log show, and macro texts pushed while the
// condition is read sit on top of it and return to it when they run out.
DirectiveVerdict DirectiveRun::dispatch_line(char *text, InputSource &file, DirectiveCode *code_out) {
    file.read_pos = text;
    return dispatch_directive(code_out);
}

DirectiveVerdict DirectiveRun::dispatch_named_line(char *after_name, InputSource &file, const DirectiveEntry &directive,
                                                  DirectiveCode *code_out) {
    file.read_pos = after_name;
    *code_out = directive.code;
    return dispatch_entry(directive);
}

DirectiveVerdict DirectiveRun::dispatch_directive(DirectiveCode *code_out) {
    int c = skip_blank_chars();
    if (is_line_end(c)) {
        put_back(c);
        return KEEP;
    }
    TokenKind kind;
    const char *text = scan_directive_token(c, &kind);
    if (kind != TOKEN_IDENTIFIER) {
        if (group_active) diag_error(MSG_ILLEGAL, text, 0, "");
        return KEEP;
    }
    const int index = identify_recognized_directive(identifier_buffer, identifier_length);
    // A name that is no directive keeps the code of its bytes: the -C copy reads its line
    // as that code says.
    if (index < 0) {
        *code_out = directive_code(identifier_buffer);
        if (group_active) diag_error(MSG_UNKNOWN, identifier_buffer, 0, "");
        return KEEP;
    }
    *code_out = DIRECTIVES[index].code;
    return dispatch_entry(DIRECTIVES[index]);
}

DirectiveVerdict DirectiveRun::dispatch_entry(const DirectiveEntry &directive) {
    DirectiveRole role = directive.role;
    int section_rule = role == ROLE_ELIF || role == ROLE_ELSE || role == ROLE_ENDIF;

    if (!group_active && !section_rule) {
        // A dropped group still counts its sections, without reading their conditions.
        if (role == ROLE_OPEN) push_frame(0);
        return KEEP;
    }
    macro_call_line = 0;
    switch (role) {
    case ROLE_OPEN: return do_open(directive.code);
    case ROLE_ELIF:
    case ROLE_ELSE:
    case ROLE_ENDIF: return do_section_rule(directive);
    case ROLE_DEFINE: return do_define();
    case ROLE_UNDEF: return do_undef();
    case ROLE_PASSIVE: return KEEP;
    }
    return KEEP;
}

static_assert(sizeof DIRECTIVES / sizeof DIRECTIVES[0] == DIRECTIVE_COUNT, "DIRECTIVE_COUNT counts the table");

constexpr DirectiveIndex::DirectiveIndex() : of_code{}, name_word{}, first_bytes{}, name_length{} {
    for (signed char &entry : of_code) entry = -1;
    for (int i = 0; i < DIRECTIVE_COUNT; ++i) {
        if (DIRECTIVES[i].code > 255) continue;  // found by name: see identify_directive_by_name
        of_code[DIRECTIVES[i].code] = static_cast<signed char>(i);
        std::array<unsigned char, 8> bytes{};
        int n = 0;
        while (DIRECTIVES[i].name[n]) {
            bytes[n] = static_cast<unsigned char>(DIRECTIVES[i].name[n]);
            ++n;
        }
        name_word[i] = std::bit_cast<uint64_t>(bytes);
        name_length[i] = n;
    }
    for (int n = 0; n < 8; ++n) {
        std::array<unsigned char, 8> mask{};
        for (int j = 0; j < n; ++j) mask[j] = 0xFF;
        first_bytes[n] = std::bit_cast<uint64_t>(mask);
    }
}
constexpr DirectiveIndex DIRECTIVE_INDEX;

int identify_directive_by_name(const char *name, int length) {
    // The directives whose code is not that of their bytes ("elifdef" shares elif's).
    for (int i = 0; i < DIRECTIVE_COUNT; ++i)
        if (DIRECTIVES[i].code > 255 && static_cast<int>(std::strlen(DIRECTIVES[i].name)) == length &&
            std::memcmp(DIRECTIVES[i].name, name, static_cast<size_t>(length)) == 0)
            return i;
    return -1;
}

// Mirrors dispatch_directive step by step, but wherever that reads on in the line, gives
// a message or defines a name, this one defers before it changes anything. What it can
// settle is what most lines of a header are: #define and #include in the edited file,
// #ifdef/#ifndef NAME, #else and #endif, and every directive inside a dropped group.
int DirectiveRun::dispatch_recognized_directive(const RecognizedDirective &d) {
    if (!d.name) {
        // A lone '#' is kept silently; anything else but a name is an illegal directive.
        if (d.line_empty || !group_active) return KEEP;
        return DISPATCH_DEFERRED;
    }
    if (d.directive < 0) return group_active ? DISPATCH_DEFERRED : KEEP;
    const DirectiveEntry *directive = &DIRECTIVES[d.directive];
    DirectiveRole role = directive->role;
    int section_rule = role == ROLE_ELIF || role == ROLE_ELSE || role == ROLE_ENDIF;
    if (!group_active && !section_rule) {
        if (role != ROLE_OPEN) return KEEP;
        if (cond_top >= cond_stack + MAX_OPEN_SECTIONS) return DISPATCH_DEFERRED;  // the fatal error
        push_frame(0);
        return KEEP;
    }
    switch (role) {
    case ROLE_OPEN: {
        if (directive->code == DIR_IF || !d.argument) return DISPATCH_DEFERRED;
        if (cond_top >= cond_stack + MAX_OPEN_SECTIONS) return DISPATCH_DEFERRED;
        macro_call_line = 0;
        push_frame(FRAME_ENCLOSING_ACTIVE);
        ConditionOutcome outcome = defined_name_outcome(directive->code, d.argument);
        take_outcome(outcome);
        return enter_opened_section(outcome);
    }
    case ROLE_ELIF:
    case ROLE_ELSE:
    case ROLE_ENDIF: {
        if (!source_has_section()) return DISPATCH_DEFERRED;
        ConditionalFrame &frame = cond_top[-1];
        int enclosing_active = frame.flags & FRAME_ENCLOSING_ACTIVE;
        if (role == ROLE_ELIF) {
            if ((frame.flags & FRAME_ELSE_SEEN) || SECTION_RULES[section_state(frame)].evaluates_elif)
                return DISPATCH_DEFERRED;
            macro_call_line = 0;
            return apply_section_event(EVENT_ELIF_UNDECIDED);
        }
        if (enclosing_active && !d.rest_empty) return DISPATCH_DEFERRED;  // excess tokens
        if (role == ROLE_ELSE) {
            if (frame.flags & FRAME_ELSE_SEEN) return DISPATCH_DEFERRED;
            macro_call_line = 0;
            return take_else();
        }
        macro_call_line = 0;
        return apply_section_event(EVENT_ENDIF);
    }
    case ROLE_DEFINE:
    case ROLE_UNDEF:
        if (!output_on || may_change_configured_name(d))
            return DISPATCH_DEFERRED;
        macro_call_line = 0;
        return KEEP;
    case ROLE_PASSIVE:
        macro_call_line = 0;
        return KEEP;
    }
    return DISPATCH_DEFERRED;
}

// The #if or #elif that dispatch_recognized_directive left to the collecting: its
// condition is read where it stands, and the line settled as dispatch_entry would settle
// the collected line wherever the reading decides it, or leaves it open where nothing
// settles it further. An open condition under -S or -W kept (the rewriting, the count of
// kept conditions) and every message are the collected line's.
int DirectiveRun::dispatch_condition_in_place(const RecognizedDirective &d, const char *condition, const char *end) {
    if (d.directive < 0) return DISPATCH_DEFERRED;
    const DirectiveEntry &directive = DIRECTIVES[d.directive];
    if (directive.condition != DIR_IF) return DISPATCH_DEFERRED;
    SectionState state = SECTION_DEAD;
    if (directive.role == ROLE_OPEN) {
        // (An opening line in a dropped group is settled before it gets here.)
        if (!group_active || cond_top >= cond_stack + MAX_OPEN_SECTIONS) return DISPATCH_DEFERRED;  // the fatal error
    } else {
        if (directive.role != ROLE_ELIF || !source_has_section()) return DISPATCH_DEFERRED;
        const ConditionalFrame &frame = cond_top[-1];
        state = section_state(frame);
        if ((frame.flags & FRAME_ELSE_SEEN) || !SECTION_RULES[state].evaluates_elif) return DISPATCH_DEFERRED;
    }
    macro_call_line = 0;  // as dispatch_entry leaves it before the condition is read
    EvalStatus status = EVAL_UNDECIDED;
    int64_t value = 0;
    if (!condition_in_place(condition, end, !open_conditions_settled(), &status, &value)) return DISPATCH_DEFERRED;
    const ConditionOutcome outcome = !decides(status) ? COND_UNDECIDED : value != 0 ? COND_TRUE : COND_FALSE;
    if (directive.role == ROLE_OPEN) {
        push_frame(FRAME_ENCLOSING_ACTIVE);
        take_outcome(outcome);
        return enter_opened_section(outcome);
    }
    take_outcome(outcome);
    return apply_section_cell(state, static_cast<SectionEvent>(outcome));
}

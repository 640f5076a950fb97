// The directive dispatcher and the conditional-section stack: where partial decisions
// are made. Each directive the text pass collects comes here and leaves with a verdict.
#pragma once

using DirectiveCode = int;

/// First byte of the name XOR twice its fourth byte (0 for shorter names), signed chars.
constexpr DirectiveCode DIR_IF = 105;
constexpr DirectiveCode DIR_IFNDEF = 161;
constexpr DirectiveCode DIR_IFDEF = 163;
constexpr DirectiveCode DIR_LINE = 166;
constexpr DirectiveCode DIR_ELIF = 169;
constexpr DirectiveCode DIR_WARNING = 171;
constexpr DirectiveCode DIR_ELSE = 175;
constexpr DirectiveCode DIR_INCLUDE = 177;
constexpr DirectiveCode DIR_DEFINE = 182;
constexpr DirectiveCode DIR_ENDIF = 183;
constexpr DirectiveCode DIR_ERROR = 187;
constexpr DirectiveCode DIR_PRAGMA = 190;
constexpr DirectiveCode DIR_UNDEF = 191;
/// What the text pass holds when the dispatcher stored no code (no name after '#').
constexpr DirectiveCode DIR_NONE = 0;

enum DirectiveVerdict : int {
    REMOVE_TAKEN = 0,       ///< decided; the following group is taken
    REMOVE = 1,             ///< decided; the following group is not taken, or a decided #endif
    KEEP = 2,               ///< copy the lines (when writing is on after the call)
    KEEP_AS_IF = 3,         ///< "elif" becomes "if  ", then as KEEP
    REPLACE_WITH_ELSE = 4,  ///< write "#else" and a line end instead
};

enum ConditionOutcome : int { COND_TRUE = 0, COND_FALSE = 1, COND_UNDECIDED = 2 };

constexpr int FRAME_ENCLOSING_ACTIVE = 0x1;
constexpr int FRAME_ELSE_SEEN = 0x2;
constexpr int FRAME_GROUP_TAKEN = 0x4;
constexpr int FRAME_ELSE_WRITTEN = 0x8;

struct ConditionalFrame {
    int flags;
    int all_decided;  ///< 1 while no directive of the section is in the output
    long if_line;
    long else_line;
};

constexpr int MAX_OPEN_SECTIONS = 256;

extern int group_active;                                   ///< 1 while text is copied
extern ConditionalFrame cond_stack[MAX_OPEN_SECTIONS];
/// One past the top frame; cond_stack when no section is open. Sources record it.
extern ConditionalFrame *cond_top;

DirectiveVerdict dispatch_directive(DirectiveCode *code_out);
ConditionOutcome evaluate_condition(DirectiveCode code);

/// A directive line the text pass read straight from the input without collecting it:
/// one it has checked to hold nothing that gives a message while collected (literals
/// closed and well formed, comments closed on the line, no splice, no NUL byte).
struct RecognizedDirective {
    const char *name;      ///< the name after '#', blanks and comments; null when none follows
    int name_length;       ///< its bytes
    int line_empty;        ///< nothing but blanks and comments after the '#'
    int rest_empty;        ///< nothing but blanks and comments after the name
    const char *argument;  ///< NUL-terminated: the one identifier after the name, when it
                           ///< is all that follows; null otherwise
    int directive;         ///< which directive the name is, from identify_recognized_directive
};

/// Which directive a recognized name is (the dispatcher's own numbering), or -1 for a
/// name that is none. Reads 8 bytes from `name`, which the input's slack allows.
int identify_recognized_directive(const char *name, int length);

/// Returned instead of a verdict when the directive needs its text collected and read by
/// dispatch_directive: it has an expression, gives a message, or defines a name. Nothing
/// has been changed then.
constexpr int DISPATCH_DEFERRED = -1;

/// 1 when settling the directive may record the line number (current_line) in a
/// section's frame: an opening line or #else. The others are settled without it.
int recognized_directive_records_line(const RecognizedDirective &directive);

/// The verdict of a recognized directive, exactly as dispatch_directive would give it for
/// the same line, or DISPATCH_DEFERRED.
int dispatch_recognized_directive(const RecognizedDirective &directive);

/// The code of a directive name; a name is that directive only if it also matches it.
DirectiveCode directive_code(const char *name);

/// The five states a section can be in, read off its frame.
enum SectionState : int {
    SECTION_DEAD,           ///< opened inside a dropped group
    SECTION_DECIDED_OPEN,   ///< every condition decided, none true yet
    SECTION_DECIDED_TAKEN,  ///< every condition decided, one group taken
    SECTION_KEPT_OPEN,      ///< the opening line stays in the output, no group taken
    SECTION_KEPT_ELSE,      ///< kept, and a true #elif was replaced by "#else"
    SECTION_STATES,
};

/// What happens to a section; the #elif events share the values of ConditionOutcome.
enum SectionEvent : int {
    EVENT_ELIF_TRUE = COND_TRUE,
    EVENT_ELIF_FALSE = COND_FALSE,
    EVENT_ELIF_UNDECIDED = COND_UNDECIDED,
    EVENT_ELSE,
    EVENT_ENDIF,
    SECTION_EVENTS,
};

SectionState section_state(const ConditionalFrame &frame);
/// Moves the top frame by the section rules (popping it on EVENT_ENDIF), sets
/// group_active and returns the verdict. The caller has checked that a frame is open
/// and, for #elif and #else, that the section's #else has not been seen.
DirectiveVerdict apply_section_event(SectionEvent event);

void reset_dispatcher();

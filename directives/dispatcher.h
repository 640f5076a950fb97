// The directive dispatcher and the conditional-section stack: where partial decisions
// are made. Each directive the text pass collects comes here and leaves with a verdict.
#pragma once

#include <cstdint>
#include <cstring>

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
/// Beyond the codes a name's bytes give: "elifdef" would give the code of "elif".
constexpr DirectiveCode DIR_ELIFDEF = 1001;
constexpr DirectiveCode DIR_ELIFNDEF = 1002;
/// What the text pass holds when the dispatcher stored no code (no name after '#').
constexpr DirectiveCode DIR_NONE = 0;

enum DirectiveVerdict : int {
    REMOVE_TAKEN = 0,       ///< decided; the following group is taken
    REMOVE = 1,             ///< decided; the following group is not taken, or a decided #endif
    KEEP = 2,               ///< copy the lines (when writing is on after the call)
    KEEP_AS_IF = 3,         ///< the name becomes the table's as_if ("elif": "if  "), then as KEEP
    REPLACE_WITH_ELSE = 4,  ///< write "#else" and a line end instead
};

/// The directive table: each directive's name and what the dispatcher does with it.
// ---- the directives -----------------------------------------------------------------------
enum DirectiveRole : int {
    ROLE_OPEN,     // #if, #ifdef, #ifndef: open a section
    ROLE_ELIF,
    ROLE_ELSE,
    ROLE_ENDIF,
    ROLE_DEFINE,   // acted on only while a load file is read
    ROLE_UNDEF,    // acted on only while a load file is read
    ROLE_PASSIVE,  // never acted on; the rest of the line is not read
};

struct DirectiveEntry {
    DirectiveCode code;
    const char *name;
    DirectiveRole role;
    const char *as_if;  ///< what KEEP_AS_IF writes over the name (as long as it), or null
    DirectiveCode condition;  ///< how its condition is read: as #if's, #ifdef's or #ifndef's
};

/// The entry at `index` of the table (as identify_recognized_directive numbers them).
const DirectiveEntry &directive_at(int index);
/// The rows of the directive table.
constexpr int DIRECTIVE_COUNT = 15;

/// The directives' names as 8-byte words, and masks that keep a word's first bytes:
/// a recognized name is compared in one step (names are at most 7 bytes).
struct DirectiveIndex {
    signed char of_code[256];  ///< the entry of each code (names of A-Z a-z 0-9 _ give 0..255)
    uint64_t name_word[DIRECTIVE_COUNT];
    uint64_t first_bytes[8];
    int name_length[DIRECTIVE_COUNT];
    constexpr DirectiveIndex();
};
/// The index of the directive table (dispatcher.cpp).
extern const DirectiveIndex DIRECTIVE_INDEX;

/// identify_recognized_directive for the directives whose code is not that of their bytes.
int identify_directive_by_name(const char *name, int length);

/// Which directive a name is (the table's numbering), or -1 for a name that is none ("ifx"
/// only shares a code). Reads 8 bytes from `name`, which the input's slack and the
/// identifier buffer allow. Inline: the direct reading asks it for every directive line.
inline int identify_recognized_directive(const char *name, int length) {
    if (length < 2 || length > 8) return -1;
    // The table's code: the first byte XOR twice the fourth (0 for shorter names).
    const unsigned code = static_cast<unsigned char>(name[0]) ^ (2u * (length >= 4 ? static_cast<unsigned char>(name[3]) : 0u));
    if (code <= 255 && length <= 7) {
        const int index = DIRECTIVE_INDEX.of_code[code];
        if (index >= 0 && DIRECTIVE_INDEX.name_length[index] == length) {
            uint64_t word;
            std::memcpy(&word, name, sizeof word);  // the line's chunk has room behind it
            if ((word & DIRECTIVE_INDEX.first_bytes[length]) == DIRECTIVE_INDEX.name_word[index]) return index;
        }
    }
    return identify_directive_by_name(name, length);
}
/// The directive of a code, or null.
const DirectiveEntry *directive_of_code(DirectiveCode code);
/// The code of a directive name; a name is that directive only if it also matches it.
DirectiveCode directive_code(const char *name);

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
    const char *rest;      ///< what follows the name, past blanks and comments (the name a
                           ///< #define defines); null when nothing does, or when the line
                           ///< is continued by a splice
};


/// Returned instead of a verdict when the directive needs its text collected and read by
/// dispatch_directive: it has an expression, gives a message, or defines a name. Nothing
/// has been changed then.
constexpr int DISPATCH_DEFERRED = -1;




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
/// The state a frame is in.
SectionState section_state(const ConditionalFrame &frame);

enum SectionEvent : int {
    EVENT_ELIF_TRUE = COND_TRUE,
    EVENT_ELIF_FALSE = COND_FALSE,
    EVENT_ELIF_UNDECIDED = COND_UNDECIDED,
    EVENT_ELSE,
    EVENT_ENDIF,
    SECTION_EVENTS,
};



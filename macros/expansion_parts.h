// The pieces the files of macro expansion share: the working areas of an expansion and
// the texts of its messages.
#pragma once

#include "macros/macro_run.h"

/// Header in front of every working buffer, so that a run reset frees what a fatal
/// error left behind.
struct MacroRun::WorkBlock {
    WorkBlock *prev;
    WorkBlock *next;
    int size;  // bytes of data after the header
};


/// A bounded output area: text plus its NUL always fit; a write that would not fit sets
/// `overflowed` and writes nothing, and so does every later write.
struct MacroRun::Output {
    char *start;
    char *cursor;  ///< on the NUL that ends the text
    char *end;     ///< first byte beyond the area
    bool overflowed;
    bool keeps_separators;  ///< a run of separators alone is kept as one (argument texts)
};

/// A text source pushed by the expansion, and whether reading has gone past its end.
struct MacroRun::PushedText {
    InputSource *source;
    bool left;
};

/// The collected arguments of one call: `count` texts, each ending in ARG_END.
struct MacroRun::Arguments {
    char *block;
    const char **vector;
    int count;
};

/// The last token written into a substituted text, which a following ## takes.
struct MacroRun::LastToken {
    char *start;    ///< null before the first token
    bool is_param;  ///< MARK_PARAM and its index, not yet replaced
};

inline constexpr char MSG_OVERFLOW[] = "Buffer overflow expanding macro \"%s\" at %.0ld\"%s\"";
inline constexpr char MSG_UNTERMINATED[] = "Unterminated macro call \"%s\"";
inline constexpr char MSG_EMPTY_ARGUMENT[] = "Empty argument in macro call \"%s\"";
inline constexpr char MSG_ARGUMENT_COUNT[] = "%s than necessary %ld argument(s) in macro call \"%s\"";
inline constexpr char MSG_RESCANNING[] = "Rescanning macro \"%s\" more than %ld times at \"%s\"";
inline constexpr char MSG_NESTING[] = "%.0sMacro calls nested more than %ld levels at \"%s\"";
inline constexpr char MSG_BAD_PASTE[] = "Not a valid preprocessing token \"%s\"";
inline constexpr char MSG_BAD_STRING[] = "Not a valid string literal %s";
inline constexpr char MSG_SUCCEEDING[] = "Replacement text \"%s\" of macro %.0ld\"%s\" involved succeding text";

/// The text of an argument that was not given.
inline constexpr char EMPTY_ARGUMENT[] = {static_cast<char>(ARG_END), 0};

// Operands of #if expressions: names classified known or unknown, macros expanded,
// `defined` in both forms, constants handed to their parsers.
#pragma once

#include "expr/evaluator.h"

/// The operator a name spells (`and` is OP_AND), 0 for any other name. The spelling is an
/// operator only where no macro of that name is called instead.
int alternative_operator(const char *name);
/// 1 for the names that ask what only a compiler knows (`__has_include` and its kind):
/// each is one unknown operand, read over with its parenthesized argument.
bool is_feature_test(const char *name);
/// False when no spelling and no feature test starts with `first`: a name so started is
/// neither.
bool may_spell_operator(char first);

/// What `defined NAME` counts for in an operand whose NONEVAL_* mark is `skip`: evaluated,
/// the name counts known or unknown; in a short-circuited operand only an unknown name
/// counts (`0 && defined X` stays open); in the untaken branch of ?: nothing does.
enum class DefinedCount { KNOWN, UNKNOWN, NOTHING };
inline DefinedCount defined_count(int skip, bool known) {
    if (skip == 0) return known ? DefinedCount::KNOWN : DefinedCount::UNKNOWN;
    return !(skip & NONEVAL_BRANCH) && !known ? DefinedCount::UNKNOWN : DefinedCount::NOTHING;
}

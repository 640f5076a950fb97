// What --symbols lists: the names the conditions of #if, #ifdef, #ifndef and #elif
// depend on, and what the configuration says about each.
#pragma once

#include <string>
#include <vector>

class NameTables;

#include "base/options.h"

/// The distinct names in the condition of one collected directive (its normalized text
/// after the '#'), in order of first appearance; none when it is not #if, #ifdef, #ifndef
/// or #elif. "defined" is not a name here, and neither are the letters of numbers or
/// what stands inside string literals and character constants. For #ifdef and #ifndef
/// only the name the filter decides on counts: the first token, when it is a name.
/// The text is read as the -e setting says (a double-byte character's second byte is no
/// letter under cp932).
std::vector<std::string> condition_names(const char *text, Reading reading = Reading::AUTO);

/// "defined=VALUE" (a function-like macro: "defined(PARAMS)=VALUE"), "undefined" or
/// "unknown", as the configuration's tables say. Control bytes of the value are written \xHH.
std::string name_state(const NameTables &names, const char *name);

// The unified diff --diff prints: what turns a file into its filtered text, line by line,
// in the form patch reads.
#pragma once

#include <string>
#include <string_view>

/// Unchanged lines shown before and after each change.
constexpr int DIFF_CONTEXT_LINES = 3;

/// The unified diff that turns `before` into `after`: a "--- OLD_NAME" and a "+++ NEW_NAME"
/// line, then the hunks, each with DIFF_CONTEXT_LINES lines of context; "" when the texts
/// are equal. A line ends at each LF and keeps every other byte as it is (a CR LF line is
/// its text and its CR); a last line without a line end is followed by the line
/// "\ No newline at end of file". A name with a blank, a quote, a backslash or a control
/// byte is written in double quotes with C escapes, as patch reads it.
std::string unified_diff(std::string_view before, std::string_view after, const std::string &old_name,
                         const std::string &new_name);

// The texts of the messages that are named in more than one place: the run raises them in
// the module's words, and the command-line tool, which knows them by these names, says in
// its own words what happened (see tools/vnsift/messages.cpp).
#pragma once

// ---- the literals and comments of a file -----------------------------------------------
inline constexpr char MSG_UNTERMINATED_STRING[] = "Unterminated string literal %s%.0ld%s";
inline constexpr char MSG_UNTERMINATED_CHARACTER[] = "Unterminated character constant %s%.0ld%s";
inline constexpr char MSG_UNTERMINATED_HEADER_NAME[] = "Unterminated header name %s%.0ld%s";
inline constexpr char MSG_EMPTY_CHARACTER[] = "Empty character constant %s%.0ld%s";
/// The suffix the module gives the literal messages in a file's lines.
inline constexpr char MSG_SKIPPED_LINE_SUFFIX[] = ", skipped the line";
inline constexpr char MSG_CONTROL_CHARACTER[] = "Illegal control character(s) %.0s0lx%02lx in quotation";
/// "End of input with unterminated comment, skipped the line": the format takes "file" or
/// "input" and the rest of the text.
inline constexpr char MSG_END_WITH[] = "End of %s with %.0ld%s";
inline constexpr char MSG_UNTERMINATED_COMMENT_REST[] = "unterminated comment, skipped the line";

// ---- a streamed input that is not filtered to its end ------------------------------------
/// At the start of the input: UTF-16 or UTF-32 text, which the filter cannot read.
inline constexpr char MSG_BYTE_ORDER_MARK[] = "Byte-order mark of UTF-16 or UTF-32: the input is copied unchanged";
/// At the line of the input's first NUL byte: from there on nothing is filtered.
inline constexpr char MSG_NUL_BYTE[] = "NUL byte: the rest of the input is copied unchanged";

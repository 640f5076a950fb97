// Macro expansion inside #if and #elif: argument collection, # and ##, rescanning with
// the macro protected against itself. Working buffers are bounded; an expansion too
// long for them is an error, never a write past their end.
#pragma once

struct MacroDefinition;

constexpr int EXPANSION_BUFFER_SIZE = 65536;  ///< substituted text, text with expanded arguments
constexpr int MAX_EXPANSION_DEPTH = 128;      ///< replacement texts being rescanned at once
constexpr int ARGUMENT_BLOCK_SIZE = 0x10800;  ///< argument texts, then the call text
constexpr int ARGUMENT_TEXT_LIMIT = 0x8000;   ///< all argument texts of one call together
/// Macro calls open at once, argument pre-expansion included: F(F(F(...))) recurses once
/// per level, so deep nesting is refused before it exhausts memory or the stack.
constexpr int MAX_CALL_NESTING = 256;
/// Every token is read here before it is copied into a working buffer; no text read
/// during an expansion holds a longer token.
constexpr int TOKEN_SCRATCH_SIZE = EXPANSION_BUFFER_SIZE + 1024;

/// 0 when no call is open, -1 after a failed call, else the line the call began on.
extern long macro_call_line;
/// 1 while the arguments of a call are collected.
extern int collecting_arguments;

/// The macro the identifier in identifier_buffer calls here, or null (no macro, or a
/// function-like one not followed by "("). White space skipped after a function-like
/// name leaves one blank at *output_cursor when a cursor and its end are given.
MacroDefinition *find_macro_call(char **output_cursor = nullptr, char *output_end = nullptr);
/// Expands the call whose name was just read into buffer (plain text, at most up to
/// buffer_end, NUL included); returns the position of the terminating NUL.
char *expand_macro_call(MacroDefinition *definition, char *buffer, char *buffer_end);
/// Pops every text source above the file source.
void discard_pending_sources();

void reset_macro_expansion();

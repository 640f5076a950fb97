// Macro expansion inside #if and #elif: argument collection, # and ##, rescanning with
// the macro protected against itself. Working buffers are bounded; an expansion too
// long for them is an error, never a write past their end.
#pragma once

struct MacroDefinition;

constexpr int EXPANSION_BUFFER_SIZE = 65536;
constexpr int MAX_EXPANSION_DEPTH = 128;
constexpr int ARGUMENT_BLOCK_SIZE = 0x10800;
constexpr int ARGUMENT_TEXT_LIMIT = 0x8000;  ///< all argument texts of one call together

/// 0 when no call is open, -1 after a failed call, else the line the call began on.
extern long macro_call_line;
extern int collecting_arguments;

MacroDefinition *find_macro_call(char **output_cursor);
char *expand_macro_call(MacroDefinition *definition, char *buffer, char *buffer_end);
void discard_pending_sources();

void reset_macro_expansion();

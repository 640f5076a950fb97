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
/// Freed working buffers of the large fixed sizes wait for the next call: every #if that
/// expands a macro takes three or four of them, and handing each back to the allocator
/// made it return memory to the system and take it again, call after call.
constexpr int SPARE_WORK_BLOCKS = 8;
/// Every token is read here before it is copied into a working buffer; no text read
/// during an expansion holds a longer token.
constexpr int TOKEN_SCRATCH_SIZE = EXPANSION_BUFFER_SIZE + 1024;




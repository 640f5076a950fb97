// The input-source stack: every byte the filter reads comes from its top. File sources
// (the edited file, load files) sit at the bottom and are read one physical line at a
// time; text sources (macro replacement texts being rescanned) are pushed on top and
// popped by their reader when their text runs out. Also the checked allocation used by
// every room: it never returns null, exhausted memory is a fatal error.
#pragma once

#include "base/name_head.h"

class ByteSource;

/// One block of text of a source. The text area follows the header directly, so the
/// block of any text pointer is found just in front of it.
struct TextBlock {
    char *text;        ///< the block's own text area (right after this header)
    TextBlock *next;   ///< the following block of the chain, or null
    int length;        ///< bytes fetch_line put there, the NUL (and end marker) included
};

/// The block whose text area starts at `text`.
inline TextBlock *block_of_text(char *text) { return reinterpret_cast<TextBlock *>(text) - 1; }

struct InputSource {
    char *read_pos;                ///< next character to read in the current text block
    long saved_line;               ///< current_line to restore when the source above is popped
    ByteSource *handle;            ///< the bytes of a file source; null for a text source
    InputSource *parent;           ///< the source below, null for the bottom one
    int section_level;             ///< sections open when this source was pushed
    /// The path (an owned copy) or, for a text source, the macro's name as the tables
    /// hold it (they outlive every text source); may be null.
    char *name;
    bool owns_name;                ///< name is the source's own copy, freed with it
    char *buffer;                  ///< text area of the current block
    TextBlock *blocks;             ///< first block of the chain
    TextBlock *kept_tail;          ///< while a directive keeps further lines: the last one kept
    int capacity;                  ///< bytes in each block's text area (kept lines: their own)
};

/// Capacity of each text block of a file source: one physical line of 65535 bytes and a NUL.
constexpr int FILE_BLOCK_CAPACITY = 65536;
/// Bytes allocated behind every block's text area and never written: the scans that look
/// at 16 bytes at once stop at a line's LF or NUL but may read up to 15 bytes beyond it,
/// and a name's head is read NAME_HEAD_BYTES at once from its first byte.
constexpr int TEXT_BLOCK_SLACK = 32;
/// Records of popped text sources, with their blocks, kept by a run for the next push:
/// every #if that expands a macro pushes and pops several texts, and taking each record,
/// its block and its name from the allocator and giving them back was much of its cost.
constexpr int SPARE_TEXT_SOURCES = 16;
/// The longest text a text source takes: its block, header and slack included, stays
/// within an int.
constexpr int TEXT_SOURCE_MAX = 0x7FFFFFFF - 1024;

static_assert(TEXT_BLOCK_SLACK >= static_cast<int>(NAME_HEAD_BYTES), "a name's head is read whole from any byte of a block's text");

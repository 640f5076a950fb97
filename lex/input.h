// Where a run's bytes come from: a ByteSource (the editor's file, a load file, a file of
// the command-line tool, text in memory) read in blocks into the run's input block, and
// the hand-off that happens before each refill of the edited file's block.
#pragma once

#include "base/name_head.h"

constexpr int READ_FAILED = -1;    ///< read_status after a fatal error
constexpr int READ_END = -100;     ///< read_status once the edited file has been read to its end
constexpr int INPUT_CHUNK_SIZE = 4096;        ///< one read of the editor's file
constexpr int INLINE_CHUNK_SIZE = 65536;      ///< one read when the pass runs inline
/// Bytes behind the input block: the direct reading puts a NUL right after what was read,
/// as the sentinel its scans stop at, and the wide scans may read up to 63 bytes past that
/// (64 bytes from any byte before it) and ignore what they see there, as does the reading
/// of a name's head (NAME_HEAD_BYTES from any byte before the sentinel). Nothing else is
/// ever written there.
constexpr int INPUT_CHUNK_SLACK = 64;

/// Where the text pass stops reading a streamed input as text (LexRun::input_cut).
enum class InputCut { NONE, BYTE_ORDER_MARK, NUL_BYTE };

/// A stream of bytes, read in blocks.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Reads up to `size` bytes into dst; the count, 0 at the end, -1 on failure.
    virtual int read(char *dst, int size) = 0;
};

/// A source that ends at once: it marks a text that is read as if it were a file.
class NoBytes final : public ByteSource {
public:
    int read(char *, int) override { return 0; }
};

/// What happens before each refill of the edited file's input block: the text written so
/// far is final. The plug-in keeps it as one block of the editor's reads; an inline run
/// passes it to its flush once enough has gathered.
class HandOff {
public:
    virtual ~HandOff() = default;
    virtual void before_refill() = 0;
    /// Called before a message of the run is shown or logged. The plug-in first lets the
    /// editor take the text of the blocks before the one being read, so that a message box
    /// comes up while the editor waits for that block, as the user expects to see it.
    virtual void before_message() {}
};

static_assert(INPUT_CHUNK_SLACK >= static_cast<int>(NAME_HEAD_BYTES), "a name's head is read whole from any byte before the sentinel");

// Helpers shared by the tests of every room: a fresh run over a configuration the test
// may still change, messages captured instead of shown, directive lines to read from,
// and the whole filter run over a string as the command-line tool and the plug-in run it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/configuration.h"
#include "base/diagnostics.h"
#include "base/sanitizers.h"
#include "lex/input.h"
#include "pass/run.h"


/// Every message box the filter raised, as "caption|text", in order.
extern std::vector<std::string> captured_messages;

/// Message boxes into captured_messages, log lines to standard error (as the module does).
class CapturingSink final : public DiagnosticSink {
public:
    void message_box(const char *text, const char *caption) override;
    void log(const char *text) override;
};

/// The configuration and the run a test works with: the configuration is the one being
/// built (apply_config_text adds to it), and the run reads it and may define into it, as
/// a load file's run does.
Run &R();
/// The configuration of R(), which a test may change between runs.
Configuration &C();
/// Its options.
Options &O();
/// The sink of R(), which captures message boxes.
CapturingSink &test_sink();

/// What every run the tests start gets: a watcher of the collected directives (null: none)
/// and whether the direct reading is used. They last until changed.
void watch_directives(void (*hook)(const char *text));
void use_direct_reading(bool on);

/// A fresh configuration (no options applied yet) and a fresh run over it; message boxes
/// go into captured_messages (emptied).
void start_clean_run();
/// A fresh run over the configuration as it stands (its messages kept).
void start_new_run();

/// The captured message boxes as "E:text" (errors, fatal ones included) or "W:text".
std::vector<std::string> compact_messages();

/// Runs `body` and reports whether it ended in a fatal error.
template <class Body>
int ends_in_fatal(Body &&body) {
    try {
        body();
    } catch (const FatalError &) {
        return 1;
    }
    return 0;
}

/// A file source with no bytes behind it: its text is what a test puts in its block.
extern NoBytes fake_file;

/// Makes `text` the line the dispatcher and the tokenizer read: a file source (with no
/// bytes behind it) whose current block holds `text` followed by a LF and a NUL unless
/// `text` already ends in a LF. read_pos is at its first byte.
void start_directive_line(const std::string &text);
/// Pops every source of R() and brings its line counter back to 0.
void pop_all_sources();
/// What is left unread of the current line (from read_pos up to its NUL).
std::string rest_of_line();

/// Applies a configuration text exactly as the plug-in applies VNSIFT.cfg, to C(); then
/// starts a new run over it. A fatal error while applying is survived.
void apply_config_text(const std::string &config);
/// What the configuration applied since the last clean run could not apply as written.
const std::vector<OptionProblem> &option_problems();

/// Bytes in memory, read as a file is.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string bytes) : data(std::move(bytes)) {}
    int read(char *dst, int size) override;

private:
    std::string data;
    size_t position = 0;
};

/// Writes `content` to the file at `path` (binary), replacing what it held.
void write_file_bytes(const std::string &path, const std::string &content);
/// Writes `content` to a fresh temporary file and returns its path (removed at exit).
std::string temp_file(const std::string &content, const std::string &suffix = ".c");

struct FilterResult {
    std::string output;                 ///< the filtered text
    std::vector<std::string> messages;  ///< captured message boxes, "caption|text"
    int status;                         ///< 0, or READ_FAILED after a fatal error
};

/// From a clean run: applies `config` as VNSIFT.cfg, then filters `input` on the calling
/// thread (no worker, no events) and returns the output and the messages.
FilterResult run_filter(const std::string &input, const std::string &config = "");
/// The same through the plug-in's hand-off: a worker thread, 4,096-byte input blocks,
/// host buffers of `capacity` bytes; every call's result appended in order.
FilterResult run_filter_plugin(const std::string &input, const std::string &config = "",
                               int capacity = 0);

/// The machine's C headers (under /usr/include) joined in a fixed order, each followed by
/// a line end, up to about `limit` bytes; empty when the machine has none. With
/// `without_nul`, headers holding a NUL byte are left out: a NUL ends its line's text by
/// rule, so such text does not come back as it went in.
std::string joined_system_headers(size_t limit, bool without_nul);

/// Reads a whole file (binary); "" when it cannot be read.
std::string read_file_bytes(const std::string &path);
/// Path of a file under tests/ in the source tree.
std::string source_path(const std::string &relative);

// Diagnostics as the filter gives them: the warning classes, the message buffers, the
// formatting of a message from a format and exactly three values (string, long, string;
// formats that show fewer swallow the rest with "%.0s" and "%.0ld"), the fatal error, and
// the sink through which a run's messages leave it.
#pragma once

constexpr int WARN_BASIC = 1;       ///< the warnings the filter issues (-W comment, -W all)
constexpr int WARN_EXTRA = 2;       ///< never enabled by any option
constexpr int WARN_IN_SKIPPED = 4;  ///< never enabled by any option
constexpr int WARN_READING = 8;     ///< where the CP932 and the byte reading part (-W all)
/// What keeps each condition that names a configured name (-W kept, which -W all leaves
/// off: a configuration file of old with -W all shows no more message boxes than it did).
constexpr int WARN_KEPT = 16;

constexpr int FATAL_MESSAGE_SIZE = 128;  ///< message buffer of a fatal error
constexpr int MESSAGE_SIZE = 256;        ///< message buffer of an error or warning

/// Formats fmt with the three values into dst (size bytes), cutting what does not fit.
void format_message(char *dst, int size, const char *fmt, const char *str1, long num,
                    const char *str2);

/// A fatal error, thrown once its message has been shown. It is caught where the work
/// began: the worker's thread procedure, an inline run, a load file's run, the reading of
/// a configuration; nothing of it crosses the module's entry points.
struct FatalError {};

enum class Severity { WARNING, ERROR, FATAL };

/// One message as a caller of the library sees it.
struct Diagnostic {
    const char *file;  ///< the file being read, under any macro texts ("" when none is open)
    long line;         ///< its line number
    Severity severity;
    const char *text;  ///< the formatted message
    /// What the text was formatted from (the values as the log shows them), for a reader
    /// that says the message in its own words; null format: only the text is known.
    const char *format = nullptr;
    const char *str1 = nullptr;
    long num = 0;
    const char *str2 = nullptr;
    /// With -Q: the lines the log writes after the message (the line concerned, the chain
    /// of sources), each ending in a line end; null otherwise.
    const char *context = nullptr;
};

/// Where the messages of a run go. The plug-in shows message boxes (or writes VNSIFT.err
/// with -Q); the command-line tool writes the log's lines to standard error; the library
/// keeps every message as a Diagnostic.
class DiagnosticSink {
public:
    virtual ~DiagnosticSink() = default;
    /// A message box: its text and its caption ("Error in line12").
    virtual void message_box(const char *text, const char *caption) = 0;
    /// A piece of the log (-Q): whole lines, each ending in a line end.
    virtual void log(const char *text) = 0;
    /// Every message that is shown or logged, as it is shown or logged.
    virtual void diagnostic(const Diagnostic &) {}
};

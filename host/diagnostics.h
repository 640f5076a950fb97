// Warnings, errors and fatal errors. Every diagnostic takes a format and exactly three
// values (string, long, string); formats that show fewer swallow the rest with "%.0s"
// and "%.0ld". Message boxes by default, the log file next to the module with -Q.
#pragma once

constexpr int WARN_BASIC = 1;       ///< the warnings the filter issues (-W comment, -W all)
constexpr int WARN_EXTRA = 2;       ///< never enabled by any option
constexpr int WARN_IN_SKIPPED = 4;  ///< never enabled by any option

constexpr int FATAL_MESSAGE_SIZE = 128;  ///< message buffer of a fatal error
constexpr int MESSAGE_SIZE = 256;        ///< message buffer of an error or warning

/// Shows the message (always a message box), sets read_status to READ_FAILED and throws
/// FatalError, which the frame that started the work catches.
[[noreturn]] void diag_fatal(const char *fmt, const char *str1, long num, const char *str2);
/// Nothing unless -E cleared errors_suppressed.
void diag_error(const char *fmt, const char *str1, long num, const char *str2);
/// Callers test their warning class in warning_classes first.
void diag_warning(const char *fmt, const char *str1, long num, const char *str2);
void diag_log(const char *severity, const char *fmt, const char *str1, long num, const char *str2);

/// Formats fmt with the three values into dst (size bytes), cutting what does not fit.
void format_message(char *dst, int size, const char *fmt, const char *str1, long num,
                    const char *str2);

/// 1 when warnings of `warning_class` are enabled.
int warning_enabled(int warning_class);

/// A fatal error, thrown once its message has been shown. It is caught where the work
/// began: the worker's thread procedure, an inline run, a load file's run, the reading of
/// a configuration; nothing of it crosses the module's entry points.
struct FatalError {};

/// Opens the log: the module's path with ".err", standard error reopened onto it.
/// Returns 0 (and clears nothing itself) when the path has no "." or it cannot be created.
int open_log_file(const char *module_path);
void close_log_file();

/// Where message boxes go: the platform's by default; tests and the command-line tool
/// may route them elsewhere (for instance to standard error).
using MessageSink = void (*)(const char *text, const char *caption);
extern MessageSink message_sink;

void reset_diagnostics();

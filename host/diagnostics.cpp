// Warnings, errors and fatal errors: message boxes captioned with the current line, or
// with -Q lines in the log file next to the module, each followed by the chain of
// sources (macro texts and files) that led to it.
#include "host/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

#include "host/handoff.h"
#include "host/options.h"
#include "host/sources.h"
#include "platform/platform.h"

MessageSink message_sink = plat::message_box;      // where message boxes go
static int log_open;                               // standard error is the log file
static int saved_stderr = -1;                      // the original standard error, while it is

/// A format gets "" where the caller passed no text: printf of a null string is undefined.
static const char *text_or_empty(const char *s) { return s ? s : ""; }

void format_message(char *dst, int size, const char *fmt, const char *str1, long num,
                    const char *str2) {
    if (size <= 0) return;
    // snprintf cuts a message that does not fit and always terminates it.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    int n = std::snprintf(dst, static_cast<size_t>(size), fmt, text_or_empty(str1), num, text_or_empty(str2));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (n < 0) dst[0] = 0;
}

int warning_enabled(int warning_class) { return (warning_classes & warning_class) != 0; }

/// Shows a message box with the caption "<word> in line<current_line>".
static void show_box(const char *text, const char *caption_word) {
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s in line%ld", caption_word, current_line);
    message_sink(text, caption);
}

void diag_fatal(const char *fmt, const char *str1, long num, const char *str2) {
    char message[FATAL_MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, str1, num, str2);
    show_box(message, "Error");
    read_status = READ_FAILED;
    throw FatalError{};
}

void diag_error(const char *fmt, const char *str1, long num, const char *str2) {
    if (errors_suppressed) return;
    if (log_to_file) {
        diag_log("Error", fmt, str1, num, str2);
        return;
    }
    char message[MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, str1, num, str2);
    show_box(message, "Error");
}

void diag_warning(const char *fmt, const char *str1, long num, const char *str2) {
    if (log_to_file) {
        diag_log("Warning", fmt, str1, num, str2);
        return;
    }
    char message[MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, str1, num, str2);
    show_box(message, "Warning");
}

/// A copy fit for one log line: LF becomes a blank (a trailing one is dropped), bytes 27
/// to 31 are removed, a null or empty text becomes "".
static char *log_safe_copy(const char *s) {
    if (!s) s = "";
    size_t n = std::strlen(s);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy) return nullptr;
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 27 && c <= 31) continue;
        copy[j++] = c == '\n' ? ' ' : static_cast<char>(c);
    }
    if (n > 0 && s[n - 1] == '\n' && j > 0) --j;
    copy[j] = 0;
    return copy;
}

/// Writes a kept line of a source; a last line that had no line end gets one here, so
/// every diagnostic stays on lines of its own.
static void log_line_text(const char *text) {
    size_t n = std::strlen(text);
    std::fputs(text, stderr);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}

/// The name a log line gives a source: its own, or that of the nearest named source below.
static const char *source_label(const InputSource *source) {
    for (; source; source = source->parent)
        if (source->name) return source->name;
    return "";
}

void diag_log(const char *severity, const char *fmt, const char *str1, long num, const char *str2) {
    char *copy1 = log_safe_copy(str1);
    char *copy2 = log_safe_copy(str2);
    char message[MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, copy1, num, copy2);
    if (!source_top) {
        std::fprintf(stderr, "%s\n", message);
    } else {
        source_top->saved_line = current_line;
        std::fprintf(stderr, "%s: %ld: %s: %s\n", source_label(source_top), current_line, severity, message);
        const InputSource *source = source_top;
        if (source->handle) {
            std::fputs("    ", stderr);
            log_line_text(source->buffer);
            source = source->parent;
        }
        for (; source; source = source->parent) {
            if (!source->handle) {
                if (source->name) std::fprintf(stderr, "    in macro %s\n", source->name);
            } else {
                std::fprintf(stderr, "    from %s: %ld:    ", text_or_empty(source->name), source->saved_line);
                log_line_text(source->buffer);
            }
        }
    }
    std::fflush(stderr);
    std::free(copy1);
    std::free(copy2);
}

int open_log_file(const char *module_path) {
    char path[plat::MAX_PATH_BYTES];
    const char *dot = std::strrchr(module_path, '.');
    if (!dot) return 0;
    size_t stem = static_cast<size_t>(dot - module_path);
    if (stem + sizeof ".err" > sizeof path) return 0;
    std::memcpy(path, module_path, stem);
    std::memcpy(path + stem, ".err", sizeof ".err");
    std::fflush(stderr);
    if (saved_stderr < 0) saved_stderr = dup(2);
    if (!std::freopen(path, "w", stderr)) {
        // Put the original stream back so later messages still have somewhere to go.
        if (saved_stderr >= 0) {
            dup2(saved_stderr, 2);
            close(saved_stderr);
            saved_stderr = -1;
        }
        return 0;
    }
    log_open = 1;
    return 1;
}

void close_log_file() {
    if (!log_open) return;
    std::fflush(stderr);
    if (saved_stderr >= 0) {
        dup2(saved_stderr, 2);
        close(saved_stderr);
        saved_stderr = -1;
    }
    std::clearerr(stderr);
    log_open = 0;
}

void reset_diagnostics() {
    close_log_file();
    message_sink = plat::message_box;
}

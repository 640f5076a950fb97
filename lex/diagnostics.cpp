// A run's warnings, errors and fatal errors: message boxes captioned with the current
// line, or with -Q lines of the log, each followed by the chain of sources (macro texts
// and files) that led to it. Every message also reaches the sink as a Diagnostic.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lex/lex_run.h"

namespace {

/// A format gets "" where the caller passed no text: printf of a null string is undefined.
const char *text_or_empty(const char *s) { return s ? s : ""; }

/// A copy fit for one log line: LF becomes a blank (a trailing one is dropped), bytes 27
/// to 31 are removed, a null or empty text becomes "".
std::string log_safe_copy(const char *s) {
    if (!s) s = "";
    size_t n = std::strlen(s);
    std::string copy;
    copy.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 27 && c <= 31) continue;
        copy += c == '\n' ? ' ' : static_cast<char>(c);
    }
    if (n > 0 && s[n - 1] == '\n' && !copy.empty()) copy.pop_back();
    return copy;
}

/// A kept line of a source; a last line that had no line end gets one here, so every
/// diagnostic stays on lines of its own.
void append_line_text(std::string &log, const char *text) {
    size_t n = std::strlen(text);
    log += text;
    if (n == 0 || text[n - 1] != '\n') log += '\n';
}

/// printf into a string, for the parts of a log line.
template <class... Args>
void append_format(std::string &log, const char *fmt, Args... args) {
    char piece[512];
    int n = std::snprintf(piece, sizeof piece, fmt, args...);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof piece) {
        log.append(piece, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt, args...);
    log.append(big.data(), static_cast<size_t>(n));
}

/// The name a log line gives a source: its own, or that of the nearest named source below.
const char *source_label(const InputSource *source) {
    for (; source; source = source->parent)
        if (source->name) return source->name;
    return "";
}

/// The name a Diagnostic gives: that of the file being read, under any macro texts, so
/// that it goes with current_line.
const char *file_label(const InputSource *source) {
    for (; source; source = source->parent)
        if (source->handle) return text_or_empty(source->name);
    return "";
}

}  // namespace

int LexRun::warning_enabled(int warning_class) const { return (opt.warning_classes & warning_class) != 0; }

void LexRun::show_box(const char *text, const char *caption_word, Severity severity) {
    show_box(Diagnostic{file_label(source_top), current_line, severity, text}, caption_word);
}

void LexRun::show_box(const Diagnostic &d, const char *caption_word) {
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s in line%ld", caption_word, d.line);
    if (hand_off) hand_off->before_message();
    sink.diagnostic(d);
    sink.message_box(d.text, caption);
}

void LexRun::diag_fatal(const char *fmt, const char *str1, long num, const char *str2) {
    if (messages_muted) throw FatalError{};
    char message[FATAL_MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, str1, num, str2);
    show_box(Diagnostic{file_label(source_top), current_line, Severity::FATAL, message, fmt, str1, num, str2}, "Error");
    read_status = READ_FAILED;
    throw FatalError{};
}

void LexRun::diag_error(const char *fmt, const char *str1, long num, const char *str2) {
    // The quiet second evaluation at 64 bits (-W all under -A 32) and the judging of the
    // parts of a condition (-S) say and count nothing.
    if (messages_muted || diagnostics_muted) return;
    // Counted whether shown or not: --strict asks for the errors a file has, not for the
    // ones -E lets through.
    ++errors_met;
    if (opt.errors_suppressed) return;
    if (opt.log_to_file) {
        diag_log("Error", fmt, str1, num, str2);
        return;
    }
    char message[MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, str1, num, str2);
    show_box(Diagnostic{file_label(source_top), current_line, Severity::ERROR, message, fmt, str1, num, str2}, "Error");
}

void LexRun::diag_warning(const char *fmt, const char *str1, long num, const char *str2) {
    if (messages_muted || diagnostics_muted) return;
    if (opt.log_to_file) {
        diag_log("Warning", fmt, str1, num, str2);
        return;
    }
    char message[MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, str1, num, str2);
    show_box(Diagnostic{file_label(source_top), current_line, Severity::WARNING, message, fmt, str1, num, str2},
             "Warning");
}

void LexRun::diag_error_at(const char *file, long line, const char *text, const char *box_name) {
    ++errors_met;
    if (opt.errors_suppressed) return;
    char message[MESSAGE_SIZE];
    if (opt.log_to_file) {
        const std::string copy = log_safe_copy(text);
        format_message(message, sizeof message, "%s", copy.c_str(), 0, nullptr);
        sink.diagnostic(Diagnostic{file, line, Severity::ERROR, message, "%s", copy.c_str(), 0, nullptr});
        std::string log;
        append_format(log, "%s: %ld: %s: %s\n", file, line, "Error", message);
        sink.log(log.c_str());
        return;
    }
    format_message(message, sizeof message, "%s: %.0ld%s", box_name, 0, text);
    show_box(Diagnostic{file, line, Severity::ERROR, message, "%s", text, 0, nullptr}, "Error");
}

void LexRun::diag_log(const char *severity, const char *fmt, const char *str1, long num, const char *str2) {
    std::string copy1 = log_safe_copy(str1);
    std::string copy2 = log_safe_copy(str2);
    char message[MESSAGE_SIZE];
    format_message(message, sizeof message, fmt, copy1.c_str(), num, copy2.c_str());
    const Severity level = severity[0] == 'E' ? Severity::ERROR : Severity::WARNING;
    std::string log;
    std::string context;
    if (!source_top) {
        append_format(log, "%s\n", message);
    } else {
        source_top->saved_line = current_line;
        append_format(log, "%s: %ld: %s: %s\n", source_label(source_top), current_line, severity, message);
        const InputSource *source = source_top;
        if (source->handle) {
            context += "    ";
            append_line_text(context, source->buffer);
            source = source->parent;
        }
        for (; source; source = source->parent) {
            if (!source->handle) {
                if (source->name) append_format(context, "    in macro %s\n", source->name);
            } else {
                append_format(context, "    from %s: %ld:    ", text_or_empty(source->name), source->saved_line);
                append_line_text(context, source->buffer);
            }
        }
        log += context;
    }
    if (hand_off) hand_off->before_message();
    sink.diagnostic(Diagnostic{file_label(source_top), current_line, level, message, fmt, copy1.c_str(), num,
                               copy2.c_str(), context.c_str()});
    sink.log(log.c_str());
}

// The tool's messages: the one form, the filter's diagnostics in it (reworded where the
// module's words would mislead on a terminal), the problems of the options, and the
// reasons of files that cannot be read and directories that cannot be made.
#include "tools/vnsift/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/messages.h"
#include "platform/platform.h"
#include "platform/platform_files.h"
#include "tools/vnsift/native.h"

namespace fs = std::filesystem;

namespace {

/// Where the tool says what the module says in other words: the module's format, and the
/// tool's, which takes the same three values. The module says "skipped the line" of
/// literals and comments whose lines it goes on to copy or decide, and "0lx01" of the
/// control byte 0x01.
struct Rewording {
    const char *module_format;
    const char *tool_format;
};
constexpr Rewording REWORDINGS[] = {
    {MSG_UNTERMINATED_STRING, "Unterminated string literal %s%.0ld%.0s (it ends at the line end)"},
    {MSG_UNTERMINATED_CHARACTER,
     "Unterminated character constant %s%.0ld%.0s (it ends at the line end)"},
    {MSG_UNTERMINATED_HEADER_NAME, "Unterminated header name %s%.0ld%.0s (it ends at the line end)"},
    {MSG_EMPTY_CHARACTER, "Empty character constant %s''%.0ld%.0s"},
    {MSG_CONTROL_CHARACTER, "Illegal control character %.0s0x%02lx in quotation"},
    {MSG_END_WITH, "End of %s with unterminated comment%.0ld%.0s (the comment runs to the end)"},
};

/// The text of `d` as the tool says it.
std::string tool_text(const Diagnostic &d) {
    if (d.format)
        for (const Rewording &r : REWORDINGS)
            if (std::strcmp(d.format, r.module_format) == 0) {
                // The comment's format is a general one: only its one use is reworded.
                if (r.module_format == MSG_END_WITH && std::strcmp(d.str2 ? d.str2 : "", MSG_UNTERMINATED_COMMENT_REST) != 0)
                    break;
                char text[MESSAGE_SIZE];
                format_message(text, sizeof text, r.tool_format, d.str1, d.num, d.str2);
                return text;
            }
    return d.text ? d.text : "";
}

}  // namespace

const char *severity_word(Severity severity) {
    switch (severity) {
    case Severity::WARNING: return "Warning";
    case Severity::ERROR: return "Error";
    case Severity::FATAL: break;
    }
    return "Fatal error";
}

std::string message_line(const std::string &file, long line, Severity severity, const std::string &text) {
    std::string out = "vnsift: ";
    if (!file.empty()) out += file + ": ";
    if (line > 0) out += std::to_string(line) + ": ";
    out += severity_word(severity);
    out += ": ";
    out += text;
    out += '\n';
    return out;
}

std::string diagnostic_message(const Diagnostic &d) {
    std::string out = message_line(d.file ? d.file : "", d.line, d.severity, tool_text(d));
    // The log shows the line concerned even when there is none (at the end of the input):
    // a line of blanks says nothing here.
    for (const char *line = d.context; line && *line;) {
        const char *end = std::strchr(line, '\n');
        end = end ? end + 1 : line + std::strlen(line);
        if (std::strspn(line, " \n") < static_cast<size_t>(end - line)) out.append(line, end);
        line = end;
    }
    return out;
}

void ToolDiagnostics::diagnostic(const Diagnostic &d) {
    const std::string text = diagnostic_message(d);
    if (keep)
        keep->append(text);
    else
        std::fputs(text.c_str(), stderr);
}

bool report_option_problems(const std::vector<OptionProblem> &problems) {
    // The load files are opened after all the options are read: within one file the
    // problems are said in the order of its lines.
    std::vector<OptionProblem> ordered(problems);
    for (auto from = ordered.begin(); from != ordered.end();) {
        auto to = from;
        while (to != ordered.end() && to->file == from->file) ++to;
        std::stable_sort(from, to, [](const OptionProblem &a, const OptionProblem &b) { return a.line < b.line; });
        from = to;
    }
    for (const OptionProblem &p : ordered) std::fputs(message_line(p.file, p.line, Severity::ERROR, p.text).c_str(), stderr);
    return problems.empty();
}

std::string unreadable_reason(const char *path) {
    // Taken first: looking at the path may set the system's last error anew.
    const std::string why = open_failure_text();
    std::error_code ec;
    if (fs::is_directory(path, ec)) return std::error_code(EISDIR, std::generic_category()).message();
    return why;
}

std::unique_ptr<ByteSource> ToolFileOpener::open(const char *path) {
    plat::File file = plat::open_for_reading(path);
    if (!file) {
        failure = unreadable_reason(path);
        return nullptr;
    }
    return std::make_unique<plat::FileBytes>(file, true);
}

std::string directory_failure(const fs::path &target, const std::error_code &ec) {
    // The first directory on the way that is not there is the one that could not be made;
    // when all are there, one of them is no directory.
    fs::path missing = target;
    std::error_code probe;
    while (missing.has_parent_path() && missing.parent_path() != missing && !fs::exists(missing.parent_path(), probe))
        missing = missing.parent_path();
    return message_line(missing.string(), 0, Severity::ERROR, "cannot make the directory: " + ec.message());
}

std::string unfiltered_rest_message(const char *display, InputCut cut, long line, bool errors_shown) {
    if (cut == InputCut::NONE || errors_shown) return "";
    return message_line(display, line, Severity::ERROR,
                        cut == InputCut::BYTE_ORDER_MARK ? MSG_BYTE_ORDER_MARK : MSG_NUL_BYTE);
}

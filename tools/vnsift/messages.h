// What the command-line tool says on standard error, in its one form:
//     vnsift: FILE: LINE: Error: TEXT
// (or Warning, or Fatal error; without LINE where none applies, without FILE where no file
// is concerned). The filter's diagnostics are said in that form and in the tool's own
// words where the module's words would mislead; the problems of the options, and why a
// file could not be read or a directory made, are said in it too.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/configuration.h"
#include "base/diagnostics.h"
#include "lex/input.h"

/// The words of each severity.
const char *severity_word(Severity severity);

/// One message: "vnsift: " FILE ": " LINE ": " SEVERITY ": " TEXT and a line end; an empty
/// `file` and a `line` of 0 are left out.
std::string message_line(const std::string &file, long line, Severity severity, const std::string &text);

/// A diagnostic of a run in the tool's form, followed by the lines the log shows after it
/// (the line concerned, the chain of sources).
std::string diagnostic_message(const Diagnostic &d);

/// A run's diagnostics in the tool's form, for standard error or a job's report. The
/// message boxes and log lines of the module go nowhere: the diagnostics say it all.
class ToolDiagnostics final : public DiagnosticSink {
public:
    /// Into `kept` when given, else straight to standard error.
    explicit ToolDiagnostics(std::string *kept = nullptr) : keep(kept) {}
    void message_box(const char *, const char *) override {}
    void log(const char *) override {}
    void diagnostic(const Diagnostic &d) override;

private:
    std::string *keep;
};

/// Writes every problem of the options, each as a message of its own; false when there
/// was any.
bool report_option_problems(const std::vector<OptionProblem> &problems);

/// Why `path` cannot be read, in words: "Is a directory", or the system's reason for the
/// last failed open.
std::string unreadable_reason(const char *path);

/// Opens load files through the platform, and says why one cannot be read.
class ToolFileOpener final : public FileOpener {
public:
    std::unique_ptr<ByteSource> open(const char *path) override;
    std::string why_not() const override { return failure; }

private:
    std::string failure;
};

/// The message for directories that could not be made for `target`: it names the first
/// directory on the way that does not exist (the one whose making failed) and the reason.
std::string directory_failure(const std::filesystem::path &target, const std::error_code &ec);

/// The message for a streamed input whose rest a run copied unfiltered, said even without
/// -E: the error itself is hidden then, and the text is not what the options make it.
/// "" when the run filtered its input to the end, or the error was shown.
std::string unfiltered_rest_message(const char *display, InputCut cut, long line, bool errors_shown);

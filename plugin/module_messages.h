// How the module shows a run's messages: message boxes, or with -Q the log file next to
// the module (VNSIFT.err), onto which standard error is reopened for the load.
#pragma once

#include "base/diagnostics.h"

/// Where the module's message boxes go: the platform's by default; a test routes them
/// elsewhere.
using MessageSink = void (*)(const char *text, const char *caption);
extern MessageSink message_sink;

/// The sink of a load: boxes through message_sink, log lines to standard error.
class ModuleSink final : public DiagnosticSink {
public:
    void message_box(const char *text, const char *caption) override;
    void log(const char *text) override;
};

/// Opens the log: the module's path with ".err", standard error reopened onto it.
/// Returns 0 when the path has no "." or the file cannot be created.
int open_log_file(const char *module_path);
void close_log_file();

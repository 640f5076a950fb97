// Message boxes and the log file of the module.
#include "plugin/module_messages.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

#include "platform/platform.h"

MessageSink message_sink = plat::message_box;  // where message boxes go
static int log_open;                           // standard error is the log file
static int saved_stderr = -1;                  // the original standard error, while it is

void ModuleSink::message_box(const char *text, const char *caption) { message_sink(text, caption); }

void ModuleSink::log(const char *text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

int open_log_file(const char *module_path) {
    char path[plat::MAX_PATH_BYTES];
    // The last "." byte is the last full stop also in a CP932 path ("C:\表\VNSIFT.cfg"):
    // 2E is never the second byte of a pair, so the log lands beside the module.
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

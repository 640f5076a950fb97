// Shared pieces of the fuzz targets: configuration from text, and the filter over a
// memory file, with message boxes swallowed.
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "base/diagnostics.h"
#include "plugin/handoff.h"
#include "api/configuration.h"
#include "lex/sources.h"
#include "platform/platform.h"

static void swallow(const char *, const char *) {}

static std::string *collected;
static void collect(const char *data, long size) { collected->append(data, static_cast<size_t>(size)); }

/// A readable descriptor holding `size` bytes of `data`, positioned at its start.
static int memory_file(const char *data, size_t size) {
    int fd = memfd_create("vnsift-fuzz", MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

bool fuzz_configure(const std::string &config) {
    reset_run();
    message_sink = swallow;
    int fd = memory_file(config.data(), config.size());
    if (fd < 0) return false;
    bool ok = true;
    try {
        apply_config_file(plat::file_from_native(fd));
    } catch (const FatalError &) {
        ok = false;
    }
    close(fd);
    log_to_file = 0;
    message_sink = swallow;
    return ok;
}

int fuzz_filter_handoff(const char *input, size_t size, int capacity, std::string &output) {
    int fd = memory_file(input, size);
    if (fd < 0) return READ_FAILED;
    output.clear();
    plat::File file = plat::file_from_native(fd);
    handoff_create_events();
    std::vector<char> buffer(static_cast<size_t>(capacity));
    for (;;) {
        int n = handoff_read(file, buffer.data(), capacity, "fuzz.c");
        if (n <= 0) break;
        output.append(buffer.data(), static_cast<size_t>(n));
    }
    int status = read_status == READ_FAILED ? READ_FAILED : 0;
    handoff_end_worker();
    reset_sources();
    handoff_close_events();
    close(fd);
    return status;
}

int fuzz_filter(const char *input, size_t size, std::string &output) {
    int fd = memory_file(input, size);
    if (fd < 0) return READ_FAILED;
    output.clear();
    collected = &output;
    int status = run_inline(plat::file_from_native(fd), "fuzz.c", collect);
    close(fd);
    return status;
}

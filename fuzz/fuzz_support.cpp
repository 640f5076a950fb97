// Shared pieces of the fuzz targets: a configuration from text, and the filter over bytes
// in memory by a fresh run, with every message swallowed.
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "api/configuration.h"
#include "api/filter.h"
#include "base/diagnostics.h"
#include "pass/run.h"
#include "plugin/handoff.h"

namespace {

/// Messages are formatted as always, then dropped: a fuzzer must not raise boxes or write
/// a log.
class SwallowingSink final : public DiagnosticSink {
public:
    void message_box(const char *, const char *) override {}
    void log(const char *) override {}
};

/// Bytes in memory, read as a file is: as many as asked while any are left, then 0.
class MemoryBytes final : public ByteSource {
public:
    MemoryBytes(const char *bytes, size_t count) : data(bytes), size(count) {}
    int read(char *dst, int want) override {
        size_t n = std::min(static_cast<size_t>(want), size - position);
        if (n > 0) std::memcpy(dst, data + position, n);
        position += n;
        return static_cast<int>(n);
    }

private:
    const char *data;
    size_t size;
    size_t position = 0;
};

/// Opens the load files of a FuzzLoadFiles and nothing else.
class MemoryOpener final : public FileOpener {
public:
    explicit MemoryOpener(const FuzzLoadFiles &texts) : files(texts) {}
    std::unique_ptr<ByteSource> open(const char *path) override {
        auto found = files.find(path);
        if (found == files.end()) return nullptr;
        return std::make_unique<MemoryBytes>(found->second.data(), found->second.size());
    }

private:
    const FuzzLoadFiles &files;
};

/// The output of an inline run, gathered.
class StringFlush final : public OutputFlush {
public:
    explicit StringFlush(std::string &text) : out(text) {}
    void write(const char *data, long size) override { out.append(data, static_cast<size_t>(size)); }

private:
    std::string &out;
};
}  // namespace

std::unique_ptr<Configuration> fuzz_configure(const std::string &config, const FuzzLoadFiles &load_files) {
    SwallowingSink sink;
    MemoryOpener opener(load_files);
    ConfigurationBuilder builder(sink, opener);
    MemoryBytes text(config.data(), config.size());
    try {
        builder.apply_config_file(text);
    } catch (const FatalError &) {
        return nullptr;
    }
    return builder.finish();
}

FuzzResult fuzz_filter(const Configuration &config, const char *input, size_t size, bool direct_reading) {
    FuzzResult result;
    SwallowingSink sink;
    // A filtering run defines into nothing: the configuration stays as it was built.
    Run run(config.options, config.names, nullptr, sink);
    run.direct_reading_enabled = direct_reading ? 1 : 0;
    MemoryBytes bytes(input, size);
    StringFlush flush(result.output);
    result.status = filter_inline(run, bytes, "fuzz.c", flush);
    result.decided_directives = run.decided_directives;
    return result;
}

FuzzResult fuzz_filter_handoff(const Configuration &config, const char *input, size_t size, int capacity) {
    FuzzResult result;
    SwallowingSink sink;
    Run run(config.options, config.names, nullptr, sink);
    MemoryBytes bytes(input, size);
    std::vector<char> buffer(static_cast<size_t>(capacity));
    {
        // The hand-off ends its worker and closes its events before the run goes.
        WorkerHandOff handoff(run);
        for (;;) {
            int n = handoff.read(bytes, buffer.data(), capacity, "fuzz.c");
            if (n <= 0) break;
            result.output.append(buffer.data(), static_cast<size_t>(n));
        }
        result.status = run.read_status == READ_FAILED ? READ_FAILED : 0;
    }
    result.decided_directives = run.decided_directives;
    return result;
}

// What the fuzz targets share: a configuration built from text as VNSIFT.cfg is, and the
// whole filter over a byte string held in memory, on the calling thread or through the
// plug-in's hand-off, each by a fresh run over that configuration.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

struct Configuration;

/// Texts that "-l NAME" reads, by name; a name not among them cannot be opened. No file
/// of the machine is ever opened, so a fuzzed name cannot reach a device or another
/// worker's file.
using FuzzLoadFiles = std::map<std::string, std::string>;

/// Applies `config` as the plug-in applies VNSIFT.cfg, messages swallowed. Null when a
/// fatal error ended the option processing. A target builds it afresh for each input, so
/// that what it finds reproduces from that input alone.
std::unique_ptr<Configuration> fuzz_configure(const std::string &config, const FuzzLoadFiles &load_files = {});

/// What one run gave.
struct FuzzResult {
    int status = 0;               ///< 0, or READ_FAILED after a fatal error
    long decided_directives = 0;  ///< the run's directives dropped, rewritten or replaced
    std::string output;           ///< the filtered text
};

/// Filters `input` inline with a fresh run over `config`; with `direct_reading` false the
/// run reads every line through the line-by-line reading, the reference of the direct one.
FuzzResult fuzz_filter(const Configuration &config, const char *input, size_t size, bool direct_reading = true);
/// Filters `input` as the plug-in does: a fresh run on a worker thread reading 4,096-byte
/// blocks, and a host taking the text in buffers of `capacity` bytes.
FuzzResult fuzz_filter_handoff(const Configuration &config, const char *input, size_t size, int capacity);

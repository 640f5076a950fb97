// What the fuzz targets share: a clean run from a configuration text and the whole
// filter over a byte string held in memory.
#pragma once

#include <cstddef>
#include <string>

/// Brings the run back to load time and applies `config` as VNSIFT.cfg is applied.
/// Messages are swallowed. Returns false when a fatal error ended option processing.
bool fuzz_configure(const std::string &config);
/// Filters `input` inline with the options in force; returns 0 or READ_FAILED.
int fuzz_filter(const char *input, size_t size, std::string &output);
/// Filters `input` as the plug-in does: a worker thread reading 4,096-byte blocks and a
/// host taking the text in buffers of `capacity` bytes; returns 0 or READ_FAILED.
int fuzz_filter_handoff(const char *input, size_t size, int capacity, std::string &output);

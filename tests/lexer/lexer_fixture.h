// Helpers of the lexical-layer tests: a clean run with errors and warnings visible, an
// output buffer to watch written bytes, file lines to splice into, and a guard that
// survives fatal errors.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "directives/dispatcher.h"
#include "macros/macro_expansion.h"
#include "base/diagnostics.h"
#include "plugin/handoff.h"
#include "api/configuration.h"
#include "lex/sources.h"
#include "tests/support/test_support.h"
#include "pass/text_pass.h"
#include "lex/tokenizer.h"

class LexerTest : public ::testing::Test {
protected:
    static constexpr int OUTPUT_SIZE = 4096;
    char output[OUTPUT_SIZE];

    void SetUp() override {
        start_clean_run();
        O().errors_suppressed = 0;
        O().warning_classes = WARN_BASIC;
        R().group_active = 1;
        R().output_on = 1;
        R().collecting_directive = 1;
        R().out.start = R().out.cursor = output;
        R().out.limit = output + OUTPUT_SIZE;
    }
    void TearDown() override { start_clean_run(); }

    std::string written() const { return std::string(R().out.start, static_cast<size_t>(R().out.cursor - R().out.start)); }

    /// Makes the top source's current block hold exactly `bytes` (NUL added).
    static void set_line_bytes(const std::string &bytes) {
        std::memcpy(R().source_top->buffer, bytes.data(), bytes.size());
        R().source_top->buffer[bytes.size()] = 0;
        R().source_top->read_pos = R().source_top->buffer;
    }

    /// A file source on no bytes (an empty file) whose current line is `first` and whose
    /// following physical lines are `rest`, ready for the line reader.
    void start_file_lines(const std::string &first, const std::string &rest) {
        R().source_push_file(&fake_file, "lines.c");
        set_line_bytes(first);
        std::memcpy(R().input_chunk, rest.data(), rest.size());
        R().chunk_pos = R().input_chunk;
        R().chunk_end = R().input_chunk + rest.size();
    }
};

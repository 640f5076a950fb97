// Helpers of the lexical-layer tests: a clean run with errors and warnings visible, an
// output buffer to watch written bytes, file lines to splice into, and a guard that
// survives fatal errors.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "directives/dispatcher.h"
#include "directives/macro_expansion.h"
#include "host/diagnostics.h"
#include "host/handoff.h"
#include "host/options.h"
#include "host/sources.h"
#include "tests/support/test_support.h"
#include "text/text_pass.h"
#include "text/tokenizer.h"

class LexerTest : public ::testing::Test {
protected:
    static constexpr int OUTPUT_SIZE = 4096;
    char output[OUTPUT_SIZE];
    plat::File opened_file = nullptr;

    void SetUp() override {
        start_clean_run();
        errors_suppressed = 0;
        warning_classes = WARN_BASIC;
        group_active = 1;
        output_on = 1;
        collecting_directive = 1;
        out_start = out_cursor = output;
        out_limit = output + OUTPUT_SIZE;
    }
    void TearDown() override {
        start_clean_run();
        // The bottom source's handle is never closed by the stack: close our own file.
        if (opened_file) plat::close_file(opened_file);
        opened_file = nullptr;
    }

    std::string written() const { return std::string(out_start, static_cast<size_t>(out_cursor - out_start)); }

    /// Makes the top source's current block hold exactly `bytes` (NUL added).
    static void set_line_bytes(const std::string &bytes) {
        std::memcpy(source_top->buffer, bytes.data(), bytes.size());
        source_top->buffer[bytes.size()] = 0;
        source_top->read_pos = source_top->buffer;
    }

    /// A file source on a real (empty) file whose current line is `first` and whose
    /// following physical lines are `rest`, ready for the line reader.
    void start_file_lines(const std::string &first, const std::string &rest) {
        std::string path = temp_file("");
        opened_file = plat::open_for_reading(path.c_str());
        source_push_file(opened_file, "lines.c");
        set_line_bytes(first);
        std::memcpy(input_chunk, rest.data(), rest.size());
        chunk_pos = input_chunk;
        chunk_end = input_chunk + rest.size();
    }
};

// Helpers of the text-pass tests: the directive texts the dispatcher is handed, and a
// file read with output off (as a load file is) so the line layer can be watched.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/configuration.h"
#include "lex/sources.h"
#include "platform/platform_files.h"
#include "tests/support/test_support.h"
#include "pass/text_pass.h"

/// One input through the filter under one configuration, and the output worked out by hand
/// for it: the row of the tables of whole-input cases.
struct FilterCase {
    const char *name;
    std::string config;
    std::string input;
    std::string output;
};

inline void PrintTo(const FilterCase &c, std::ostream *os) { *os << c.name; }

/// The normalized directive texts of one run of the filter, in order.
inline std::vector<std::string> &collected_directives() {
    static std::vector<std::string> texts;
    return texts;
}

inline void collect_directive_text(const char *text) { collected_directives().push_back(text); }

/// Runs the filter over `input` and returns what the dispatcher was given for each directive.
inline std::vector<std::string> directives_of(const std::string &input, const std::string &config = "") {
    collected_directives().clear();
    watch_directives(collect_directive_text);
    run_filter(input, config);
    watch_directives(nullptr);
    return collected_directives();
}

/// A file source over `content`, read with output off: no hand-off and no end-of-input
/// handling, exactly as a load file is read. The limits are set as option processing sets them.
struct LoadedFile {
    std::unique_ptr<plat::FileBytes> file;
    explicit LoadedFile(const std::string &content) {
        start_clean_run();
        O().line_comments = 1;
        O().max_line_number = 2147483647;
        R().output_on = 0;
        std::string path = temp_file(content);
        file = std::make_unique<plat::FileBytes>(plat::open_for_reading(path.c_str()), true);
        R().source_push_file(file.get(), path.c_str());
    }
    ~LoadedFile() {
        while (R().source_top) R().source_pop();
        R().output_on = 1;
        start_clean_run();
    }
    /// Number of text blocks in the source's chain.
    int blocks() const {
        int n = 0;
        for (TextBlock *b = R().source_top->blocks; b; b = b->next) ++n;
        return n;
    }
};

// Helpers of the macro tests: a clean run with errors and warnings shown, #define and
// #undef lines run as a load file runs them, calls expanded from a directive line, the
// messages in compact form, and a guard that survives fatal errors.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "macros/macro_definition.h"
#include "macros/macro_expansion.h"
#include "macros/name_tables.h"
#include "expr/evaluator.h"
#include "base/diagnostics.h"
#include "api/configuration.h"
#include "lex/sources.h"
#include "tests/support/test_support.h"
#include "lex/tokenizer.h"

using Messages = std::vector<std::string>;

/// What one #define or #undef line did.
struct LineResult {
    bool accepted;     ///< parse_define's result (true for #undef)
    Messages messages;
    std::string rest;  ///< what is left unread of the line
};

/// Runs the text after "define" the way the dispatcher runs it for a load file.
inline LineResult run_define(const std::string &text) {
    captured_messages.clear();
    start_directive_line(text);
    R().parsing_definition = 1;
    bool accepted = R().parse_define();
    R().parsing_definition = 0;
    LineResult r{accepted, compact_messages(), rest_of_line()};
    pop_all_sources();
    R().current_line = 1;
    return r;
}

inline LineResult run_undef(const std::string &text) {
    captured_messages.clear();
    start_directive_line(text);
    R().process_undef();
    LineResult r{true, compact_messages(), rest_of_line()};
    pop_all_sources();
    R().current_line = 1;
    return r;
}

/// What expanding the call at the start of a line gave.
struct Expansion {
    bool called;        ///< find_macro_call found a call
    std::string text;   ///< the expanded text
    long call_line;     ///< macro_call_line afterwards
    EvalStatus status;  ///< eval_status afterwards (NO_NAMES before the call)
    Messages messages;
    std::string rest;   ///< what is left unread of the line
    bool on_line;       ///< the line is the top source again (nothing left pushed)
};

/// Reads the name at the start of `line`, asks find_macro_call about it and expands the
/// call into token_buffer, as the operand reader does.
inline Expansion expand_line(const std::string &line) {
    captured_messages.clear();
    start_directive_line(line);
    InputSource *line_source = R().source_top;
    R().eval_status = EVAL_NO_NAMES;
    Expansion e{false, "", 0, EVAL_NO_NAMES, {}, "", false};
    int c = R().skip_blank_chars();
    char *p = R().token_buffer;
    if (R().read_token(c, &p, R().token_buffer + TOKEN_BUFFER_SIZE) == TOKEN_IDENTIFIER) {
        MacroDefinition *macro = R().find_macro_call();
        if (macro) {
            e.called = true;
            char *end = R().expand_macro_call(macro, R().token_buffer, R().token_buffer + TOKEN_BUFFER_SIZE);
            e.text.assign(R().token_buffer, static_cast<size_t>(end - R().token_buffer));
        }
    }
    e.call_line = R().macro_call_line;
    e.status = R().eval_status;
    e.messages = compact_messages();
    e.on_line = R().source_top == line_source;
    e.rest = rest_of_line();
    pop_all_sources();
    R().current_line = 1;
    return e;
}

/// Every case starts from load time with errors (-E) and basic warnings (-W all) shown,
/// on line 1.
class MacroTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_clean_run();
        O().errors_suppressed = 0;
        O().warning_classes = WARN_BASIC;
        R().current_line = 1;
    }
    void TearDown() override { start_clean_run(); }

    /// Defines every line, each of which must be accepted without a message.
    void define_all(const std::vector<std::string> &lines) {
        for (const std::string &line : lines) {
            LineResult r = run_define(line);
            ASSERT_TRUE(r.accepted) << line;
            ASSERT_EQ(r.messages, Messages{}) << line;
        }
    }
};

/// A macro's record in printable form: nparams, params and the replacement bytes.
struct Record {
    int nparams;
    std::string params;
    std::string replacement;
    bool operator==(const Record &) const = default;
};

inline void PrintTo(const Record &r, std::ostream *os) {
    *os << "{" << r.nparams << ", \"" << r.params << "\", \"";
    for (unsigned char ch : r.replacement) {
        if (ch < 0x20 || ch >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            *os << hex;
        } else {
            *os << ch;
        }
    }
    *os << "\"}";
}

inline Record record_of(const char *name) {
    const MacroDefinition *m = R().find_macro(name);
    if (!m) return {-1, "<none>", "<none>"};
    return {m->nparams, m->params, m->replacement};
}

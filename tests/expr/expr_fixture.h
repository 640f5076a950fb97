// Shared set-up of the expression tests: a clean run with errors and warnings shown, an
// expression put on the directive line and evaluated, and the messages it raised in a
// compact form ("E:" for errors, "W:" for warnings, then the text).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "macros/macro_definition.h"
#include "macros/name_tables.h"
#include "expr/evaluator.h"
#include "base/diagnostics.h"
#include "api/configuration.h"
#include "tests/support/test_support.h"

using Messages = std::vector<std::string>;

struct Evaluation {
    int64_t value;  ///< read as signed at the evaluation's width
    EvalStatus status;
    Messages messages;
    std::string rest;  ///< what is left unread of the line
};

inline Evaluation evaluate_line(const std::string &line) {
    start_directive_line(line);
    captured_messages.clear();
    EvalStatus status = EVAL_DECIDED;
    int64_t value = R().eval_expression(&status);
    Evaluation e{value, status, compact_messages(), rest_of_line()};
    EXPECT_EQ(R().nonevaluated, 0) << "the mark is 0 between evaluations";
    return e;
}

/// Every case starts from load time with errors (-E) and basic warnings (-W all) shown.
class ExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_clean_run();
        O().errors_suppressed = 0;
        O().warning_classes = WARN_BASIC;
    }
    void TearDown() override { R().nonevaluated = 0; }
};

constexpr EvalStatus NO_NAMES = EVAL_NO_NAMES;
constexpr EvalStatus UNDECIDED = EVAL_UNDECIDED;
constexpr EvalStatus DECIDED = EVAL_DECIDED;

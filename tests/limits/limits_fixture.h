// Shared pieces of the limit tests: repeated texts, byte-exact comparisons that do not
// print 64 KiB strings, and one input run both inline and through the plug-in's hand-off
// (4,096-byte blocks) with the outcome it must have on both roads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/handoff.h"
#include "tests/support/test_support.h"

namespace limits_test {

inline std::string repeat(const std::string &s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

/// Equal byte strings, or where they part (long texts are not printed whole).
inline ::testing::AssertionResult same_bytes(const std::string &got, const std::string &expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    auto shown = [](const std::string &s, size_t from) {
        std::string out;
        for (size_t i = from; i < s.size() && i < from + 40; ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        return out;
    };
    return ::testing::AssertionFailure() << "texts of " << got.size() << " and " << expected.size()
                                         << " bytes differ from byte " << at << ": got \"" << shown(got, at)
                                         << "\", expected \"" << shown(expected, at) << "\"";
}

/// How a run must end: the text the host received, every message box, and the status
/// (0, or READ_FAILED after a fatal error).
struct Outcome {
    std::string output;
    std::vector<std::string> messages;
    int status;
};

inline Outcome accepted(const std::string &output, std::vector<std::string> messages = {}) {
    return Outcome{output, std::move(messages), 0};
}

/// A fatal error: its one message box, and only the text handed over before it.
inline Outcome fatal(const std::string &delivered, long line, const std::string &message) {
    return Outcome{delivered, {"Error in line" + std::to_string(line) + "|" + message}, READ_FAILED};
}

/// Filters `input` inline and through the plug-in and checks both against `expected`.
/// The plug-in hands its text over before each 4,096-byte block; inline the blocks are
/// 65,536 bytes, so after a fatal error the inline run may have handed over less of the
/// same text.
inline void expect_outcome(const std::string &input, const std::string &config, const Outcome &expected) {
    FilterResult direct = run_filter(input, config);
    if (expected.status == READ_FAILED)
        EXPECT_TRUE(same_bytes(direct.output, expected.output.substr(0, direct.output.size()))) << "inline";
    else
        EXPECT_TRUE(same_bytes(direct.output, expected.output)) << "inline";
    EXPECT_EQ(direct.messages, expected.messages) << "inline";
    EXPECT_EQ(direct.status, expected.status) << "inline";
    FilterResult plugin = run_filter_plugin(input, config);
    EXPECT_TRUE(same_bytes(plugin.output, expected.output)) << "plug-in";
    EXPECT_EQ(plugin.messages, expected.messages) << "plug-in";
    EXPECT_EQ(plugin.status, expected.status) << "plug-in";
}

/// " -l <file>" naming a fresh load file with `content`.
inline std::string load_file(const std::string &content) { return " -l \"" + temp_file(content, ".h") + "\""; }

}  // namespace limits_test

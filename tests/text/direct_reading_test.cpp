// The direct reading against the line-by-line reading it stands in for: the same input
// under the same options must give the same text, the same messages, the same log (each
// message with its line number and the text of its line) and the same end, inline and
// through the plug-in's 4,096-byte hand-off.
// The inputs are random mixtures of the pieces where the two readings part ways (a
// directive that must be collected, a literal or comment with a message, splices, NUL
// bytes, comments across lines, CR LF) and the machine's own headers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "pass/direct_reading.h"
#include "pass/text_pass.h"

namespace {

/// Restores the direct reading whatever a test did with it.
struct DirectReadingSwitch {
    ~DirectReadingSwitch() { use_direct_reading(true); }
};

struct Reading {
    FilterResult result;
    long decided;
    long directives;  ///< every directive read, counted without watching the collection
    std::string log;  ///< what -Q logs to standard error: each message with its line
};

/// Standard error goes to a file while a run logs to it.
struct CapturedStandardError {
    std::string path = temp_file("", ".log");
    int saved = dup(2);
    CapturedStandardError() {
        std::fflush(stderr);
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        dup2(fd, 2);
        close(fd);
    }
    std::string finish() {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        return read_file_bytes(path);
    }
};

Reading read_with(bool direct, const std::string &input, const std::string &config, bool plugin) {
    DirectReadingSwitch restore;
    use_direct_reading(direct);
    CapturedStandardError captured;
    FilterResult result = plugin ? run_filter_plugin(input, config, 1000) : run_filter(input, config);
    std::string log = captured.finish();
    // Each run reads its own copy of the input: its name in the messages is made one.
    static const std::regex input_name(R"(/t[0-9]+_[0-9]+\.c)");
    for (std::string &message : result.messages) message = std::regex_replace(message, input_name, "/INPUT.c");
    return Reading{result, R().decided_directives, R().directives_read,
                   std::regex_replace(log, input_name, "/INPUT.c")};
}

/// Where two texts first differ, for the failure message.
std::string first_difference(const std::string &a, const std::string &b) {
    size_t i = static_cast<size_t>(std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())),
                                                 b.begin()).first - a.begin());
    size_t from = i > 40 ? i - 40 : 0;
    return "at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) +
           ": direct \"" + a.substr(from, 80) + "\" line by line \"" + b.substr(from, 80) + "\"";
}

void expect_same_reading(const std::string &input, const std::string &config, const std::string &label) {
    for (bool plugin : {false, true}) {
        // What a fatal error leaves of the text depends on the blocks handed over, so
        // each way of running is compared with itself.
        const Reading reference = read_with(false, input, config, plugin);
        const Reading direct = read_with(true, input, config, plugin);
        const std::string where = label + (plugin ? " (plug-in)" : " (inline)") + " config \"" + config + "\"";
        EXPECT_EQ(direct.result.status, reference.result.status) << where;
        EXPECT_TRUE(direct.result.output == reference.result.output)
            << where << " " << first_difference(direct.result.output, reference.result.output);
        EXPECT_EQ(direct.result.messages, reference.result.messages) << where;
        EXPECT_EQ(direct.log, reference.log) << where;
        if (!plugin) {
            EXPECT_EQ(direct.decided, reference.decided) << where;
            EXPECT_EQ(direct.directives, reference.directives) << where;
        }
    }
}

// The pieces random inputs are made of.
const std::vector<std::string> &pieces() {
    static const std::vector<std::string> all = {
        // line ends and blanks
        "\n", "\n", "\n", "\r\n", " ", "\t", "  ", "\f", "\r",
        // directives the direct reading settles
        "#ifdef A\n", "#ifdef C\n", "#ifndef X\n", "#ifdef Q\n", "#ifndef Q\n", "#else\n", "#endif\n", "#endif\n",
        "  #  endif\n", "#endif /* A */\n", "#endif // A\n", "\t#else\t\r\n", "#ifdef A // c\n", "#ifdef A /* c */ \n",
        "#ifdef /* c */ A\n", "#/**/ifdef A\n", "#define M 1\n", " # define F(x) #x ## y\n", "#undef A\n",
        "#include <stdio.h>\n", "#include \"x.h\"\n", "#pragma once\n", "#line 5 \"f.c\"\n", "#warning w\n", "#\n",
        "# \n", "#elif Q\n", "#define S \"a//b\" /* x */ 'c'\n", "#ifdef A\r\n", "#endif\r\n", "x; #endif\n",
        // directives that must be collected, or that give messages
        "#if A\n", "#if B == 2\n", "#if defined(C) || Q\n", "#elif A\n", "#elif 0\n", "#elif X\n", "#if 1/0\n",
        "#endif A\n", "#else junk\n", "#ifdef A B\n", "#ifdef\n", "#ifdef 3\n", "#if\n", "#bogus\n", "# 1 \"f.c\"\n",
        "#error don't\n", "#define Q 'x\n", "#define E ''\n", "#if A /* multi\n line */\n", "#define S \\\n 1\n",
        "#ifdef A\\\n", "#el\\\nif A\n", "#ifdef \\u00e9\n", "#define\\u00e9 1\n", "#ifdef A\x1c\n", "#\x1c\n",
        "#endif /* a /* b */\n", "#define W \"\x01\"\n", "#if A\0B\n", "#ifdef A /* open\n", "#else // \\\n",
        // ordinary text
        "x = 1;", "int a;", "y /= 2;", "a/b", "a / *b", "'c'", "'\\''", "\"str\"", "\"a\\\"b\"", "\"#if A\"",
        "'#'", "/* c */", "/* #if A */", "/* multi\nline\n */", "/**/", "/***/", "// line comment", "// #else",
        "/ /", "$Id$", "\x80\xff\x5c", "L'x'", "\\", "\\\n", "#define A\n",
        // ordinary text with messages, or that ends a line early
        "''", "'ab", "\"unterminated", "\"\\\n\"", "\"tab\there\"", "\"\x7f\"", "/* a /* b */", "// splice \\\n",
        "/* open", "\0", "x\0y", "\x1c",
        // double-byte characters: where the CP932 and the byte reading part (a second
        // byte 0x5C), where they do not, UTF-8, a lead byte alone
        "\x95\x5c", "\x8b\x40\x94\x5c", "\"\x95\x5c\"", "'\x95\x5c'", "// \x94\x5c\n", "#endif // \x94\x5c\n",
        "#define K 1 // \x83\x5c\n", "#if '\x95\x5c' == 0x955C\n", "#ifdef \x83\x41\n", "\x81\x81\x5c\n",
        "#elifdef A\n", "#elifndef Q\n", "#elifdef\n", "#elifdef A B\n", "  #  elifndef X // c\n", "#elifdef/**/C\n",
        "/* \x95\x5c */", "\xc3\x9f\\\n", "// stra\xc3\x9f" "e\\\n", "\x83", "\xa1\x5c", "#define T \"\x83\x5c\"\n",
        // raw string literals, opened and closed by pieces of their own or whole, in text
        // and in directive lines; digit separators
        "R\"(", ")\"", "R\"x(a)x\"", "u8R\"(#if A\n)\"", "LR\"d(/* )d\"", "R\"(\\\n)\"", "FOOR\"(x\"",
        "R\"0123456789abcdefg(x)\"", "#define R1 R\"(a\n#endif\n)\"\n", "#define R2 R\"(\n", "#if R\"(x)\"\n",
        "1'000", "0x7f'ff", "x1'a'", "'a'1'0", "#if 1'0 == 10\n", "#define N 1'0 /* ' */\n", "1e+5'0",
        // "//" comments a splice carries on into the next line, which is comment too
        "// c \\\n#ifdef A\n", "// c \\\r\n#endif\r\n", "x; // a \\\n b \\\n#else\n", "// c \\\n'open\n",
        "// c \\\n/* open\n", "#define M 1 // c \\\n + 2\n", "#if A // c \\\n&& B\n", "#ifdef A // c \\\n#endif\n",
        "#else // c \\\r\njunk\r\n", "#endif // \\\n\"x\n",
        // #define lines the recognition takes from their first bytes, and their neighbours
        "#define A \\\n 2\n", "#define Q\\\n 1\n", "#define  A 1\n", "#define\tA 1\n", "#defineA\n",
        "#define _F(a) a /* c */\n", "#define A/* c */1\n", "#define 1x\n", "#define \\u00e9\n",
    };
    return all;
}

std::string random_text(std::mt19937 &rng, int count) {
    const std::vector<std::string> &all = pieces();
    // The pieces open more sections than they close; extra closings keep long texts
    // well inside the nesting limit.
    static const std::vector<std::string> closings = {"#endif\n", "#endif\r\n", "  # endif /* c */\n"};
    std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
    std::uniform_int_distribution<size_t> pick_closing(0, closings.size() - 1);
    std::bernoulli_distribution closing(0.16);
    std::string text;
    for (int i = 0; i < count; ++i) text += closing(rng) ? closings[pick_closing(rng)] : all[pick(rng)];
    return text;
}

const std::vector<std::string> &configs() {
    static const std::vector<std::string> all = {
        "",
        "-DA -DB=2 -UC -UX",
        "-DA -UQ -E -W all",
        "-N -DQ -UA",
        "-E -W all -UA -DX -DC=1 -Q",
        "-Q -W all -DB=1",
        "-e bytes -DA -W all -E",
        "-e cp932 -DA -UQ -E -W all",
    };
    return all;
}

TEST(DirectReading, RandomTextsReadAsLineByLine) {
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> length(1, 300);
    for (int i = 0; i < 300; ++i) {
        const std::string text = random_text(rng, length(rng));
        for (const std::string &config : configs()) expect_same_reading(text, config, "text " + std::to_string(i));
        if (HasFailure()) break;  // one failing text says enough
    }
}

TEST(DirectReading, TextsAcrossTheInputBlocksReadAsLineByLine) {
    // Long texts: every kind of piece meets the end of a 4,096-byte or 64 KiB block.
    std::mt19937 rng(4096);
    for (int i = 0; i < 6; ++i) {
        const std::string text = random_text(rng, 12000);
        for (const std::string &config : configs()) expect_same_reading(text, config, "long text " + std::to_string(i));
        if (HasFailure()) break;
    }
}

TEST(DirectReading, LoadFilesReadAsLineByLine) {
    // A load file is read with the output off: its #define and #undef must reach the
    // tables, and what its sections leave open must end with it.
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        const std::string load = temp_file(random_text(rng, 80) + "\n#define A 1\n#define Q\n#undef C\n", ".h");
        const std::string text = random_text(rng, 150);
        expect_same_reading(text, "-l " + load + " -E -W all -Q", "load " + std::to_string(i));
        if (HasFailure()) break;
    }
}

TEST(DirectReading, LinesAtTheLengthLimitReadAsLineByLine) {
    const std::string line(65534, 'x');
    for (const std::string &text : {line + "\n#ifdef A\n", "#ifdef A\n" + line + "\n#endif\n", line + "x\n#endif\n",
                                    "/* " + line + " */\n#ifdef A\n", "#ifdef A\n" + line + "xx"}) {
        expect_same_reading(text, "-DA -E", "long line");
    }
}


TEST(DirectReading, SystemHeadersReadAsLineByLine) {
    const std::string input = joined_system_headers(6u << 20, false);
    if (input.empty()) GTEST_SKIP() << "no headers under /usr/include";
    expect_same_reading(input, "-D__GNUC__=12 -D__x86_64__ -D_GNU_SOURCE -U__cplusplus -U__STRICT_ANSI__ -U__ASSEMBLER__",
                        "headers");
    expect_same_reading(input, "-E -W all -Q -D__GNUC__=12 -U__cplusplus", "headers");
}

// Conditions the direct reading hands to the dispatcher as they stand (one copy, the name
// already known) beside the ones it collects byte by byte: blanks that are not single
// spaces, comments, splices, literals, bytes of double-byte characters, and errors right
// after an operand, whose log names the macro the constant came from.
const char *const CONDITION_LINES[] = {
    "#if A && B == 2\n", "#  elif A\n", "  #if !defined(Q) || A\n", "#if A  && B\n", "#if A\t&& B\n", "#if A && B \n",
    "#if A && B\r\n", "#if A && B \r\n", "#elif\r\n", "#if\n", "#if 1 A\n", "#if A B\n", "#if (A\n", "#if A )\n",
    "#elif 1 +\n", "#if A /* c */ && B\n", "#if A // c\n", "#if A && \\\n B\n", "#if A == 'x'\n",
    "#if A \x95\x5c\n", "#if A\x1f\n", "#if \x95\x5c\n", "#elif A == 0x955C\n", "#endif A\n", "#else B\n", "#endif A  B\n", "#else B  C \n",
    "#ifdef A B\n", "#ifndef\n", "#if A\v\n", "#if A\f&& B\n",
};

/// The line in a section of its own, after `padding` bytes of ordinary lines.
std::string condition_text(const std::string &line, size_t padding) {
    std::string text;
    while (text.size() + 3 <= padding) text += "x;\n";
    text += std::string(padding - text.size(), ' ');
    text += "#if X\na\n" + line + "b\n#else\nc\n#endif\n";
    if (line.find("#if") != std::string::npos) text += "#endif\n";
    return text;
}

TEST(DirectReading, ConditionsTakenAsTheyStandReadAsLineByLine) {
    for (const char *line : CONDITION_LINES) {
        for (const char *config : {"-DA=5 -DB=2 -UX", "-E -Q -DA=5 -UB", "-E -W all -DB=A -DA=1 -UQ", "-e cp932 -E -DA -DX",
                                   "-S -DA -UQ"})
            expect_same_reading(condition_text(line, 0), config, std::string("condition ") + line);
        if (HasFailure()) break;
    }
}

/// A random condition over configured, undefined and unknown names, constants and the
/// operators, its tokens apart by blanks of every kind the collecting makes one space of.
std::string random_condition(std::mt19937 &rng, int depth) {
    static const char *const OPERANDS[] = {"A", "B", "X", "Q", "0", "1", "7", "defined A", "defined(X)",
                                           "defined ( Q )", "F(1)", "M", "10u", "'a'"};
    static const char *const BINARY[] = {"&&", "||", "==", "!=", "<", ">=", "+", "-", "*", "/", "%", "<<", "&", "|", "^"};
    static const char *const BLANKS[] = {" ", " ", " ", "", "  ", "\t", "/**/", " /* c */ ", "\x1f"};
    const auto pick = [&](const auto &words) { return std::string(words[rng() % std::size(words)]); };
    const auto blank = [&] { return pick(BLANKS); };
    if (depth == 0 || rng() % 3 == 0) return pick(OPERANDS);
    switch (rng() % 5) {
    case 0: return "!" + blank() + random_condition(rng, depth - 1);
    case 1: return "(" + blank() + random_condition(rng, depth - 1) + blank() + ")";
    case 2:
        return random_condition(rng, depth - 1) + blank() + "?" + blank() + random_condition(rng, depth - 1) + blank() +
               ":" + blank() + random_condition(rng, depth - 1);
    default: return random_condition(rng, depth - 1) + blank() + pick(BINARY) + blank() + random_condition(rng, depth - 1);
    }
}

TEST(DirectReading, RandomConditionsReadAsLineByLine) {
    // Chains of #if and #elif whose conditions are read where they stand in the input, or
    // fail there and are collected: both must come to what the collected line comes to.
    std::mt19937 rng(20261223);
    static const char *const ENDS[] = {"\n", "\n", "\r\n", " \n", " // c\n"};
    for (int i = 0; i < 120; ++i) {
        std::string text;
        for (int section = 0; section < 8; ++section) {
            text += "#if " + random_condition(rng, 3) + ENDS[rng() % std::size(ENDS)] + "a;\n";
            for (int k = static_cast<int>(rng() % 4); k > 0; --k)
                text += "#elif " + random_condition(rng, 3) + ENDS[rng() % std::size(ENDS)] + "b;\n";
            text += rng() % 2 ? "#else\nc;\n#endif\n" : "#endif\n";
        }
        for (const char *config : {"-DA=5 -DB=2 -UX -DM=A+1", "-DA -UQ -E -W all -N", "-S -DA -DB=0 -UX",
                                   "-W kept -DB=2 -UQ -Q"})
            expect_same_reading(text, config, "conditions " + std::to_string(i));
        if (HasFailure()) break;
    }
}

TEST(DirectReading, ConditionsAtTheEndOfABlockReadAsLineByLine) {
    // The line that meets the end of the plug-in's 4,096-byte read, at each of its bytes.
    for (const char *line : {"#if A && B == 2\n", "#elif A\n", "#if 1 A\n", "#if A  && B\r\n"}) {
        const size_t before = std::string("#if X\na\n").size();
        const size_t length = std::string(line).size();
        for (size_t cut = 0; cut <= length + 1; ++cut)
            expect_same_reading(condition_text(line, 4096 - before - cut), "-E -Q -DA=5 -DB=2 -UX",
                                std::string("condition cut ") + std::to_string(cut) + " " + line);
        if (HasFailure()) break;
    }
}

// The count of directives read is what a watcher of the collection counts (the watcher
// turns the direct reading off; the count does not), dropped groups and all.
long watched_directives;
void count_watched(const char *) { ++watched_directives; }

TEST(DirectReading, CountsEveryDirectiveAsTheWatcherOfTheCollectionDoes) {
    const std::string headers = joined_system_headers(3000000, true);
    if (headers.empty()) GTEST_SKIP() << "no headers on this machine";
    for (const char *config : {"", "-D__GNUC__=12 -U__cplusplus -D__x86_64__"}) {
        watched_directives = 0;
        watch_directives(count_watched);
        run_filter(headers, config);
        watch_directives(nullptr);
        const long watched = watched_directives;
        EXPECT_GT(watched, 1000) << config;
        EXPECT_EQ(R().directives_read, watched) << config;
        run_filter(headers, config);
        EXPECT_EQ(R().directives_read, watched) << config;
    }
}

}  // namespace

// Conditions settled in part (-S) are rewritten by both readings alike, and the warnings
// of -W kept and of changed configured names come at the same lines.
TEST(DirectReading, SettledConditionsReadAsLineByLine) {
    static const std::vector<std::string> settled = {
        "#if defined(A) && X\n", "#if A || X /* c */\n", "  #if X ? A : Q // c\r\n", "#elif B == 2 && Y\n",
        "#elif !defined(C) || X\n", "#if (defined(A) && X) || (B && Y)\n", "#if X && \\\n defined(A)\n",
        "#if X &&/**/defined(Q)", "#elif X\n", "#if 0 && X\n", "#else\n", "#endif\n", "#endif\n", "#define A 2\n",
        "#undef C\n", "#define C() 1\n",
    };
    std::mt19937 rng(1217);
    std::uniform_int_distribution<size_t> pick(0, settled.size() - 1);
    std::uniform_int_distribution<int> run(0, 6);
    for (int i = 0; i < 150; ++i) {
        std::string text;
        for (int k = 0; k < 25; ++k) text += random_text(rng, run(rng)) + settled[pick(rng)];
        for (const char *config : {"-S -DA -DB=2 -UC -UQ", "-S -N -DA -W kept -W all -E -UC", "-S -C -DA -UQ",
                                   "-S -Q -W kept -DA -DB=1", "-W kept -W all -DA -UC"})
            expect_same_reading(text, config, "settled text " + std::to_string(i));
        if (HasFailure()) break;
    }
}

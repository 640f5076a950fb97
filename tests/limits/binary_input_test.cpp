// Binary input from a fixed-seed generator: every byte value, NULs, lone CRs, bytes 0x80
// to 0xFF, long runs without a line end, and the bytes that open comments, literals and
// directives. The text is read as text up to its first NUL byte and filtered; from the
// NUL on it is copied as it is. With no name configured nothing is decided, so the text
// must come back byte for byte; with names, the text before the NUL comes back as it
// would alone. The inline road and the plug-in's hand-off must give the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "api/filter.h"
#include "tests/limits/limits_fixture.h"

namespace limits_test {
namespace {

/// Longest stretch the generator writes without a LF, well below the line limit.
constexpr size_t MAX_RUN = 60000;

class ByteSource {
public:
    explicit ByteSource(unsigned seed) : engine_(seed) {}

    int below(int n) { return static_cast<int>(engine_() % static_cast<unsigned>(n)); }

    /// One byte of `allowed` (a set of byte values).
    char pick(const std::vector<unsigned char> &allowed) {
        return static_cast<char>(allowed[static_cast<size_t>(below(static_cast<int>(allowed.size())))]);
    }

private:
    std::mt19937 engine_;
};

std::vector<unsigned char> bytes_except(const std::string &excluded) {
    std::vector<unsigned char> out;
    for (int b = 0; b < 256; ++b)
        if (excluded.find(static_cast<char>(b)) == std::string::npos) out.push_back(static_cast<unsigned char>(b));
    return out;
}

/// Bytes that change what the pass is reading, given more often than chance would.
const char *const TOKENS[] = {"#",     "#if ",  "#ifdef ", "#elif ", "#else",  "#endif", "#define ",
                              "/*",    "*/",    "//",      "\"",     "'",      "\\",     "\\\n",
                              "\r",    "\r\n",  "\n",      "(",      ")",      " ",      "\t",
                              "X",     "0",     "1",       "defined", "\xff",  "\x80",   "$Id$"};

/// Noise: any bytes but those in `excluded`, in a mix of single bytes, tokens and runs.
std::string noise(ByteSource &src, size_t size, const std::string &excluded) {
    const std::vector<unsigned char> any = bytes_except(excluded);
    const std::vector<unsigned char> no_lf = bytes_except(excluded + "\n");
    std::string out;
    size_t since_lf = 0;
    while (out.size() < size) {
        int kind = src.below(100);
        std::string piece;
        if (kind < 55) {
            piece = std::string(1, src.pick(any));
        } else if (kind < 85) {
            piece = TOKENS[src.below(static_cast<int>(sizeof TOKENS / sizeof TOKENS[0]))];
            if (piece.find_first_of(excluded) != std::string::npos) continue;
        } else if (kind < 97) {
            piece = std::string(static_cast<size_t>(1 + src.below(300)), src.pick(any));
        } else {
            // A long run without a line end.
            for (int n = 1 + src.below(30000); n > 0; --n) piece += src.pick(no_lf);
        }
        for (char c : piece) {
            if (c == '\n') since_lf = 0;
            else if (++since_lf > MAX_RUN) {
                out += '\n';
                since_lf = 0;
            }
            out += c;
        }
    }
    return out;
}


/// Bytes through both roads, with the options of `config`: identical output, no fatal error.
std::string filtered(const std::string &input, const std::string &config) {
    FilterResult direct = run_filter(input, config);
    EXPECT_EQ(direct.status, 0);
    for (int capacity : {0, 333}) {
        FilterResult plugin = run_filter_plugin(input, config, capacity);
        EXPECT_EQ(plugin.status, 0);
        EXPECT_TRUE(same_bytes(plugin.output, direct.output)) << "capacity " << capacity;
    }
    return direct.output;
}

TEST(BinaryInput, AnyBytesComeBackWhereNothingIsDecided) {
    for (unsigned seed : {1u, 3u, 7u, 99u, 2024u, 31337u, 65535u}) {
        ByteSource src(seed);
        // Even seeds read to the end as text, odd ones meet NULs early.
        const std::string input = noise(src, 300000, seed % 2 ? "" : std::string(1, '\0'));
        EXPECT_TRUE(same_bytes(filtered(input, ""), input)) << "seed " << seed;
    }
}

TEST(BinaryInput, TextBeforeTheFirstNulIsFilteredAsIfItWereAllTheRestComesAsItIs) {
    // With names configured: the pass sees the text up to the NUL as the whole input, and
    // what follows is appended unread, whatever sections or comments were open.
    for (unsigned seed : {5u, 11u, 4242u}) {
        ByteSource src(seed);
        const std::string text = noise(src, 150000, std::string(1, '\0'));
        const std::string rest = noise(src, 50000, "");
        const std::string config = "-DX -U A -N";
        const std::string alone = filtered(text, config);
        EXPECT_TRUE(same_bytes(filtered(text + '\0' + rest, config), alone + '\0' + rest)) << "seed " << seed;
    }
}

TEST(BinaryInput, EveryByteValueOnItsOwnLine) {
    // Each byte value but NUL alone on a line and between letters, under a section the
    // options drop and one they keep: each comes back where its group is kept.
    std::string input = "#ifdef A\ngone\n#endif\n";
    std::string expected;
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (c == '\n' || c == '#' || c == '/' || c == '"' || c == '\'') continue;
        input += std::string(1, c) + "\n" + "a" + c + "b\n";
        expected += std::string(1, c) + "\n" + "a" + c + "b\n";
    }
    // The NUL last: from it on nothing is dropped, the #ifdef A included.
    const std::string tail = std::string("x") + '\0' + "y\n#ifdef A\ngone\n#endif\n";
    EXPECT_TRUE(same_bytes(filtered(input + tail, "-UA"), expected + tail));
}

/// A pipe at its slowest: one byte per read.
class OneByteAtATime final : public ::ByteSource {
public:
    explicit OneByteAtATime(std::string bytes) : data(std::move(bytes)) {}
    int read(char *dst, int size) override {
        if (size <= 0 || position == data.size()) return 0;
        *dst = data[position++];
        return 1;
    }

private:
    std::string data;
    size_t position = 0;
};

struct Collected final : public OutputFlush {
    std::string text;
    void write(const char *data, long size) override { text.append(data, static_cast<size_t>(size)); }
};

TEST(BinaryInput, AMarkOrANulThatArrivesByteByByteIsFound) {
    const std::string nul(1, '\0');
    struct Case {
        std::string input;
        std::string output;
        std::vector<std::string> messages;
    } cases[] = {
        {"\xFF\xFE#ifdef A\na\n#endif\n", "\xFF\xFE#ifdef A\na\n#endif\n",
         {"Error in line1|Byte-order mark of UTF-16 or UTF-32: the input is copied unchanged"}},
        {nul + nul + "\xFE\xFF#ifdef A\n", nul + nul + "\xFE\xFF#ifdef A\n",
         {"Error in line1|Byte-order mark of UTF-16 or UTF-32: the input is copied unchanged"}},
        // A lone FF is no mark; neither is FF followed by anything but FE.
        {"\xFF", "\xFF", {}},
        {"\xFF#ifdef A\na\n#endif\n", "\xFF" "a\n", {}},
        {"#ifdef A\na\n#endif\nb" + nul + "\n#ifdef A\n", "a\nb" + nul + "\n#ifdef A\n",
         {"Error in line4|NUL byte: the rest of the input is copied unchanged"}},
    };
    for (const Case &c : cases) {
        start_clean_run();
        apply_config_text("-DA -E");
        OneByteAtATime input(c.input);
        Collected flush;
        EXPECT_EQ(filter_inline(R(), input, "slow.c", flush), 0);
        EXPECT_TRUE(same_bytes(flush.text, c.output));
        EXPECT_EQ(captured_messages, c.messages);
    }
}

TEST(BinaryInput, ANulAtEveryPlaceAroundABlockEndCutsThere) {
    // The plug-in reads 4,096 bytes at a time: the NUL as the last byte of a block, the
    // first of the next, and inside a directive or a comment that crosses the boundary.
    const std::string line = "#ifdef A\nkept\n#else\ngone\n#endif\n";  // 33 bytes, "kept\n" survives
    for (size_t at : {size_t(4095), size_t(4096), size_t(4097), size_t(8191)}) {
        for (const std::string &around : {std::string("x"), std::string("#define D \\\n"), std::string("/* ")}) {
            std::string before;
            while (before.size() + line.size() < at - around.size()) before += line;
            before += std::string(at - around.size() - before.size(), ' ') + around;
            const std::string rest = std::string(1, '\0') + "\n#ifdef A\nstays\n#endif\n";
            const std::string alone = filtered(before, "-DA");
            EXPECT_TRUE(same_bytes(filtered(before + rest, "-DA"), alone + rest)) << at << " " << around;
        }
    }
}

}  // namespace
}  // namespace limits_test

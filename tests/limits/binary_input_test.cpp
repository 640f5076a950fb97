// Binary input from a fixed-seed generator: every byte value, NULs, lone CRs, bytes 0x80
// to 0xFF, long runs without a line end, and the bytes that open comments, literals and
// directives. With no name configured nothing is decided, so the text must come back
// byte for byte, except that a NUL byte ends the text of its physical line where the
// pass reads ordinary text (in comments and kept directive lines it is an ordinary byte).
// The inline road and the plug-in's hand-off must give the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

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

std::string with_nul(const std::string &s) { return s + std::string(1, '\0'); }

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

/// Bytes through both roads: identical output, and no fatal error.
std::string filtered(const std::string &input) {
    FilterResult direct = run_filter(input, "");
    EXPECT_EQ(direct.status, 0);
    for (int capacity : {0, 333}) {
        FilterResult plugin = run_filter_plugin(input, "", capacity);
        EXPECT_EQ(plugin.status, 0);
        EXPECT_TRUE(same_bytes(plugin.output, direct.output)) << "capacity " << capacity;
    }
    return direct.output;
}

// ---- input built so that every NUL stands where its effect is known ------------------------

/// Closes whatever the noise before it left open (a comment, a literal, a directive, a
/// "//" comment) and ends the line: afterwards ordinary text starts at a line start.
const std::string RESET = "x*/x\n";

TEST(BinaryInput, ComesBackWhereNothingIsDecided) {
    for (unsigned seed : {1u, 7u, 2024u}) {
        ByteSource src(seed);
        const std::vector<unsigned char> plain = bytes_except(std::string("#/\n", 3) + std::string(1, '\0'));
        const std::vector<unsigned char> no_lf = bytes_except("\n");
        const std::vector<unsigned char> no_lf_nul = bytes_except(with_nul("\n"));
        const std::vector<unsigned char> comment_bytes = bytes_except("*\n");
        const std::vector<unsigned char> directive_bytes = bytes_except(with_nul("/\\\n"));
        std::string input, expected;
        while (input.size() < 400000) {
            std::string piece;
            int n = 1 + src.below(200);
            switch (src.below(5)) {
            case 0: {
                // Ordinary text up to a NUL: the NUL and the rest of its line are dropped.
                std::string before, after;
                for (int i = 0; i < n; ++i) before += src.pick(plain);
                for (int i = src.below(200); i > 0; --i) after += src.pick(no_lf);
                input += before + '\0' + after + '\n';
                expected += before;
                continue;
            }
            case 1:
                // A comment holding NULs: copied whole.
                piece = "/*";
                for (int i = 0; i < n; ++i) piece += src.pick(comment_bytes);
                piece += "*/\n";
                break;
            case 2:
                // A "//" comment holding NULs: copied whole (its last byte is no NUL).
                piece = "//";
                for (int i = 0; i < n; ++i) piece += src.pick(no_lf);
                piece += "z\n";
                break;
            case 3: {
                // A kept directive that a NUL completes: its line is copied whole.
                piece = "#pragma ";
                for (int i = 0; i < n; ++i) piece += src.pick(directive_bytes);
                piece += '\0';
                for (int i = src.below(100); i > 0; --i) piece += src.pick(no_lf);
                piece += "z\n";
                break;
            }
            default:
                // Anything but NUL, then the reset.
                piece = noise(src, static_cast<size_t>(n) * 20, std::string(1, '\0')) + RESET;
                break;
            }
            input += piece;
            expected += piece;
        }
        EXPECT_TRUE(same_bytes(filtered(input), expected)) << "seed " << seed;
    }
}

// ---- any bytes at all ------------------------------------------------------------------------

/// Whether `output` is `input` with some line tails taken out, each from a NUL byte through
/// its line's LF (or the end of the input), and nothing else changed.
bool only_nul_tails_dropped(const std::string &input, const std::string &output) {
    std::set<size_t> reachable{0};
    size_t start = 0;
    while (start < input.size() && !reachable.empty()) {
        size_t lf = input.find('\n', start);
        size_t end = lf == std::string::npos ? input.size() : lf + 1;
        const std::string line = input.substr(start, end - start);
        std::set<size_t> next;
        for (size_t at : reachable) {
            if (output.compare(at, line.size(), line) == 0) next.insert(at + line.size());
            for (size_t nul = line.find('\0'); nul != std::string::npos; nul = line.find('\0', nul + 1))
                if (output.compare(at, nul, line, 0, nul) == 0) next.insert(at + nul);
        }
        reachable.swap(next);
        start = end;
    }
    return reachable.count(output.size()) > 0;
}

TEST(BinaryInput, AnyBytesOnlyLoseLineTailsFromANul) {
    for (unsigned seed : {3u, 99u, 31337u, 65535u}) {
        ByteSource src(seed);
        const std::string input = noise(src, 300000, "");
        const std::string output = filtered(input);
        EXPECT_TRUE(only_nul_tails_dropped(input, output)) << "seed " << seed;
    }
}

TEST(BinaryInput, EveryByteValueOnItsOwnLine) {
    // Each byte value alone on a line and between letters: only the NUL lines change.
    std::string input, expected;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (c == '\n' || c == '#' || c == '/' || c == '"' || c == '\'') continue;
        input += std::string(1, c) + "\n" + "a" + c + "b\n";
        expected += c == '\0' ? "a" : std::string(1, c) + "\n" + "a" + c + "b\n";
    }
    EXPECT_TRUE(same_bytes(filtered(input), expected));
}

}  // namespace
}  // namespace limits_test

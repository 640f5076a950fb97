// Filtering a result again with the same options changes nothing: whatever the options
// decide is gone after the first run, and whatever stays they cannot decide. Checked on
// every fixture and on random small C-like texts whose conditions test a few names, some
// configured defined, some undefined, some not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

/// The first run's output, and whether a second run over it gives it back unchanged.
::testing::AssertionResult filters_once(const std::string &input, const std::string &config) {
    FilterResult first = run_filter(input, config);
    if (first.status != 0) return ::testing::AssertionSuccess() << "ended in a fatal error";
    FilterResult second = run_filter(first.output, config);
    if (second.status == 0 && second.output == first.output) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "options: " << config << "\ninput:\n"
                                         << input << "\nfirst:\n"
                                         << first.output << "\nsecond:\n"
                                         << second.output;
}

/// The fixtures: NAME.in or NAME.c with NAME.cfg beside it (@FIXTURES@ stands for the
/// folder, where a load file lives).
TEST(Idempotence, EveryFixtureFiltersOnce) {
    namespace fs = std::filesystem;
    int seen = 0;
    for (const char *folder : {"fixtures/text", "fixtures/sections"}) {
        const fs::path dir = source_path(folder);
        for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
            const fs::path path = entry.path();
            if (path.extension() != ".in" && path.extension() != ".c") continue;
            fs::path cfg = path;
            cfg.replace_extension(".cfg");
            std::string config = read_file_bytes(cfg.string());
            for (size_t at; (at = config.find("@FIXTURES@")) != std::string::npos;) config.replace(at, 10, dir.string());
            EXPECT_TRUE(filters_once(read_file_bytes(path.string()), config)) << path;
            ++seen;
        }
    }
    EXPECT_GT(seen, 20);
}

/// Random texts: sections over the names A (defined), B (defined as 2), C (undefined)
/// and D (not configured), nested, with #elif, #elifdef, #elifndef before an #else, and
/// text between them: comments, literals, splices, indentation, CR LF line ends, and now
/// and then no last line end. Every section is closed and every #elif stands before its
/// #else: where they do not, the first run keeps a directive that is out of place, and
/// the second may read the sections around it otherwise.
class TextMaker {
public:
    explicit TextMaker(unsigned seed) : engine(seed) {}

    std::string text() {
        std::string out;
        group(out, 0);
        section(out, 0);
        group(out, 0);
        if (below(6) == 0 && !out.empty()) out.pop_back();
        return out;
    }

private:
    std::mt19937 engine;

    int below(int n) { return static_cast<int>(engine() % static_cast<unsigned>(n)); }
    template <size_t N>
    const char *pick(const char *const (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

    std::string name() {
        static const char *const NAMES[] = {"A", "B", "C", "D"};
        return pick(NAMES);
    }

    std::string condition(int nesting = 0) {
        switch (nesting > 2 ? below(4) : below(10)) {
        case 0: return name();
        case 1: return "defined(" + name() + ")";
        case 2: return "defined " + name();
        case 3: return below(2) ? "0" : "1";
        case 4: return "!" + condition(nesting + 1);
        case 5: return condition(nesting + 1) + " && " + condition(nesting + 1);
        case 6: return condition(nesting + 1) + " || " + condition(nesting + 1);
        case 7: return name() + " == 2";
        case 8: return "(" + condition(nesting + 1) + ")";
        default: return condition(nesting + 1) + " /* why */";
        }
    }

    /// "#", perhaps indented, perhaps with a blank before the name.
    std::string hash() {
        return std::string(below(4) == 0 ? "  " : "") + "#" + (below(5) == 0 ? " " : "");
    }

    void end_line(std::string &out) { out += below(8) == 0 ? "\r\n" : "\n"; }

    void opening(std::string &out) {
        switch (below(4)) {
        case 0: out += hash() + "if " + condition(); break;
        case 1: out += hash() + "ifdef " + name() + (below(3) == 0 ? " // the name" : ""); break;
        case 2: out += hash() + "ifndef " + name(); break;
        default: out += hash() + "if " + condition() + " && \\\n    " + condition(); break;
        }
        end_line(out);
    }

    void section(std::string &out, int depth) {
        opening(out);
        group(out, depth + 1);
        for (int i = below(3); i > 0; --i) {
            switch (below(3)) {
            case 0: out += hash() + "elif " + condition(); break;
            case 1: out += hash() + "elifdef " + name(); break;
            default: out += hash() + "elifndef " + name(); break;
            }
            end_line(out);
            group(out, depth + 1);
        }
        if (below(2)) {
            out += hash() + "else" + (below(3) == 0 ? " /* otherwise */" : "");
            end_line(out);
            group(out, depth + 1);
        }
        out += hash() + "endif" + (below(3) == 0 ? " // " + name() : "");
        end_line(out);
    }

    void group(std::string &out, int depth) {
        static const char *const TEXT[] = {
            "int x;", "  call(A, B);", "/* a comment */", "// a line comment", "s = \"#if A\";",
            "c = '#';", "/* a comment that goes\n   on */", "x = A /* between */ + B;", "", "\t",
            "$Id: file.c 1 $", "a = 1; // #endif", "#define A 1", "#undef D", "#include <x.h>",
        };
        for (int n = below(depth > 2 ? 2 : 4); n > 0; --n) {
            if (below(3) == 0 && depth < 4) {
                section(out, depth);
            } else {
                out += pick(TEXT);
                end_line(out);
            }
        }
    }
};

TEST(Idempotence, RandomTextsFilterOnce) {
    const char *const CONFIGS[] = {
        "-DA -DB=2 -UC",
        "-DA -DB=2 -UC -N",
        "-UA -UB -DC",
        "-DA -$",
        "-UC -N -E",
        "-DB=2 -I",
        // -C removes a comment without leaving a blank: `#if A/**/B` is kept (A B is no
        // condition) and written `#if AB`, which a name AB would decide the second time.
        // The texts here leave blanks around their comments.
        "-DA -UC -C",
    };
    int changed = 0;
    for (unsigned seed = 1; seed <= 600; ++seed) {
        TextMaker maker(seed);
        const std::string text = maker.text();
        for (const char *config : CONFIGS) EXPECT_TRUE(filters_once(text, config)) << "seed " << seed;
        if (run_filter(text, CONFIGS[0]).output != text) ++changed;
    }
    // The property says something only where the first run decides: most texts it does.
    EXPECT_GT(changed, 400);
}

}  // namespace

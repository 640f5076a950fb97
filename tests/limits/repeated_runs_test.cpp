// Many whole loads in a row through the entry points, as an editor opening file after
// file does it: normal runs with macros and load files, runs the editor stops early
// (VNXPre_close while the worker waits for a buffer), runs that end in a fatal error on
// the worker or in a load file, and a close before any read. Every run must give its
// memory back: the heap in use does not grow from one round of runs to the next.
#include <malloc.h>

#include <string>
#include <vector>

#include "tests/limits/limits_fixture.h"
#include "tests/plugin/plugin_fixture.h"

namespace plugin_test {
namespace {

/// Bytes the allocator has handed out and not got back, mapped blocks included.
size_t heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class RepeatedRuns : public PluginTest {
protected:
    std::string small, big, deep, macros;

    void SetUp() override {
        PluginTest::SetUp();
        write_file("defs.h",
                   "#define VERSION 3\n#define AT_LEAST(v) (VERSION >= (v))\n#define CAT(a, b) a ## b\n"
                   "#define S(x) #x\n#define R R+1\n#undef GONE\n#if VERSION > 2\n#define NEW 1\n#endif\n");
        small = write_file("small.c", "#ifdef A\nyes\n#else\nno\n#endif\n");
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += "  #if AT_LEAST(" + std::to_string(i % 5) + ") && NEW\nline " + std::to_string(i) +
                    " /* c */\n#elif X\nx\n#endif\n";
        big = write_file("big.c", text);
        deep = write_file("deep.c", limits_test::repeat("#if X\n", 300));
        macros = write_file("macros.c",
                            "#if CAT(VER, SION) == 3 && R && S(a) \n a\n#endif\n#if UNDEFINED_FN(1\nb\n#endif\n"
                            "#if M1\nc\n#endif\n");
    }

    void configure(const std::string &extra) { write_config("-E -W all -l \"" + dir + "/defs.h\" " + extra + "\n"); }

    /// One load of each kind.
    void round() {
        configure("-DA");
        EXPECT_EQ(load(small), "yes\n");
        EXPECT_FALSE(load(big).empty());

        // Stopped early: one buffer, then the close ends the waiting worker.
        open(big);
        plat::File file = plat::open_for_reading(big.c_str());
        EXPECT_FALSE(read_text(file, 4096, 1).empty());
        EXPECT_EQ(VNXPre_close(nullptr), -1);
        plat::close_file(file);

        // A fatal error on the worker: 257 open sections.
        EXPECT_EQ(load(deep), "");

        // Expansions that fail and leave their texts behind.
        EXPECT_FALSE(load(macros).empty());

        // A fatal error in a load file, on the editor's thread.
        write_file("bad.h", "#define B 1 \\\n" + std::string(70000, 'b') + "\n");
        configure("-DA -l \"" + dir + "/bad.h\"");
        EXPECT_EQ(load(small), "yes\n");

        // A close before any read.
        open(small);
        EXPECT_EQ(VNXPre_close(nullptr), -1);

        vnwin_clear_messages();
    }
};

TEST_F(RepeatedRuns, GiveTheirMemoryBack) {
    constexpr int WARM_UP = 3;
    constexpr int ROUNDS = 50;  // 6 loads each: 300 runs
    for (int i = 0; i < WARM_UP; ++i) round();
    const size_t before = heap_in_use();
    for (int i = 0; i < ROUNDS; ++i) round();
    const size_t after = heap_in_use();
#if defined(VNSIFT_ADDRESS_SANITIZER)
    // The sanitizer's allocator keeps its own books; LeakSanitizer reports at exit.
    (void)before;
    (void)after;
#else
    // Slack for the allocator's own bookkeeping; a leak of even 30 bytes per run passes it.
    constexpr size_t SLACK = 8192;
    EXPECT_LE(after, before + SLACK) << "heap grew from " << before << " to " << after << " bytes";
#endif
}

}  // namespace
}  // namespace plugin_test

// Partly decided conditions through the command-line tool: -S and -W kept on the command
// line and in a --config file, and the --stats line, which tells the conditions kept
// although they name a configured name where -S or -W kept asked about them.
#include "tests/cli/cli_fixture.h"

namespace {

const std::string INPUT = "#if defined(A) && X\nx\n#endif\n#if A\ny\n#endif\n";

TEST(CliSettled, StatsTellWhatIsLeftToConfigure) {
    CliRun settled = vnsift("-S -DA --stats", INPUT);
    EXPECT_EQ(settled.status, 0);
    EXPECT_EQ(settled.out, "#if X\nx\n#endif\ny\n");
    EXPECT_EQ(settled.err, "vnsift: (standard input): resolved=2 kept=2 lines-removed=2 kept-configured=1\n");

    CliRun warned = vnsift("-DA -W kept --stats", INPUT);
    EXPECT_EQ(warned.out, "#if defined(A) && X\nx\n#endif\ny\n");
    EXPECT_NE(warned.err.find("Kept: depends on X"), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find(": resolved=2 kept=2 lines-removed=2 kept-configured=1\n"), std::string::npos) << warned.err;

    // Asked about neither, the line is as it always was.
    EXPECT_EQ(vnsift("-DA --stats", INPUT).err, "vnsift: (standard input): resolved=2 kept=2 lines-removed=2\n");
}

TEST(CliSettled, TheOptionsComeFromAConfigurationFileToo) {
    Tree t;
    const std::string config = t.put("VNSIFT.cfg", "-S # settle parts\n-DA\n");
    const std::string file = t.put("a.c", INPUT);
    CliRun r = vnsift("--config " + config + " --changed-status " + file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "#if X\nx\n#endif\ny\n");
}

}  // namespace

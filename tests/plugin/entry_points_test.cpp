// The load filter as the editor calls it: the configuration next to the module decides
// whether options apply and the result is renamed, every open starts a fresh run, a close
// ends a worker left waiting, and the save filter answers with its fixed results.
#include <sys/stat.h>

#include "macros/name_tables.h"
#include "plugin/handoff.h"
#include "api/configuration.h"
#include "lex/sources.h"
#include "plugin/session.h"
#include "tests/plugin/plugin_fixture.h"

namespace plugin_test {
namespace {

const std::string TWO_WAYS = "#ifdef A\nyes\n#else\nno\n#endif\n";

std::string numbered_lines(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "line " + std::to_string(i) + " of a long file\n";
    return s;
}

using EntryPoints = PluginTest;

/// The options of the load under way; those of no option at all when none is open.
const Options &session_options() {
    static const Options none;
    const Configuration *config = session_configuration();
    return config ? config->options : none;
}

TEST_F(EntryPoints, WithoutConfigurationNothingIsConfiguredAndTheNameStays) {
    std::string path = write_file("a.c", TWO_WAYS);
    Opened o;
    std::string text = load(path, &o);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.path, path);
    EXPECT_EQ(session_options().line_comments, 0);
    EXPECT_EQ(session_options().max_line_number, 0);
    EXPECT_EQ(text, TWO_WAYS);  // nothing decides the condition
}

TEST_F(EntryPoints, AModulePathWithoutFullStopFindsNoConfiguration) {
    write_config("-DA\n");
    use_module_path(dir + "/VNSIFT");
    std::string path = write_file("a.c", TWO_WAYS);
    Opened o;
    EXPECT_EQ(load(path, &o), TWO_WAYS);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.path, path);
}

TEST_F(EntryPoints, AnEmptyConfigurationSetsTheLimitsAndRenames) {
    write_config("");
    std::string path = write_file("a.c", "x\n");
    Opened o = open(path);
    EXPECT_EQ(o.result, 4096);
    EXPECT_EQ(o.path, dir + "/a_proc00.c");
    EXPECT_EQ(session_options().line_comments, 1);
    EXPECT_EQ(session_options().max_line_number, 2147483647L);
}

TEST_F(EntryPoints, TheConfigurationDecidesTheText) {
    write_config("-DA\n");
    std::string path = write_file("a.c", TWO_WAYS);
    EXPECT_EQ(load(path), "yes\n");
}

TEST_F(EntryPoints, OptionFKeepsTheNameAndTheResultIsZero) {
    write_config("-f -DA\n");
    std::string path = write_file("a.c", TWO_WAYS);
    VnwinWindow document = editor_windows(path);
    Opened o;
    EXPECT_EQ(load(path, &o), "yes\n");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.path, path);
    EXPECT_EQ(vnwin_title_changes(document), 0);
}

TEST_F(EntryPoints, TheTextIsReadFromTheOpenedPathEvenAfterRenaming) {
    // The renamed file does not exist; the text comes from the handle the editor gave.
    write_config("");
    std::string text = numbered_lines(500);
    std::string path = write_file("big.c", text);
    Opened o;
    EXPECT_TRUE(same_text(load(path, &o), text));
    EXPECT_EQ(o.path, dir + "/big_proc00.c");
}

TEST_F(EntryPoints, OptionQWritesTheLogNextToTheModule) {
    write_config("-Q\n");
    std::string path = write_file("a.c", "x\n");
    open(path);
    EXPECT_EQ(session_options().log_to_file, 1);
    struct stat st;
    EXPECT_EQ(stat((dir + "/VNSIFT.err").c_str(), &st), 0);
    EXPECT_EQ(VNXPre_close(nullptr), -1);
}

TEST_F(EntryPoints, ALogThatCannotBeCreatedFallsBackToMessageBoxes) {
    write_config("-Q\n");
    ASSERT_EQ(mkdir((dir + "/VNSIFT.err").c_str(), 0700), 0);
    std::string path = write_file("a.c", "x\n");
    Opened o = open(path);
    EXPECT_EQ(session_options().log_to_file, 0);
    EXPECT_EQ(o.result, 4096);  // everything else goes on
}

TEST_F(EntryPoints, AFatalErrorInALoadFileDoesNotEndTheOpen) {
    // A physical line of 65535 bytes without a line end is fatal in any file.
    write_file("defs.h", "#define B 1\n" + std::string(70000, 'x') + "\n");
    write_config("-l " + dir + "/defs.h -DA\n");
    std::string path = write_file("a.c", TWO_WAYS);
    Opened o;
    std::string text = load(path, &o);
    EXPECT_EQ(o.result, 4096);
    EXPECT_GE(vnwin_message_count(), 1);
    EXPECT_EQ(text, "yes\n");  // -D was applied before the load file ran
    EXPECT_EQ(session_run(), nullptr);
}

TEST_F(EntryPoints, EveryOpenStartsAFreshRun) {
    std::string path = write_file("a.c", TWO_WAYS);
    write_config("-f -DA\n");
    Opened first;
    EXPECT_EQ(load(path, &first), "yes\n");
    EXPECT_EQ(first.result, 0);

    write_config("");
    Opened second;
    EXPECT_EQ(load(path, &second), TWO_WAYS);  // A is no longer defined
    EXPECT_EQ(second.result, 4096);            // and -f no longer holds
    EXPECT_EQ(session_configuration(), nullptr);  // the close took the tables along
}

TEST_F(EntryPoints, ASecondOpenWithoutCloseEndsTheWaitingWorker) {
    write_config("");
    std::string text = numbered_lines(3000);  // many 4,096-byte blocks
    std::string path = write_file("big.c", text);
    open(path);
    plat::File file = plat::open_for_reading(path.c_str());
    std::string part = read_text(file, 65536, 1);
    EXPECT_FALSE(part.empty());
    EXPECT_LT(part.size(), text.size());
    plat::close_file(file);

    Opened again = open(path);
    EXPECT_EQ(again.result, 4096);
    file = plat::open_for_reading(path.c_str());
    EXPECT_TRUE(same_text(read_text(file, 65536), text));
    EXPECT_EQ(VNXPre_close(nullptr), -1);
    plat::close_file(file);
}

TEST_F(EntryPoints, CloseWhileTheWorkerWaitsEndsItAndFreesTheSources) {
    write_config("");
    std::string path = write_file("big.c", numbered_lines(3000));
    open(path);
    plat::File file = plat::open_for_reading(path.c_str());
    EXPECT_FALSE(read_text(file, 65536, 2).empty());
    EXPECT_EQ(VNXPre_close(nullptr), -1);
    EXPECT_EQ(session_run(), nullptr);
    std::vector<char> buffer(4096);
    EXPECT_EQ(VNXPre_read(file, buffer.data(), 4096), 0);  // ended, and no wait
    plat::close_file(file);
}

TEST_F(EntryPoints, CloseBeforeAnyReadAndReadsAfterCloseReturnAtOnce) {
    write_config("");
    std::string path = write_file("a.c", "x\n");
    open(path);
    EXPECT_EQ(VNXPre_close(nullptr), -1);
    plat::File file = plat::open_for_reading(path.c_str());
    std::vector<char> buffer(4096);
    EXPECT_EQ(VNXPre_read(file, buffer.data(), 4096), 0);
    EXPECT_EQ(VNXPre_read(file, buffer.data(), 4096), 0);
    plat::close_file(file);
    EXPECT_EQ(VNXPre_close(nullptr), -1);  // a second close is harmless
}

TEST_F(EntryPoints, TheEditorsHandleStaysOpen) {
    write_config("");
    std::string path = write_file("a.c", "one\ntwo\n");
    open(path);
    plat::File file = plat::open_for_reading(path.c_str());
    EXPECT_EQ(read_text(file), "one\ntwo\n");
    EXPECT_EQ(VNXPre_close(nullptr), -1);
    char byte;
    EXPECT_EQ(plat::read_file(file, &byte, 1), 0);  // still a valid handle, at its end
    plat::close_file(file);
}

TEST_F(EntryPoints, TheSaveFilterAnswersWithItsFixedResults) {
    int x = 0;
    void *p = &x;
    EXPECT_EQ(VNXPost_open(p, p, p, p, p, p, p, p), -1);
    EXPECT_EQ(VNXPost_open(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(VNXPost_write(p, nullptr, p), -1);
    EXPECT_EQ(VNXPost_close(p), -2);
    EXPECT_EQ(VNXPost_end(p, p, nullptr, p, p, p), -1);
    EXPECT_EQ(VNXPre_close(p), -1);
}

TEST_F(EntryPoints, APathTooLongToRenameStaysAsItWas) {
    write_config("");
    // 259 bytes: the longest path the buffer holds; "_proc00" cannot be added.
    std::string path = dir + "/" + std::string(259 - dir.size() - 3, 'n') + ".c";
    ASSERT_EQ(path.size(), 259u);
    Opened o = open(path);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.path, path);
    EXPECT_TRUE(o.guard_intact);
    EXPECT_TRUE(o.terminated);
}

TEST_F(EntryPoints, ThePathBufferIsNeverWrittenBeyondItsEnd) {
    write_config("");
    // 252 bytes leave just room for the suffix: 259 bytes and the NUL.
    std::string stem = dir + "/" + std::string(252 - dir.size() - 3, 'n');
    Opened o = open(stem + ".c");
    EXPECT_EQ(o.result, 4096);
    EXPECT_EQ(o.path, stem + "_proc00.c");
    EXPECT_EQ(o.path.size(), 259u);
    EXPECT_TRUE(o.guard_intact);
}

}  // namespace
}  // namespace plugin_test

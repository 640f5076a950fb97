// The result's new name: "_proc" and the first free two-digit number before the
// extension, an earlier number continued, the search ending after 100 tries; and the
// marked title composed from the new name, the old title's tail and the mark.
#include "plugin/result_naming.h"

#include "tests/plugin/plugin_fixture.h"

namespace plugin_test {
namespace {

struct NamingCase {
    const char *path;                   // relative to the test directory
    std::vector<std::string> existing;  // files made first
    const char *expected;
};

class Naming : public PluginTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(Naming, GivesTheFirstFreeNumber) {
    const NamingCase &c = GetParam();
    for (const std::string &name : c.existing) write_file(name, "");
    char path[PATH_BUFFER];
    std::snprintf(path, sizeof path, "%s/%s", dir.c_str(), c.path);
    EXPECT_EQ(rename_result_path(path), 1);
    EXPECT_EQ(std::string(path), dir + "/" + c.expected);
}

std::vector<std::string> all_numbers(const char *stem, const char *extension) {
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_proc%02d%s", stem, i, extension);
        names.push_back(name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Naming,
    ::testing::Values(
        NamingCase{"a.c", {}, "a_proc00.c"},
        NamingCase{"a.c", {"a_proc00.c"}, "a_proc01.c"},
        NamingCase{"a.c", {"a_proc01.c"}, "a_proc00.c"},
        NamingCase{"a.c", {"a_proc00.c", "a_proc01.c", "a_proc02.c"}, "a_proc03.c"},
        NamingCase{"a_proc07.c", {}, "a_proc08.c"},           // the old suffix is replaced
        NamingCase{"a_proc07.c", {"a_proc08.c", "a_proc09.c"}, "a_proc10.c"},
        NamingCase{"a_proc99.c", {}, "a_proc00.c"},           // 99 is followed by 00
        NamingCase{"a_proc98.c", {"a_proc99.c"}, "a_proc00.c"},
        NamingCase{"a_proc05.c", {"a_proc06.c"}, "a_proc07.c"},
        NamingCase{"a", {}, "a_proc00"},                      // no extension
        NamingCase{"v1.2/a", {}, "v1.2/a_proc00"},            // a "." in a directory name
        NamingCase{"a.tar.gz", {}, "a.tar_proc00.gz"},        // the last "." only
        NamingCase{"a_procxy.c", {}, "a_proc01.c"},           // no digits read as 0, then 1
        NamingCase{"a_proc 5.c", {}, "a_proc06.c"},           // a leading blank is skipped
        NamingCase{"a_proc-5.c", {}, "a_proc00.c"},           // below 0: starts at 0
        NamingCase{"a_proc-1.c", {"a_proc00.c"}, "a_proc01.c"},
        NamingCase{"b.c", all_numbers("b", ".c"), "b_proc99.c"},      // none free: the last tried
        NamingCase{"b_proc41.c", all_numbers("b", ".c"), "b_proc41.c"}));

TEST(NamingAlone, AShortStemEndingLikeASuffixIsNoSuffix) {
    // "_proc07" is 7 bytes, not longer: it is the stem, and gets a suffix of its own.
    char path[PATH_BUFFER] = "_proc07.zq9";
    EXPECT_EQ(rename_result_path(path), 1);
    EXPECT_STREQ(path, "_proc07_proc00.zq9");
}

TEST(NamingAlone, ANameThatWouldNotFitLeavesThePathAsItWas) {
    std::vector<char> buffer(PATH_BUFFER + GUARD, GUARD_BYTE);
    std::string path = "/nonexistent/" + std::string(259 - 13 - 2, 'n') + ".c";
    ASSERT_EQ(path.size(), 259u);
    std::memcpy(buffer.data(), path.c_str(), path.size() + 1);
    EXPECT_EQ(rename_result_path(buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), path);
    for (int i = PATH_BUFFER; i < PATH_BUFFER + GUARD; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], GUARD_BYTE);
}

TEST(NamingAlone, ANameThatJustFitsIsUsed) {
    char path[PATH_BUFFER];
    std::string stem = "/nonexistent/" + std::string(250 - 13, 'n');  // 250 bytes
    std::snprintf(path, sizeof path, "%s.c", stem.c_str());
    EXPECT_EQ(rename_result_path(path), 1);
    EXPECT_EQ(std::string(path), stem + "_proc00.c");
    EXPECT_EQ(std::strlen(path), 259u);
}

// ---- the marked title ------------------------------------------------------------------

class Title : public PluginTest {};

TEST_F(Title, AFullPathTitleShowsTheNewPathAndTheMark) {
    VnwinWindow w = vnwin_create_window("VNDocument", "C:\\src\\a.c", nullptr);
    mark_window_title(w, "C:\\src\\a_proc00.c", 10, 0);
    EXPECT_EQ(title(w), "C:\\src\\a_proc00.c" + MARK);
}

TEST_F(Title, AFileNameTitleKeepsItsTailAndShowsOnlyTheNewFileName) {
    VnwinWindow w = vnwin_create_window("VNDocument", "a.c [R]", nullptr);
    mark_window_title(w, "C:\\src\\a_proc00.c", 3, 1);
    EXPECT_EQ(title(w), "a_proc00.c [R]" + MARK);
}

TEST_F(Title, SlashesSeparateDirectoriesToo) {
    VnwinWindow w = vnwin_create_window("VNDocument", "a.c - edit", nullptr);
    mark_window_title(w, "/src/a_proc00.c", 3, 1);
    EXPECT_EQ(title(w), "a_proc00.c - edit" + MARK);
}

TEST_F(Title, ATitleShorterThanTheMatchHasNoTail) {
    VnwinWindow w = vnwin_create_window("VNDocument", "a.c", nullptr);
    mark_window_title(w, "C:\\src\\a_proc00.c", 10, 0);
    EXPECT_EQ(title(w), "C:\\src\\a_proc00.c" + MARK);
}

TEST_F(Title, TheLongestTitleAndPathFitTheComposedTitle) {
    std::string old_title = "C:\\a.c" + std::string(400, 't');  // only 323 bytes are read
    VnwinWindow w = vnwin_create_window("VNDocument", old_title.c_str(), nullptr);
    std::string new_path = "C:\\" + std::string(256, 'p');
    mark_window_title(w, new_path.c_str(), 6, 0);
    EXPECT_EQ(title(w), new_path + std::string(323 - 6, 't') + MARK);
}

TEST_F(Title, NoWindowNoChange) {
    mark_window_title(nullptr, "C:\\src\\a_proc00.c", 10, 0);  // nothing to do, nothing breaks
    SUCCEED();
}

}  // namespace
}  // namespace plugin_test

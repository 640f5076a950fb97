// The result's new name: "_proc" and the first free two-digit number before the
// extension, an earlier number continued, the search ending after 100 tries; the marked
// title composed from the new name, the old title's tail and the mark; paths in CP932.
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

TEST(NamingAlone, AnEarlierSuffixIsLookedForInTheFileNameOnly) {
    // "x_proc" and "/1" hold the bytes of "_proc" and two digits, across the separator.
    char path[PATH_BUFFER] = "/nonexistent/x_proc/1.c";
    EXPECT_EQ(rename_result_path(path), 1);
    EXPECT_STREQ(path, "/nonexistent/x_proc/1_proc00.c");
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

// ---- paths in CP932 ---------------------------------------------------------------------
// In CP932 ソ is 83 5C, ー 81 5B, ス 83 58, 表 95 5C, ダ 83 5F; the half-width ｿ ｰ ｽ are
// BF B0 BD. The Windows build walks its paths by the CP932 rule; these tests name the
// rule, so that they run natively too, where the module's own paths keep the byte rule.

struct CharacterCase {
    const char *bytes;
    int length;  // of the character at bytes[0]
};

std::ostream &operator<<(std::ostream &out, const CharacterCase &c) {
    for (const char *p = c.bytes; *p; ++p) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(*p));
        out << hex;
    }
    return out << "-> " << c.length;
}

class CharacterLength : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterLength, PairsALeadByteWithATrailByteOnly) {
    const CharacterCase &c = GetParam();
    EXPECT_EQ(path_character_length(c.bytes, PathBytes::CP932), c.length);
    EXPECT_EQ(path_character_length(c.bytes, PathBytes::SINGLE), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterLength,
    ::testing::Values(
        // the lead bytes' edges, each before a 5C trail byte
        CharacterCase{"\x80\x5C", 1}, CharacterCase{"\x81\x5C", 2}, CharacterCase{"\x9F\x5C", 2},
        CharacterCase{"\xA0\x5C", 1}, CharacterCase{"\xA1\x5C", 1}, CharacterCase{"\xDF\x5C", 1},
        CharacterCase{"\xE0\x5C", 2}, CharacterCase{"\xFC\x5C", 2}, CharacterCase{"\xFD\x5C", 1},
        // the trail bytes' edges after the lead byte 83
        CharacterCase{"\x83\x3F", 1}, CharacterCase{"\x83\x40", 2}, CharacterCase{"\x83\x7E", 2},
        CharacterCase{"\x83\x7F", 1}, CharacterCase{"\x83\x80", 2}, CharacterCase{"\x83\xFC", 2},
        CharacterCase{"\x83\xFD", 1}, CharacterCase{"\x83", 1},  // a lead byte before the end
        CharacterCase{"\x83/", 1}, CharacterCase{"\\\\", 1}, CharacterCase{"a\x5C", 1}));

struct Cp932Case {
    const char *what;
    const char *path;
    bool separated;         // a separator is found by the CP932 walk
    const char *name;       // the file-name part by the CP932 walk
    const char *renamed;    // the new name by the CP932 walk
    const char *new_name;   // its file-name part: what a title by file name then shows
    const char *byte_name;  // the file-name part by the byte rule, as natively
};

std::ostream &operator<<(std::ostream &out, const Cp932Case &c) { return out << c.what; }

class Cp932Path : public PluginTest, public ::testing::WithParamInterface<Cp932Case> {};

TEST_P(Cp932Path, FileNamePart) {
    const Cp932Case &c = GetParam();
    PathParts parts = split_path(c.path, PATH_BUFFER, PathBytes::CP932);
    EXPECT_EQ(parts.length, static_cast<int>(std::strlen(c.path)));
    EXPECT_EQ(parts.separated, c.separated);
    EXPECT_EQ(std::string(c.path + parts.name), c.name);
    EXPECT_EQ(std::string(c.path + split_path(c.path, PATH_BUFFER, PathBytes::SINGLE).name), c.byte_name);
}

TEST_P(Cp932Path, NewName) {
    const Cp932Case &c = GetParam();
    char path[PATH_BUFFER];
    std::snprintf(path, sizeof path, "%s", c.path);
    EXPECT_EQ(rename_result_path(path, PathBytes::CP932), 1);
    EXPECT_EQ(std::string(path), c.renamed);
}

TEST_P(Cp932Path, TitleByFileName) {
    const Cp932Case &c = GetParam();
    VnwinWindow w = vnwin_create_window("VNDocument", (std::string(c.name) + " [R]").c_str(), nullptr);
    mark_window_title(w, c.renamed, static_cast<int>(std::strlen(c.name)), 1, PathBytes::CP932);
    EXPECT_EQ(title(w), std::string(c.new_name) + " [R]" + MARK);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cp932Path,
    ::testing::Values(
        Cp932Case{"C:\\ソース\\表.c",
                  "C:\\\x83\x5C\x81\x5B\x83\x58\\\x95\x5C.c", true, "\x95\x5C.c",
                  "C:\\\x83\x5C\x81\x5B\x83\x58\\\x95\x5C_proc00.c", "\x95\x5C_proc00.c", ".c"},
        Cp932Case{"a name ending in 表, no extension",
                  "C:\\src\\\x95\x5C", true, "\x95\x5C",
                  "C:\\src\\\x95\x5C_proc00", "\x95\x5C_proc00", ""},
        Cp932Case{"an extension ending in 表",
                  "C:\\src\\a.\x95\x5C", true, "a.\x95\x5C",
                  "C:\\src\\a_proc00.\x95\x5C", "a_proc00.\x95\x5C", ""},
        Cp932Case{"a folder ending in 表, then a separator",
                  "C:\\\x95\x5C\\a.c", true, "a.c",
                  "C:\\\x95\x5C\\a_proc00.c", "a_proc00.c", "a.c"},
        Cp932Case{"a folder ソース with a full stop in it, a name without extension",
                  "C:\\v1.\x83\x5C\x81\x5B\x83\x58\\readme", true, "readme",
                  "C:\\v1.\x83\x5C\x81\x5B\x83\x58\\readme_proc00", "readme_proc00", "readme"},
        Cp932Case{"an earlier suffix after 表",
                  "C:\\\x95\x5C_proc07.c", true, "\x95\x5C_proc07.c",
                  "C:\\\x95\x5C_proc08.c", "\x95\x5C_proc08.c", "_proc07.c"},
        Cp932Case{"ダproc07: the \"_\" is ダ's second byte, no suffix",
                  "C:\\\x83\x5Fproc07.c", true, "\x83\x5Fproc07.c",
                  "C:\\\x83\x5Fproc07_proc00.c", "\x83\x5Fproc07_proc00.c", "\x83\x5Fproc07.c"},
        Cp932Case{"half-width ｿｰｽ: single bytes, the 5C after them separates",
                  "C:\\\xBF\xB0\xBD\\\xBF.c", true, "\xBF.c",
                  "C:\\\xBF\xB0\xBD\\\xBF_proc00.c", "\xBF_proc00.c", "\xBF.c"},
        Cp932Case{"a lone lead byte at the end",
                  "C:\\src\\a\x83", true, "a\x83",
                  "C:\\src\\a\x83_proc00", "a\x83_proc00", "a\x83"},
        Cp932Case{"a lead byte before a byte outside the trail range stands alone",
                  "C:\\\x83/a\x83.c", true, "a\x83.c",
                  "C:\\\x83/a\x83_proc00.c", "a\x83_proc00.c", "a\x83.c"},
        Cp932Case{"表 with no separator at all",
                  "\x95\x5C.c", false, "\x95\x5C.c",
                  "\x95\x5C_proc00.c", "\x95\x5C_proc00.c", ".c"},
        Cp932Case{"plain ASCII", "C:\\src\\a.c", true, "a.c", "C:\\src\\a_proc00.c", "a_proc00.c", "a.c"}));

TEST_F(Cp932Path, ATakenNameIsAskedForInItsOwnBytes) {
    // The directory separates with "/", which the CP932 walk takes too; the file is 表.c.
    write_file("\x95\x5C_proc00.c", "");
    write_file("\x95\x5C_proc01.c", "");
    char path[PATH_BUFFER];
    std::snprintf(path, sizeof path, "%s/\x95\x5C.c", dir.c_str());
    EXPECT_EQ(rename_result_path(path, PathBytes::CP932), 1);
    EXPECT_EQ(std::string(path), dir + "/\x95\x5C_proc02.c");
}

TEST(Cp932Alone, UTF8PathsKeepTheByteRule) {
    // "/src/あ\b.c" in UTF-8: あ is E3 81 82, so a CP932 walk pairs 82 5C and finds "あ\b.c".
    const char *path = "/src/\xE3\x81\x82\\b.c";
    EXPECT_STREQ(path + split_path(path, PATH_BUFFER, PathBytes::SINGLE).name, "b.c");
    EXPECT_STREQ(path + split_path(path, PATH_BUFFER, PathBytes::CP932).name, "\xE3\x81\x82\\b.c");
    if (HOST_PATH_BYTES == PathBytes::SINGLE) {
        EXPECT_STREQ(path + split_path(path, PATH_BUFFER).name, "b.c");
    }
}

TEST(Cp932Alone, APairIsNotReadAcrossTheLimit) {
    // The first 4 bytes of "C:\ソ": the cut leaves 83 alone, and its 5C beyond is not looked at.
    const char *path = "C:\\\x83\x5C";
    PathParts parts = split_path(path, 4, PathBytes::CP932);
    EXPECT_EQ(parts.length, 4);
    EXPECT_EQ(parts.name, 3);
    PathParts whole = split_path(path, 5, PathBytes::CP932);
    EXPECT_EQ(whole.length, 5);
    EXPECT_EQ(whole.name, 3);
}

}  // namespace
}  // namespace plugin_test

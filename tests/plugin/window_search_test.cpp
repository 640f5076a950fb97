// How VNXPre_open finds the editor's document window and marks it: the frame window
// "VARNO ..." of class VNFrameClass32 holds the document as its first grandchild, whose
// title begins with the whole path or with the file name; a frame window titled with the
// file is the document itself. No match, no change; the path is renamed all the same.
#include "tests/plugin/plugin_fixture.h"

namespace plugin_test {
namespace {

class WindowSearch : public PluginTest {
protected:
    std::string path;
    void SetUp() override {
        PluginTest::SetUp();
        write_config("");
        path = write_file("a.c", "x\n");
    }
    std::string renamed() const { return dir + "/a_proc00.c"; }
};

TEST_F(WindowSearch, ADocumentTitledWithThePathShowsTheNewPath) {
    VnwinWindow document = editor_windows(path);
    Opened o = open(path);
    EXPECT_EQ(o.result, 4096);
    EXPECT_EQ(o.path, renamed());
    EXPECT_EQ(title(document), renamed() + MARK);
}

TEST_F(WindowSearch, ADocumentTitledWithTheFileNameShowsTheNewFileName) {
    VnwinWindow document = editor_windows("a.c [R]");
    open(path);
    EXPECT_EQ(title(document), "a_proc00.c [R]" + MARK);
}

TEST_F(WindowSearch, OnlyTheDocumentIsMarked) {
    VnwinWindow frame = vnwin_create_window("VNFrameClass32", "VARNO", nullptr);
    VnwinWindow child = vnwin_create_window("VNClient", path.c_str(), frame);
    VnwinWindow document = vnwin_create_window("VNDocument", path.c_str(), child);
    open(path);
    EXPECT_EQ(vnwin_title_changes(frame), 0);
    EXPECT_EQ(vnwin_title_changes(child), 0);
    EXPECT_EQ(vnwin_title_changes(document), 1);
}

TEST_F(WindowSearch, TheFirstGrandchildIsTheOneCompared) {
    VnwinWindow frame = vnwin_create_window("VNFrameClass32", "VARNO", nullptr);
    VnwinWindow child = vnwin_create_window("VNClient", "", frame);
    VnwinWindow other = vnwin_create_window("VNDocument", path.c_str(), child);
    VnwinWindow first = vnwin_create_window("VNDocument", "b.c", child);  // made last: first in order
    Opened o = open(path);
    EXPECT_EQ(o.path, renamed());
    EXPECT_EQ(vnwin_title_changes(first), 0);
    EXPECT_EQ(vnwin_title_changes(other), 0);
}

TEST_F(WindowSearch, ATitleOfAnotherFileIsLeftAlone) {
    VnwinWindow document = editor_windows("b.c");
    Opened o = open(path);
    EXPECT_EQ(o.result, 4096);
    EXPECT_EQ(o.path, renamed());
    EXPECT_EQ(vnwin_title_changes(document), 0);
    EXPECT_EQ(title(document), "b.c");
}

TEST_F(WindowSearch, AFrameWithoutGrandchildHasNoDocument) {
    VnwinWindow frame = vnwin_create_window("VNFrameClass32", ("VARNO " + path).c_str(), nullptr);
    vnwin_create_window("VNClient", path.c_str(), frame);
    Opened o = open(path);
    EXPECT_EQ(o.path, renamed());
    EXPECT_EQ(vnwin_title_changes(frame), 0);
}

TEST_F(WindowSearch, AFrameTitledWithThePathIsTheDocument) {
    VnwinWindow frame = vnwin_create_window("VNFrameClass32", (path + " - edit").c_str(), nullptr);
    open(path);
    EXPECT_EQ(title(frame), renamed() + " - edit" + MARK);
}

TEST_F(WindowSearch, AFrameTitledWithTheFileNameIsTheDocument) {
    VnwinWindow frame = vnwin_create_window("VNFrameClass32", "a.c", nullptr);
    open(path);
    EXPECT_EQ(title(frame), "a_proc00.c" + MARK);
}

TEST_F(WindowSearch, WindowsOfOtherClassesAreNotSearched) {
    VnwinWindow other = vnwin_create_window("Notepad", path.c_str(), nullptr);
    Opened o = open(path);
    EXPECT_EQ(o.path, renamed());
    EXPECT_EQ(vnwin_title_changes(other), 0);
}

TEST_F(WindowSearch, WithoutConfigurationNoWindowIsTouched) {
    std::remove((dir + "/VNSIFT.cfg").c_str());
    VnwinWindow document = editor_windows(path);
    Opened o = open(path);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(vnwin_title_changes(document), 0);
}

TEST_F(WindowSearch, APathWithoutDirectoryIsComparedWhole) {
    // Without a directory the whole path is the file name: "odirzz9.c", the path less
    // its first byte, names nothing.
    const char *bare = "nodirzz9.c";
    VnwinWindow shifted = editor_windows("odirzz9.c");
    open(bare);
    EXPECT_EQ(vnwin_title_changes(shifted), 0);

    vnwin_reset();
    VnwinWindow whole = editor_windows("nodirzz9.c [R]");
    Opened o = open(bare);
    EXPECT_EQ(o.path, "nodirzz9_proc00.c");
    EXPECT_EQ(title(whole), "nodirzz9_proc00.c [R]" + MARK);
}

TEST_F(WindowSearch, AnEmptyPathMatchesNoTitle) {
    VnwinWindow document = editor_windows("a.c");
    open("");
    EXPECT_EQ(vnwin_title_changes(document), 0);
}

}  // namespace
}  // namespace plugin_test

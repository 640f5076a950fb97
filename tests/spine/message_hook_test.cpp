// The stand-in window system hands every message box to a host's hook as it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/window_system.h"

namespace {

std::vector<std::string> hooked;
void hook(const char *caption, const char *text) { hooked.push_back(std::string(caption) + "|" + text); }

TEST(MessageHook, ReceivesEveryMessageBoxUntilRemoved) {
    vnwin_reset();
    vnwin_set_message_echo(0);
    hooked.clear();
    vnwin_set_message_hook(hook);
    plat::message_box("Too long line", "Error in line3");
    plat::message_box("second", "Warning in line4");
    vnwin_set_message_hook(nullptr);
    plat::message_box("not hooked", "Error in line5");
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[0], "Error in line3|Too long line");
    EXPECT_EQ(hooked[1], "Warning in line4|second");
    EXPECT_EQ(vnwin_message_count(), 3);
    vnwin_reset();
}

}  // namespace

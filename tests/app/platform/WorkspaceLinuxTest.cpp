#include "app/platform/WorkspaceLinux.h"

#include <gtest/gtest.h>

// Only refusals: a test must not launch anything on the machine.
TEST(WorkspaceLinuxTest, RefusesWhatCannotBeOpened)
{
    WorkspaceLinux workspace;
    EXPECT_FALSE(workspace.openApp("org.sorvane.test.not-installed"));
    EXPECT_FALSE(workspace.openApp("../../etc/passwd"));
    EXPECT_FALSE(workspace.openApp(""));
    EXPECT_FALSE(workspace.openURL("not a url with spaces"));
    EXPECT_FALSE(workspace.openURL(""));
}

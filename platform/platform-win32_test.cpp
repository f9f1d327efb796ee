#include "platform/platform.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ArgumentPath, PathsFromTheDriveRootTakeTheCurrentDrive) {
  char current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 2u);
  std::string drive(current, 2);

  const char* first = Platform::argumentPath("\\games\\x.iso");
  const char* second = Platform::argumentPath("/patch");
  EXPECT_EQ(drive + "\\games\\x.iso", first);  // still valid after a later call
  EXPECT_EQ(drive + "/patch", second);

  const char* unchanged[] = {
      "x.iso", "in\\files", "..\\up", "C:\\game.iso", "\\\\srv\\share\\a.iso", ""};
  for (const char* arg : unchanged) {
    EXPECT_EQ(arg, Platform::argumentPath(arg)) << arg;  // the very same text
  }
}

}  // namespace

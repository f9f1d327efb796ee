/*
 * Compares shownPath with a table of paths, expecting the second column where
 * Platform::showsLinuxPaths() holds and the path unchanged elsewhere.
 */
#include "core/shown_path.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace Quendral {
namespace {

TEST(ShownPathTest, PathsTakeTheFormOfTheSystemsUsers) {
  struct Case {
    const char* path;
    const char* linux;
  };
  const Case cases[] = {
      {"Z:\\home\\me\\patch\\DATA\\FONT.TM2", "/home/me/patch/DATA/FONT.TM2"},
      {"Z:\\", "/"},
      {"patch\\DATA\\", "patch/DATA/"},
      {"game.iso", "game.iso"},
      {"..\\game.iso", "../game.iso"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const char* expected = Platform::showsLinuxPaths() ? c.linux : c.path;
    // The path is added to the message so that a failure tells which row it came from.
    EXPECT_STREQ(expected, shownPath(String(c.path)).text()) << c.path;
  }
}

}  // namespace
}  // namespace Quendral

/*
 * Runs one table of paths through folderEnd, folderOf and lastName, so that the three must agree
 * on where each path splits.
 */
#include "files/path_parts.h"

#include <gtest/gtest.h>

namespace {

using namespace Quendral;

TEST(PathPartsTest, FolderAndLastName) {
  struct Case {
    const char* path;
    uint32_t end;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"log.txt", 0, "", "log.txt"},
      {"C:\\log.txt", 3, "C:\\", "log.txt"},
      {"\\log.txt", 1, "\\", "log.txt"},
      {"C:\\patch\\log.txt", 9, "C:\\patch", "log.txt"},
      {"data\\sub\\a.bin", 9, "data\\sub", "a.bin"},
      {"C:\\patch\\", 9, "C:\\patch", ""},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    // Puts the row's path in a failure's message, since the rows share the same three checks.
    SCOPED_TRACE(c.path);
    String path(c.path);
    EXPECT_EQ(c.end, folderEnd(path));
    EXPECT_STREQ(c.folder, folderOf(path).text());
    EXPECT_STREQ(c.name, lastName(path).text());
  }
}

}  // namespace

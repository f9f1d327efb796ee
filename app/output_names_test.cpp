/*
 * Checks path comparison and folder containment against a real temporary tree, because both
 * answers depend on what the file system reports. Each test walks a table of relative names, which
 * the fixture turns into full paths, and a trace names the row that failed.
 */
#include "app/output_names.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace Quendral {
namespace {

#ifdef _WIN32
// The expected answer for rows that differ in letter case alone.
const bool caseFolded = true;
#else
const bool caseFolded = false;
#endif

// A folder with the file a.txt and the folder sub; paths below it in the
// program's form.
class OutputNamesTest : public ::testing::Test {
 protected:
  OutputNamesTest() {
    TestSupport::writeFile(folder.file("a.txt"), "a");
    TestSupport::writeFile(folder.file("sub/b.txt"), "b");
  }
  // The relative part must bring its own backslashes; only the one that joins it to the folder is
  // added here.
  String at(const std::string& relative) const {
    return String(TestSupport::systemPath(folder.path()).append("\\").append(relative).c_str());
  }
  TestSupport::TemporaryDirectory folder;
};

TEST_F(OutputNamesTest, TwoPathsNameOneFileAsTheSystemReachesThem) {
  struct Case {
    const char* first;
    const char* second;
    bool one;
  };
  const Case cases[] = {
      {"a.txt", "sub\\..\\a.txt", true},         // the file there, spelt otherwise
      {"new.txt", "sub\\..\\.\\new.txt", true},  // not there: its folder and name
      {"new.txt", "sub\\new.txt", false},
      {"a.txt", "new.txt", false},
      {"a.txt", "sub", false},
      {"a.txt", "A.TXT", caseFolded},
      {"new.txt", "NEW.TXT", caseFolded},
      {"gone\\x", "gone\\.\\x", true},  // no folder either: the paths themselves
      {"gone\\x", "gone\\y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    EXPECT_EQ(c.one, namesOneFile(at(c.first), at(c.second)));
    // The answer must not depend on the order of the two paths, so each row is asked both ways.
    EXPECT_EQ(c.one, namesOneFile(at(c.second), at(c.first)));
  }
}

TEST_F(OutputNamesTest, APathLiesInsideAFolderAtAnyDepth) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // Names alone would mislead here: sub\..\a.txt starts with the folder's name yet lies outside
  // it, and deeper does not exist, so the climb must go on to sub. A folder is not inside itself,
  // and a missing one holds nothing.
  const Case cases[] = {
      {"sub\\b.txt", "sub", true},
      {"sub\\new.txt", "sub\\", true},
      {"sub\\deeper\\new.txt", "sub", true},
      {"sub\\..\\a.txt", "sub", false},
      {"a.txt", "sub", false},
      {"sub", "sub", false},
      {"a.txt", "gone", false},
      {"SUB\\b.txt", "sub", caseFolded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(c.inside, liesInside(at(c.path), at(c.folder)));
  }
}

}  // namespace
}  // namespace Quendral

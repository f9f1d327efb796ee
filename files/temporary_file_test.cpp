#include "files/temporary_file.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

// A name already taken, by a file another run left, is passed over and
// keeps its bytes.
TEST(TemporaryFileTest, TakesTheFirstFreeName) {
  TestSupport::TemporaryDirectory folder;
  String base(TestSupport::systemPath(folder.file("out.bin")).c_str());
  String first, second;
  Platform::Handle a = createTemporary(base, first);
  ASSERT_NE(Platform::invalidHandle, a);
  EXPECT_EQ(std::string(base.text()) + ".tmp", first.text());
  Platform::closeFile(a);
  Platform::Handle b = createTemporary(base, second);
  ASSERT_NE(Platform::invalidHandle, b);
  EXPECT_EQ(std::string(base.text()) + ".tmp1", second.text());
  EXPECT_TRUE(Platform::writeFile(b, "x", 1));
  Platform::closeFile(b);
  EXPECT_EQ("", TestSupport::readFile(folder.file("out.bin.tmp")));
  EXPECT_EQ("x", TestSupport::readFile(folder.file("out.bin.tmp1")));
}

TEST(TemporaryFileTest, AFolderThatTakesNoFile) {
  TestSupport::TemporaryDirectory folder;
  String base(TestSupport::systemPath(folder.file("missing/out.bin")).c_str());
  String name;
  EXPECT_EQ(Platform::invalidHandle, createTemporary(base, name));
}

}  // namespace

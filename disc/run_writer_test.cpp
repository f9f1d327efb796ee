#include "disc/run_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

// A write that fails on the writer's thread gives its reason to the thread
// that waits for it, and only once.
TEST(RunWriter, AFailedWriteGivesItsReasonToTheWaitingThread) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("read.bin"), "0123456789");
  Platform::Handle file = Platform::openFile(
      TestSupport::systemPath(folder.file("read.bin")).c_str(), Platform::openRead);
  ASSERT_NE(Platform::invalidHandle, file);
  // What the system says of a write to a file opened for reading only.
  ASSERT_FALSE(Platform::writeAt(file, 0, "x", 1));
  const int32_t refused = Platform::transferFailure();
  ASSERT_NE(0, refused);
  ASSERT_NE(Platform::transferShort, refused);

  static const uint8_t bytes[4] = {1, 2, 3, 4};
  RunWriter writer;
  writer.start(file, 0, bytes, sizeof bytes);
  Platform::setTransferFailure(0);
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(refused, Platform::transferFailure());
  EXPECT_TRUE(writer.finish());  // given once
  Platform::closeFile(file);
  EXPECT_EQ("0123456789", TestSupport::readFile(folder.file("read.bin")));
}

}  // namespace
}  // namespace Quendral

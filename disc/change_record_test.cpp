#include "disc/change_record.h"

#include <gtest/gtest.h>

#include <string>

#include "disc/disc_image.h"
#include "platform/faults.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

class ChangeRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100; i++)
      original.push_back(char('A' + i % 26));
    TestSupport::writeFile(folder.file("image"), original);
    TestSupport::writeFile(folder.file("spill"), "");
    image = Platform::openFile(folder.file("image").c_str(), Platform::openReadWrite);
    spill = Platform::openFile(folder.file("spill").c_str(), Platform::openReadWrite);
    ASSERT_NE(Platform::invalidHandle, image);
    ASSERT_NE(Platform::invalidHandle, spill);
  }
  void TearDown() override {
    Platform::clearFaults();
    Platform::closeFile(image);
    Platform::closeFile(spill);
  }
  // What the record's image does: tells the record, then writes.
  void write(ChangeRecord& record, uint64_t offset, const std::string& bytes) {
    bool readFailed = true;
    ASSERT_TRUE(record.beforeWrite(image, offset, bytes.size(), &readFailed));
    EXPECT_FALSE(readFailed);
    ASSERT_TRUE(Platform::writeAt(image, offset, bytes.data(), uint32_t(bytes.size())));
  }
  std::string oldBytes(const ChangeRecord& record, uint64_t offset, uint32_t length) {
    std::string now(length, '\0');
    EXPECT_TRUE(Platform::readAt(image, offset, &now[0], length));
    EXPECT_TRUE(record.overlayOldBytes(offset, reinterpret_cast<uint8_t*>(&now[0]), length));
    return now;
  }

  TestSupport::TemporaryDirectory folder;
  std::string original;
  Platform::Handle image = Platform::invalidHandle;
  Platform::Handle spill = Platform::invalidHandle;
};

// Writes that overlap, touch, repeat and lie apart: the ranges are their
// union, and the old bytes are those before the first write of each byte.
TEST_F(ChangeRecordTest, KeepsTheBytesBeforeTheFirstWrite) {
  ChangeRecord record(original.size(), spill);
  write(record, 10, "1111");
  write(record, 12, "222222");  // overlaps the first
  write(record, 18, "33");      // touches the second
  write(record, 10, "4444");    // again over written bytes
  write(record, 50, "5");
  write(record, 8, "66");  // just before the first
  std::vector<ChangeRecord::Range> ranges = record.ranges();
  ASSERT_EQ(2u, ranges.size());
  EXPECT_EQ(8u, ranges[0].begin);
  EXPECT_EQ(20u, ranges[0].end);
  EXPECT_EQ(50u, ranges[1].begin);
  EXPECT_EQ(51u, ranges[1].end);
  EXPECT_EQ(original, oldBytes(record, 0, 100));
  EXPECT_EQ(original.substr(9, 13), oldBytes(record, 9, 13));  // a stretch inside
}

// Bytes past the file's old end had none; the file as it was ends there.
TEST_F(ChangeRecordTest, BytesPastTheOldEndHaveNoOldBytes) {
  ChangeRecord record(original.size(), spill);
  write(record, 96, "12345678");
  EXPECT_EQ(original.substr(96) + "5678", oldBytes(record, 96, 8));
  ASSERT_EQ(1u, record.ranges().size());
  EXPECT_EQ(104u, record.ranges()[0].end);
}

TEST_F(ChangeRecordTest, AFailedReadRecordsNothing) {
  ChangeRecord record(original.size(), spill);
  Platform::failCall(Platform::callRead, 1);
  bool readFailed = false;
  EXPECT_FALSE(record.beforeWrite(image, 10, 5, &readFailed));
  EXPECT_TRUE(readFailed);
  EXPECT_TRUE(record.empty());
  Platform::failCall(Platform::callWrite, 1);  // the spill's write
  EXPECT_FALSE(record.beforeWrite(image, 10, 5, &readFailed));
  EXPECT_FALSE(readFailed);
  EXPECT_TRUE(record.empty());
}

TEST_F(ChangeRecordTest, WithoutASpillOnlyTheRangesAreKept) {
  ChangeRecord record(original.size(), Platform::invalidHandle);
  write(record, 10, "zz");
  EXPECT_FALSE(record.keepsOldBytes());
  ASSERT_EQ(1u, record.ranges().size());
  EXPECT_EQ("zz", oldBytes(record, 10, 2));  // nothing to put back
}

// The image tells the record of each of its writes: the bytes of a plain
// image, the whole physical sectors of a raw one.
TEST(DiscImageChangesTest, TheImageTellsEveryWrite) {
  struct Case {
    const char* name;
    uint64_t begin;
    uint64_t end;
  } cases[] = {{"game.iso", 0x27000 + 5, 0x27000 + 5 + 3000},
               {"game-mode1.bin", 78 * 2352, 80 * 2352}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::TemporaryDirectory folder;
    std::string bytes = TestSupport::rawFixture(c.name);
    TestSupport::writeFile(folder.file(c.name), bytes);
    TestSupport::writeFile(folder.file("spill"), "");
    Platform::Handle spill =
        Platform::openFile(folder.file("spill").c_str(), Platform::openReadWrite);
    ChangeRecord record(bytes.size(), spill);
    {
      DiscImage image;
      ASSERT_TRUE(image.open(TestSupport::systemPath(folder.file(c.name)).c_str()));
      image.setChangeRecord(&record);
      std::string data(3000, 'x');
      ASSERT_TRUE(image.write(0x27000 + 5, reinterpret_cast<const uint8_t*>(data.data()), 3000));
      ASSERT_TRUE(image.finishWrites());
    }
    std::vector<ChangeRecord::Range> ranges = record.ranges();
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(c.begin, ranges[0].begin);
    EXPECT_EQ(c.end, ranges[0].end);
    std::string now = TestSupport::readFile(folder.file(c.name));
    EXPECT_TRUE(
        record.overlayOldBytes(0, reinterpret_cast<uint8_t*>(&now[0]), uint32_t(now.size())));
    EXPECT_TRUE(now == bytes);
    Platform::closeFile(spill);
  }
}

}  // namespace

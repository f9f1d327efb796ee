/*
 * Tests the armed faults at two levels: the counters alone, through shouldFail, and then the
 * backend's file calls that consult them. The backend tests arm a fault, make the call that must
 * be refused, look at the file, the position or the buffer for a trace of it, and often repeat the
 * call to see it work. The counters belong to the whole process, so both fixtures disarm them
 * after a test.
 */
#include "platform/faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using Platform::Call;

class FaultsTest : public testing::Test {
 protected:
  // A fault left armed, as by an assertion that stops a test early, would otherwise strike in the
  // next test.
  void TearDown() override { Platform::clearFaults(); }
};

TEST_F(FaultsTest, NothingFailsWhenNothingIsArmed) {
  for (int call = 0; call < Platform::callCount; ++call) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_FALSE(Platform::shouldFail(static_cast<Call>(call)));
    }
  }
}

TEST_F(FaultsTest, TheNthCallFailsOnceThenCallsWorkAgain) {
  for (unsigned nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    Platform::failCall(Platform::callRead, nth);
    for (unsigned i = 1; i <= 8; ++i) {
      // With nth 3 the counter goes 3, 2, 1: the third call finds 1 and fails, and the later ones
      // find 0.
      EXPECT_EQ(i == nth, Platform::shouldFail(Platform::callRead)) << "call " << i;
    }
  }
}

TEST_F(FaultsTest, KindsAreCountedApart) {
  Platform::failCall(Platform::callWrite, 2);
  Platform::failCall(Platform::callOpen, 1);
  EXPECT_FALSE(Platform::shouldFail(Platform::callRead));
  EXPECT_FALSE(Platform::shouldFail(Platform::callPosition));
  // The write counter is still 2 here; the read and position calls before it took nothing from it.
  EXPECT_FALSE(Platform::shouldFail(Platform::callWrite));
  EXPECT_TRUE(Platform::shouldFail(Platform::callOpen));
  EXPECT_TRUE(Platform::shouldFail(Platform::callWrite));
  EXPECT_FALSE(Platform::shouldFail(Platform::callOpen));
  EXPECT_FALSE(Platform::shouldFail(Platform::callWrite));
}

TEST_F(FaultsTest, ArmingAgainReplacesAndZeroDisarms) {
  Platform::failCall(Platform::callSetEnd, 1);
  Platform::failCall(Platform::callSetEnd, 3);
  // The first fault would have struck here; the new count of 3 stands alone and is not added to
  // it.
  EXPECT_FALSE(Platform::shouldFail(Platform::callSetEnd));
  EXPECT_FALSE(Platform::shouldFail(Platform::callSetEnd));
  EXPECT_TRUE(Platform::shouldFail(Platform::callSetEnd));

  Platform::failCall(Platform::callSetEnd, 1);
  Platform::failCall(Platform::callSetEnd, 0);
  EXPECT_FALSE(Platform::shouldFail(Platform::callSetEnd));
}

TEST_F(FaultsTest, ClearFaultsDisarmsEveryKind) {
  for (int call = 0; call < Platform::callCount; ++call) {
    Platform::failCall(static_cast<Call>(call), 1);
  }
  Platform::clearFaults();
  for (int call = 0; call < Platform::callCount; ++call) {
    EXPECT_FALSE(Platform::shouldFail(static_cast<Call>(call)));
  }
}

// The seam as the backend sees it: the armed call fails without any effect
// and the calls after it work again.
class BackendFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("f.bin");
    TestSupport::writeFile(path_, "0123456789");
  }
  void TearDown() override { Platform::clearFaults(); }

  uint64_t sizeOnDisk() const { return std::filesystem::file_size(path_); }

  TestSupport::TemporaryDirectory dir_;
  std::string path_;
};

TEST_F(BackendFaultsTest, OpenFailsOnceWithoutCreatingTheFile) {
  std::string missing = dir_.file("missing.bin");
  Platform::failCall(Platform::callOpen, 2);
  Platform::Handle file = Platform::openFile(path_.c_str(), Platform::openRead);
  EXPECT_NE(Platform::invalidHandle, file);
  Platform::closeFile(file);
  // The first open took the count from 2 to 1, so this one is refused; the same call below does
  // create the file.
  EXPECT_EQ(Platform::invalidHandle, Platform::openFile(missing.c_str(), Platform::openWriteKeep));
  EXPECT_FALSE(std::filesystem::exists(missing));
  file = Platform::openFile(missing.c_str(), Platform::openWriteKeep);
  EXPECT_NE(Platform::invalidHandle, file);
  Platform::closeFile(file);
  EXPECT_TRUE(std::filesystem::exists(missing));
}

TEST_F(BackendFaultsTest, OpenForCreateFailsWithoutEmptyingTheFile) {
  Platform::failCall(Platform::callOpen, 1);
  EXPECT_EQ(Platform::invalidHandle, Platform::openFile(path_.c_str(), Platform::openWriteCreate));
  // An open with openWriteCreate that got through would have emptied the file.
  EXPECT_EQ(10u, sizeOnDisk());
}

TEST_F(BackendFaultsTest, ReadAndPositionFailWithoutMoving) {
  Platform::Handle file = Platform::openFile(path_.c_str(), Platform::openRead);
  ASSERT_NE(Platform::invalidHandle, file);
  char buffer[4] = {};
  Platform::failCall(Platform::callRead, 1);
  EXPECT_FALSE(Platform::readFile(file, buffer, 2));
  EXPECT_TRUE(Platform::readFile(file, buffer, 2));
  // These are the first two bytes: the refused read did not move the position.
  EXPECT_EQ("01", std::string(buffer, 2));

  Platform::failCall(Platform::callPosition, 1);
  EXPECT_FALSE(Platform::setPosition(file, 8));
  EXPECT_TRUE(Platform::readFile(file, buffer, 2));
  // Reading goes on at 2, where the last read ended, and not at the refused 8.
  EXPECT_EQ("23", std::string(buffer, 2));
  EXPECT_TRUE(Platform::setPosition(file, 8));
  EXPECT_TRUE(Platform::readFile(file, buffer, 2));
  EXPECT_EQ("89", std::string(buffer, 2));
  Platform::closeFile(file);
}

TEST_F(BackendFaultsTest, WriteAndSetEndFailWithoutChangingTheFile) {
  Platform::Handle file = Platform::openFile(path_.c_str(), Platform::openWriteKeep);
  ASSERT_NE(Platform::invalidHandle, file);
  // At the end of the file, a write that got through would make it 12 bytes long.
  ASSERT_TRUE(Platform::setPosition(file, 10));
  Platform::failCall(Platform::callWrite, 1);
  EXPECT_FALSE(Platform::writeFile(file, "ab", 2));
  // From here a setEndOfFile that got through would cut the file to 4 bytes.
  EXPECT_TRUE(Platform::setPosition(file, 4));
  Platform::failCall(Platform::callSetEnd, 1);
  EXPECT_FALSE(Platform::setEndOfFile(file));
  Platform::closeFile(file);
  EXPECT_EQ(10u, sizeOnDisk());

  file = Platform::openFile(path_.c_str(), Platform::openResize);
  ASSERT_NE(Platform::invalidHandle, file);
  EXPECT_TRUE(Platform::writeFile(file, "ab", 2));
  // Cuts the file at the position the write left, 2.
  EXPECT_TRUE(Platform::setEndOfFile(file));
  Platform::closeFile(file);
  EXPECT_EQ(2u, sizeOnDisk());
}

TEST_F(BackendFaultsTest, PositionalCallsAndTheCopyFailWithoutEffect) {
  std::string otherPath = dir_.file("g.bin");
  TestSupport::writeFile(otherPath, "abcdefghij");
  Platform::Handle file = Platform::openFile(path_.c_str(), Platform::openReadWrite);
  Platform::Handle other = Platform::openFile(otherPath.c_str(), Platform::openReadShared);
  ASSERT_NE(Platform::invalidHandle, file);
  ASSERT_NE(Platform::invalidHandle, other);
  char buffer[4] = {};
  Platform::failCall(Platform::callRead, 1);
  EXPECT_FALSE(Platform::readAt(file, 6, buffer, 3));
  EXPECT_TRUE(Platform::readAt(file, 6, buffer, 3));
  EXPECT_EQ("678", std::string(buffer, 3));

  Platform::failCall(Platform::callWrite, 1);
  EXPECT_FALSE(Platform::writeAt(file, 2, "XY", 2));
  Platform::failCall(Platform::callCopy, 1);
  // Starts at 7 so that the 0 checked below must come from copyRange itself.
  uint32_t copied = 7;
  EXPECT_FALSE(Platform::copyRange(other, 1, file, 4, 3, &copied));
  EXPECT_EQ(0u, copied);
  char all[10] = {};
  EXPECT_TRUE(Platform::readAt(file, 0, all, sizeof all));
  EXPECT_EQ("0123456789", std::string(all, sizeof all));

  EXPECT_TRUE(Platform::writeAt(file, 2, "XY", 2));
  // The system may be unable to copy, so either outcome passes here as long as the file and the
  // count agree with it. On success bcd, from offset 1, lands on bytes 5 to 7.
  bool whole = Platform::copyRange(other, 1, file, 5, 3, &copied);
  Platform::closeFile(other);
  Platform::closeFile(file);
  EXPECT_EQ(whole ? "01XY4bcd89" : "01XY456789", TestSupport::readFile(path_));
  EXPECT_EQ(whole ? 3u : 0u, copied);
#ifndef _WIN32
  EXPECT_TRUE(whole);
#endif
}

// Pieces of every shape take the file's bytes in order; an armed read fails
// and fills nothing; bytes past the end of the file fail.
TEST_F(BackendFaultsTest, ReadPiecesFillsThePiecesInOrder) {
  // The letters repeat every 23 bytes, so neighbouring pieces of the lengths below start on
  // different letters and a mix-up shows; '-', the filler, is not among them.
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    text += static_cast<char>('a' + i % 23);
  }
  std::string path = dir_.file("pieces.bin");
  TestSupport::writeFile(path, text);
  Platform::Handle file = Platform::openFile(path.c_str(), Platform::openRead);
  ASSERT_NE(Platform::invalidHandle, file);
  struct PiecesCase {
    uint64_t offset;
    uint32_t length;  // of each piece
    uint32_t count;
  };
  // The case with length 0 reads nothing and yet must use up the fault. The furthest end, 7 + 70 x
  // 2048 = 143367, stays within the 200000 bytes.
  const PiecesCase cases[] = {{0, 1, 1}, {5, 0, 3}, {7, 2048, 70}, {1, 3, 1500}, {100, 65537, 2}};
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << ", " << c.count << " x " << c.length);
    std::vector<std::string> held(c.count, std::string(c.length, '-'));
    // The pieces point into held's strings, so held must not change size while they are in use.
    std::vector<Platform::Piece> pieces;
    for (std::string& piece : held) {
      pieces.push_back({&piece[0], c.length});
    }
    Platform::failCall(Platform::callRead, 1);
    EXPECT_FALSE(Platform::readPieces(file, c.offset, pieces.data(), c.count));
    for (const std::string& piece : held) {
      ASSERT_EQ(std::string(c.length, '-'), piece);
    }
    ASSERT_TRUE(Platform::readPieces(file, c.offset, pieces.data(), c.count));
    for (uint32_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(text.substr(c.offset + uint64_t(i) * c.length, c.length), held[i]) << i;
    }
  }
  char tail[8];
  Platform::Piece past[] = {{tail, 4}, {tail + 4, 4}};
  // Eight bytes are asked for where 6 remain: the first piece fits, the second has only 2 left to
  // take, and the whole call must fail.
  EXPECT_FALSE(Platform::readPieces(file, text.size() - 6, past, 2));
  Platform::closeFile(file);
}

}  // namespace

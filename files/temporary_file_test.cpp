#include "files/temporary_file.h"

#include <gtest/gtest.h>

#include "platform/faults.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

String pathOf(const TestSupport::TemporaryDirectory& folder, const std::string& relative) {
  return String(TestSupport::systemPath(folder.file(relative)).c_str());
}

bool exists(const std::string& path) {
  return Platform::pathType(TestSupport::systemPath(path).c_str()) != Platform::pathMissing;
}

// Names already taken, by files another run left, are passed over and keep
// their bytes; the new file takes the final name, whose old file it
// replaces, and only that.
TEST(TemporaryFileTest, TakesTheFirstFreeNameAndThenItsOwn) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("out.bin"), "old");
  TestSupport::writeFile(folder.file("out.bin.tmp"), "left");
  String path = pathOf(folder, "out.bin");
  TemporaryFile made;
  ASSERT_EQ(TemporaryFile::ready, made.create(path));
  EXPECT_EQ(std::string(path.text()) + ".tmp1", made.temporaryPath().text());
  EXPECT_TRUE(made.save("new", 3));
  EXPECT_EQ("new", TestSupport::readFile(folder.file("out.bin")));
  EXPECT_EQ("left", TestSupport::readFile(folder.file("out.bin.tmp")));
  EXPECT_FALSE(exists(folder.file("out.bin.tmp1")));
}

// The room is written first; the saved bytes overwrite it and the file is
// cut to their length. Written through the handle, a file commits as is.
TEST(TemporaryFileTest, RoomIsCutToWhatIsSaved) {
  TestSupport::TemporaryDirectory folder;
  TemporaryFile saved;
  ASSERT_EQ(TemporaryFile::ready, saved.create(pathOf(folder, "log.txt"), 100000));
  uint64_t size = 0;  // held alone while open: its length through the handle
  EXPECT_TRUE(Platform::fileSize(saved.handle(), &size));
  EXPECT_EQ(100000u, size);
  EXPECT_TRUE(saved.save("short", 5));
  EXPECT_EQ("short", TestSupport::readFile(folder.file("log.txt")));
  TemporaryFile written;
  ASSERT_EQ(TemporaryFile::ready, written.create(pathOf(folder, "b.bin")));
  EXPECT_TRUE(Platform::writeFile(written.handle(), "xyz", 3));
  EXPECT_TRUE(written.commit());
  EXPECT_EQ("xyz", TestSupport::readFile(folder.file("b.bin")));
  EXPECT_FALSE(exists(folder.file("b.bin.tmp")));
}

// Saved in pieces: the pieces in turn over the room, cut after the last.
// A piece the system refuses removes the new file and keeps the old one.
TEST(TemporaryFileTest, SavedInPieces) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("log.txt"), "old");
  TemporaryFile whole;
  ASSERT_EQ(TemporaryFile::ready, whole.create(pathOf(folder, "log.txt"), 100000));
  EXPECT_TRUE(whole.rewind() && whole.writePiece("one ", 4) && whole.writePiece("two ", 4) &&
              whole.writePiece("three", 5) && whole.finish());
  EXPECT_EQ("one two three", TestSupport::readFile(folder.file("log.txt")));
  EXPECT_FALSE(exists(folder.file("log.txt.tmp")));

  TemporaryFile refused;
  ASSERT_EQ(TemporaryFile::ready, refused.create(pathOf(folder, "log.txt"), 100000));
  EXPECT_TRUE(refused.rewind() && refused.writePiece("one ", 4));
  Platform::failCall(Platform::callWrite, 1);
  EXPECT_FALSE(refused.writePiece("two ", 4));
  Platform::clearFaults();
  EXPECT_FALSE(refused.writePiece("three", 5));
  EXPECT_FALSE(refused.finish());
  EXPECT_FALSE(exists(folder.file("log.txt.tmp")));
  EXPECT_EQ("one two three", TestSupport::readFile(folder.file("log.txt")));
}

// A file that never takes its name leaves nothing behind, nor touches the
// old file of that name.
TEST(TemporaryFileTest, AFileNeverNamedIsRemoved) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("out.bin"), "old");
  {
    TemporaryFile made;
    ASSERT_EQ(TemporaryFile::ready, made.create(pathOf(folder, "out.bin")));
    EXPECT_TRUE(exists(folder.file("out.bin.tmp")));
  }
  EXPECT_FALSE(exists(folder.file("out.bin.tmp")));
  TemporaryFile discarded;
  ASSERT_EQ(TemporaryFile::ready, discarded.create(pathOf(folder, "out.bin")));
  discarded.discard();
  EXPECT_FALSE(exists(folder.file("out.bin.tmp")));
  EXPECT_FALSE(discarded.commit());
  EXPECT_EQ("old", TestSupport::readFile(folder.file("out.bin")));
}

// Closed, the new file is opened again by its path, and still removed.
TEST(TemporaryFileTest, AClosedFileKeepsItsTemporaryName) {
  TestSupport::TemporaryDirectory folder;
  TemporaryFile made;
  ASSERT_EQ(TemporaryFile::ready, made.create(pathOf(folder, "spill")));
  made.close();
  Platform::Handle again = Platform::openFile(made.temporaryPath().text(), Platform::openReadWrite);
  ASSERT_NE(Platform::invalidHandle, again);
  Platform::closeFile(again);
  made.discard();
  EXPECT_FALSE(exists(folder.file("spill.tmp")));
}

TEST(TemporaryFileTest, PlacesThatTakeNoFile) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("plain"), "a file");
  ASSERT_EQ(0, Platform::makeDirectory(TestSupport::systemPath(folder.file("taken")).c_str()));
  struct Case {
    const char* what;
    const char* relative;
    TemporaryFile::Outcome outcome;
    const char* reason;  // of the failed open, for a folder that cannot be opened
  };
  const Case cases[] = {
      {"a folder that does not exist", "missing/out.bin", TemporaryFile::noFolder, "not found"},
      {"a file where the folder would be", "plain/out.bin", TemporaryFile::noFolder, "not found"},
      {"a folder that holds the name", "taken", TemporaryFile::nameIsFolder, nullptr},
      {"a folder's path, which ends in its separator", "taken/", TemporaryFile::nameIsFolder,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFile made;
    EXPECT_EQ(c.outcome, made.create(pathOf(folder, c.relative)));
    EXPECT_EQ(0u, made.temporaryPath().getSize());
    if (c.reason != nullptr) {
      EXPECT_STREQ(c.reason, Platform::openFailure());
    }
  }
  EXPECT_FALSE(exists(folder.file("taken.tmp")));
  EXPECT_FALSE(exists(folder.file("taken/.tmp")));
}

// A path without a folder names a file of the current folder.
TEST(TemporaryFileTest, APathWithoutAFolder) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::CurrentDirectory inside(folder.path());
  TemporaryFile made;
  ASSERT_EQ(TemporaryFile::ready, made.create(String("list.tsv")));
  EXPECT_STREQ("list.tsv.tmp", made.temporaryPath().text());
  EXPECT_TRUE(made.save("x", 1));
  EXPECT_EQ("x", TestSupport::readFile(folder.file("list.tsv")));
  TemporaryFile log;
  ASSERT_EQ(TemporaryFile::ready, log.createInCurrentFolder("log.txt"));
  EXPECT_TRUE(log.save("y", 1));
  EXPECT_EQ("y", TestSupport::readFile(folder.file("log.txt")));
}

// A scratch file takes the first free suffix whatever holds its base name
// (a folder, a file), never takes that name and goes with discard().
TEST(TemporaryFileTest, AScratchFileNeverTakesAName) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::CurrentDirectory inside(folder.path());
  ASSERT_EQ(0, Platform::makeDirectory(TestSupport::systemPath(folder.file("old")).c_str()));
  TestSupport::writeFile(folder.file("old.tmp"), "left");
  TemporaryFile scratch;
  ASSERT_EQ(TemporaryFile::ready, scratch.createScratch("old"));
  EXPECT_STREQ("old.tmp1", scratch.temporaryPath().text());
  EXPECT_FALSE(scratch.commit());
  EXPECT_FALSE(exists(folder.file("old.tmp1")));
  EXPECT_EQ(Platform::pathDirectory,
            Platform::pathType(TestSupport::systemPath(folder.file("old")).c_str()));
  EXPECT_EQ("left", TestSupport::readFile(folder.file("old.tmp")));
}

// A file that took the new file's name afterwards (another output's, given
// that name) is not the new file: it stays when the new file goes.
TEST(TemporaryFileTest, WhatTookTheNewFilesNameStays) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::CurrentDirectory inside(folder.path());
  TemporaryFile scratch;
  ASSERT_EQ(TemporaryFile::ready, scratch.createScratch("old"));
  scratch.close();
  TemporaryFile output;
  ASSERT_EQ(TemporaryFile::ready, output.create(String("old.tmp")));
  ASSERT_TRUE(output.save("saved", 5));
  scratch.discard();
  EXPECT_EQ("saved", TestSupport::readFile(folder.file("old.tmp")));
}

// The new file is known by its identity, and only while it is there.
TEST(TemporaryFileTest, KnowsItsOwnFile) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("out.bin.tmp"), "left");
  TemporaryFile made;
  ASSERT_EQ(TemporaryFile::ready, made.create(pathOf(folder, "out.bin")));
  Platform::DirectoryId mine, other;
  ASSERT_TRUE(Platform::fileId(pathOf(folder, "out.bin.tmp1").text(), &mine));
  ASSERT_TRUE(Platform::fileId(pathOf(folder, "out.bin.tmp").text(), &other));
  EXPECT_TRUE(made.isFile(mine));
  EXPECT_FALSE(made.isFile(other));
  // An open of a file knows the identity its path gives.
  Platform::Handle left =
      Platform::openFile(pathOf(folder, "out.bin.tmp").text(), Platform::openReadShared);
  ASSERT_NE(Platform::invalidHandle, left);
  Platform::DirectoryId opened;
  EXPECT_TRUE(Platform::handleId(left, &opened));
  Platform::closeFile(left);
  EXPECT_TRUE(Platform::sameId(opened, other));
  made.discard();
  EXPECT_FALSE(made.isFile(mine));
}

}  // namespace

/*
 * Runs the platform layer against the real Linux file system and checks what it returns and what
 * it leaves on disk. The fixture's tests start in an empty directory of their own that is also the
 * current one, so short names such as "f" and whole Z: paths reach the same files. Files are
 * prepared and inspected with plain C and POSIX calls, which keeps the check apart from the code
 * under test. The current directory and the reason of the last failure are shared by the whole
 * process, so a test that changes the first must allow for it in later relative names, and a
 * reason is read right after the call it belongs to.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cgroup_quota-posix.h"
#include "tests/support/one_processor.h"
#include "tests/support/test_support.h"

namespace {

using Platform::Handle;
using Platform::invalidHandle;

// The system's form of a Linux path: Z: and backslashes.
void writeText(const std::string& path, const std::string& text) {
  // Opening with "wb" empties a file that is already there, so a test may call this again to
  // restore known contents. A failed assertion here ends this helper alone: the calling test
  // records the failure and runs on.
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file) << path;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

// Returns "<missing>" when the file cannot be opened, which a test can tell apart from the "" of
// an empty file. Chunks are appended by their count and not as C strings, so zero bytes survive;
// the tests of gaps and extended files compare them.
std::string readText(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return "<missing>";
  }
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) {
    text.append(chunk, n);
  }
  fclose(file);
  return text;
}

// stat follows links, so a link that leads nowhere counts as not existing.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Each test runs in a fresh temporary directory, which is its current
// directory; the previous one is given back afterwards.
class PlatformTest : public testing::Test {
 protected:
  // The absolute Linux path of a name in the test's directory. It stays right after a test has
  // changed the current directory, which a relative name would not.
  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  // The order of these three members matters. Each is initialised from the one before it, and they
  // are destroyed in reverse, so the process leaves the directory before the directory itself is
  // given up.
  TestSupport::TemporaryDirectory folder_;
  // As the system names it, so that it compares equal to getcwd's answer.
  const std::string dir_ = std::filesystem::canonical(folder_.path()).string();
  TestSupport::CurrentDirectory current_{dir_};
};

// --- Opening files ---

struct OpenCase {
  Platform::OpenMode mode;
  // Labels the failure trace and also begins the file's name, as in "read-existing", so each mode
  // needs a name of its own or two cases would share a file.
  const char* name;
  bool existing;     // the file holds "old" before the open
  bool opens;        // the open succeeds
  const char* left;  // the file's contents after the open and close
};

// Pairs each open mode with a file that holds "old" and with a name that does not exist, using a
// separate file for each pair. The contents afterwards tell apart modes that both succeed:
// writeKeep leaves "old" while writeCreate leaves "". For writeNew the existing file is the
// refused case, and it must still hold "old".
TEST_F(PlatformTest, OpenModesOnExistingAndMissingFiles) {
  const OpenCase cases[] = {
      {Platform::openRead, "read", true, true, "old"},
      {Platform::openRead, "read", false, false, "<missing>"},
      {Platform::openWriteKeep, "writeKeep", true, true, "old"},
      {Platform::openWriteKeep, "writeKeep", false, true, ""},
      {Platform::openWriteCreate, "writeCreate", true, true, ""},
      {Platform::openWriteCreate, "writeCreate", false, true, ""},
      {Platform::openResize, "resize", true, true, "old"},
      {Platform::openResize, "resize", false, false, "<missing>"},
      {Platform::openReadWrite, "readWrite", true, true, "old"},
      {Platform::openReadWrite, "readWrite", false, false, "<missing>"},
      {Platform::openReadShared, "readShared", true, true, "old"},
      {Platform::openReadShared, "readShared", false, false, "<missing>"},
      {Platform::openWriteNew, "writeNew", true, false, "old"},
      {Platform::openWriteNew, "writeNew", false, true, ""},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.existing ? " existing" : " missing"));
    std::string path = at(std::string(c.name) + (c.existing ? "-existing" : "-missing"));
    if (c.existing) {
      writeText(path, "old");
    }
    Handle file = Platform::openFile(path.c_str(), c.mode);
    EXPECT_EQ(c.opens, file != invalidHandle);
    // Also reached with invalidHandle in the cases where the open is refused, so closing that
    // value has to be harmless.
    Platform::closeFile(file);
    EXPECT_EQ(c.left, readText(path));
  }
}

TEST_F(PlatformTest, ReadOpenCannotWriteAndWriteOpenCannotRead) {
  writeText(at("f"), "abc");
  char byte = 'x';
  Handle reader = Platform::openFile("f", Platform::openRead);
  ASSERT_NE(invalidHandle, reader);
  // The open itself succeeds; the limit shows at the transfer, which must return false for the
  // direction that the mode does not include.
  EXPECT_FALSE(Platform::writeFile(reader, "z", 1));
  Platform::closeFile(reader);

  const Platform::OpenMode writers[] = {Platform::openWriteKeep, Platform::openWriteCreate,
                                        Platform::openResize};
  for (Platform::OpenMode mode : writers) {
    Handle writer = Platform::openFile("f", mode);
    ASSERT_NE(invalidHandle, writer);
    EXPECT_FALSE(Platform::readFile(writer, &byte, 1)) << mode;
    Platform::closeFile(writer);
  }
}

// Reads "bc" from position 1 of "abc", then writes "z" at 0. The result "zbc" shows that this mode
// neither empties the file at the open nor cuts it after a write.
TEST_F(PlatformTest, ReadWriteOpenDoesBoth) {
  writeText(at("f"), "abc");
  Handle file = Platform::openFile("f", Platform::openReadWrite);
  ASSERT_NE(invalidHandle, file);
  char bytes[2] = {0, 0};
  EXPECT_TRUE(Platform::setPosition(file, 1));
  EXPECT_TRUE(Platform::readFile(file, bytes, 2));
  EXPECT_EQ(std::string("bc"), std::string(bytes, 2));
  // The read has moved the position to 3. Without this step the "z" would be appended and the file
  // would read "abcz".
  EXPECT_TRUE(Platform::setPosition(file, 0));
  EXPECT_TRUE(Platform::writeFile(file, "z", 1));
  Platform::closeFile(file);
  EXPECT_EQ("zbc", readText(at("f")));
}

// Sharing holds between openReadShared handles. The plain openRead reads too, yet it asks for the
// file alone and is refused while shared readers have it. The second half turns the roles round:
// an exclusive holder keeps a shared reader out.
TEST_F(PlatformTest, SharedReadersExcludeOnlyExclusiveOpens) {
  writeText(at("f"), "abc");
  Handle first = Platform::openFile("f", Platform::openReadShared);
  ASSERT_NE(invalidHandle, first);
  Handle second = Platform::openFile("f", Platform::openReadShared);
  EXPECT_NE(invalidHandle, second);
  EXPECT_EQ(invalidHandle, Platform::openFile("f", Platform::openReadWrite));
  EXPECT_EQ(invalidHandle, Platform::openFile("f", Platform::openRead));
  // Both shared handles have to be closed before the exclusive open below can succeed.
  Platform::closeFile(second);
  Platform::closeFile(first);
  Handle holder = Platform::openFile("f", Platform::openReadWrite);
  ASSERT_NE(invalidHandle, holder);
  EXPECT_EQ(invalidHandle, Platform::openFile("f", Platform::openReadShared));
  Platform::closeFile(holder);
}

// The reason of the last failed open, in the words of a report; a
// successful open clears it.
TEST_F(PlatformTest, AFailedOpenTellsWhy) {
  writeText(at("f"), "abc");
  ASSERT_EQ(0, mkdir(at("d").c_str(), 0755));
  // Stays open through the whole loop, since it is what makes the two cases on "f" report that the
  // file is in use.
  Handle holder = Platform::openFile("f", Platform::openReadWrite);
  ASSERT_NE(invalidHandle, holder);
  // Several different causes share the words "not found": a missing name, a missing parent folder,
  // a path that goes on below a plain file, and a drive other than Z:.
  struct {
    const char* path;
    Platform::OpenMode mode;
    const char* reason;
  } cases[] = {
      {"missing.iso", Platform::openRead, "not found"},
      {"nowhere\\f", Platform::openReadShared, "not found"},
      {"f\\below", Platform::openRead, "not found"},
      {"D:\\game.iso", Platform::openRead, "not found"},
      {"f", Platform::openReadShared, "in use by another program"},
      {"f", Platform::openReadWrite, "in use by another program"},
      {"d", Platform::openRead, "access denied"},  // a folder is no file, as on Windows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(invalidHandle, Platform::openFile(c.path, c.mode));
    EXPECT_STREQ(c.reason, Platform::openFailure());
  }
  Platform::closeFile(holder);
  // Works now that the holder is closed. After this success the reason is an empty string and not
  // a null pointer.
  Handle file = Platform::openFile("f", Platform::openRead);
  EXPECT_NE(invalidHandle, file);
  EXPECT_STREQ("", Platform::openFailure());
  Platform::closeFile(file);
}

// A new file must not be created through a link already standing at its name. The dangling link is
// the sharper case: an open that followed it would find no file and create "nowhere", which is why
// that name is checked at the end.
TEST_F(PlatformTest, NewFileOpenNeverGoesThroughALink) {
  writeText(at("target"), "keep");
  ASSERT_EQ(0, symlink("target", at("link").c_str()));
  ASSERT_EQ(0, symlink("nowhere", at("dangling").c_str()));
  EXPECT_EQ(invalidHandle, Platform::openFile("link", Platform::openWriteNew));
  EXPECT_EQ(invalidHandle, Platform::openFile("dangling", Platform::openWriteNew));
  EXPECT_EQ("keep", readText(at("target")));
  EXPECT_FALSE(exists(at("nowhere")));
}

// The rename has to swap the directory entry "log.txt" itself. Had it written through the link,
// "target" would now hold "fresh".
TEST_F(PlatformTest, RenameReplacesALinkAndNotItsTarget) {
  writeText(at("target"), "keep");
  writeText(at("new"), "fresh");
  ASSERT_EQ(0, symlink("target", at("log.txt").c_str()));
  EXPECT_TRUE(Platform::renameFile("new", "log.txt"));
  EXPECT_EQ("keep", readText(at("target")));
  EXPECT_EQ("fresh", readText(at("log.txt")));
  struct stat st;
  // lstat does not follow links, so it shows that the entry has become a regular file; reading the
  // text alone could not tell this from a link to a file with the same contents.
  ASSERT_EQ(0, lstat(at("log.txt").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The first rename moved "new" away, so its source is gone. The second removal below fails for
  // the same kind of reason.
  EXPECT_FALSE(Platform::renameFile("new", "other"));
  EXPECT_TRUE(Platform::removeFile("log.txt"));
  EXPECT_FALSE(Platform::removeFile("log.txt"));
}

// pathType looks through links, so one that leads nowhere is reported as missing although its
// directory entry exists.
TEST_F(PlatformTest, PathTypesAndOrdinaryFiles) {
  writeText(at("f"), "x");
  ASSERT_EQ(0, mkdir(at("d").c_str(), 0777));
  ASSERT_EQ(0, symlink("nowhere", at("dangling").c_str()));
  EXPECT_EQ(Platform::pathFile, Platform::pathType("f"));
  EXPECT_EQ(Platform::pathDirectory, Platform::pathType("d"));
  EXPECT_EQ(Platform::pathDirectory, Platform::pathType(TestSupport::systemPath(dir_).c_str()));
  EXPECT_EQ(Platform::pathMissing, Platform::pathType("dangling"));
  EXPECT_EQ(Platform::pathMissing, Platform::pathType("absent"));

  Handle file = Platform::openFile("f", Platform::openRead);
  EXPECT_TRUE(Platform::isOrdinaryFile(file));
  Platform::closeFile(file);
  // This names /dev/null. A device can be opened, so a caller that needs a real file has to ask
  // isOrdinaryFile about the handle.
  Handle device = Platform::openFile("Z:\\dev\\null", Platform::openReadShared);
  ASSERT_NE(invalidHandle, device);
  EXPECT_FALSE(Platform::isOrdinaryFile(device));
  Platform::closeFile(device);
}

// On Linux a backslash is an ordinary character in a name, so this makes one directory called a\b.
// Written in drive form it would read as b inside a, so the call returns 0 instead of a path that
// names something else.
TEST_F(PlatformTest, CurrentDirectoryWithABackslashInANameCannotBeNamed) {
  ASSERT_EQ(0, mkdir(at("a\\b").c_str(), 0777));
  TestSupport::CurrentDirectory inside(at("a\\b"));
  char buffer[4096];
  EXPECT_EQ(0u, Platform::getCurrentDirectory(buffer, sizeof buffer));
}

TEST_F(PlatformTest, CreatedFileTakesTheUsualPermissions) {
  // The mask belongs to the whole process. It is set to a known value for the one open and put
  // back before the first assertion that could leave the test. The expected 0644 is 0666 with the
  // bits of 022 taken away.
  mode_t previous = umask(022);
  Handle file = Platform::openFile("new", Platform::openWriteKeep);
  umask(previous);
  ASSERT_NE(invalidHandle, file);
  Platform::closeFile(file);
  struct stat st;
  ASSERT_EQ(0, stat(at("new").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777u);
}

// Tries the six modes that can open an existing file, each on a folder by its short name, by its
// whole path with a trailing separator, and on a plain file named with such a separator.
// openWriteCreate is among them, so the last check also shows that the refused open did not empty
// GAME.
TEST_F(PlatformTest, DirectoryCannotBeOpenedAsAFile) {
  ASSERT_EQ(0, mkdir(at("sub").c_str(), 0777));
  writeText(at("GAME"), "data");
  const Platform::OpenMode modes[] = {Platform::openRead,        Platform::openWriteKeep,
                                      Platform::openWriteCreate, Platform::openResize,
                                      Platform::openReadWrite,   Platform::openReadShared};
  for (Platform::OpenMode mode : modes) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(invalidHandle, Platform::openFile("sub", mode));
    EXPECT_EQ(invalidHandle,
              Platform::openFile(TestSupport::systemPath(at("sub\\")).c_str(), mode));
    // A file named as a directory (trailing separator) is not found either.
    EXPECT_EQ(invalidHandle, Platform::openFile("GAME\\", mode));
  }
  EXPECT_EQ("data", readText(at("GAME")));
}

// A plain open of a FIFO waits until the other end is opened too. Nothing opens it here, so a
// layer that waited would hang this test instead of failing it.
TEST_F(PlatformTest, FifoIsRefusedInsteadOfBlocking) {
  ASSERT_EQ(0, mkfifo(at("pipe").c_str(), 0666));
  EXPECT_EQ(invalidHandle, Platform::openFile("pipe", Platform::openRead));
  EXPECT_EQ(invalidHandle, Platform::openFile("pipe", Platform::openWriteKeep));
}

// Runs each of the five modes as holder against the same five as newcomer. The holder uses the
// short name and the newcomer the whole Z: path, so the exclusion must follow the file and not the
// text that names it.
TEST_F(PlatformTest, OpenIsExclusiveWhileTheFileIsHeld) {
  const Platform::OpenMode modes[] = {Platform::openRead, Platform::openWriteKeep,
                                      Platform::openWriteCreate, Platform::openResize,
                                      Platform::openReadWrite};
  for (Platform::OpenMode first : modes) {
    // Written anew in each round, because a round whose holder opened with openWriteCreate leaves
    // the file empty.
    writeText(at("held"), "keep me");
    Handle holder = Platform::openFile("held", first);
    ASSERT_NE(invalidHandle, holder);
    for (Platform::OpenMode second : modes) {
      EXPECT_EQ(invalidHandle,
                Platform::openFile(TestSupport::systemPath(at("held")).c_str(), second))
          << first << " then " << second;
    }
    Platform::closeFile(holder);
    // This one mode is left out because the holder's own open has already emptied the file.
    if (first != Platform::openWriteCreate) {
      // A refused open that would have emptied the file leaves it whole.
      EXPECT_EQ("keep me", readText(at("held"))) << first;
    }
    // Closing the holder must give up its claim. This open is itself exclusive, so it has to be
    // closed before the next round.
    Handle again = Platform::openFile("held", Platform::openRead);
    EXPECT_NE(invalidHandle, again) << "after closing " << first;
    Platform::closeFile(again);
  }
}

// --- Reading, writing, positions, sizes ---

TEST_F(PlatformTest, ReadsAndWritesAtPositions) {
  // The text grows step by step: ten digits, then "ab" over positions 4 and 5, then "Z" at 12,
  // which leaves zeros at 10 and 11 and a size of 13. The last write has length 0 and must succeed
  // without changing anything.
  Handle file = Platform::openFile("f", Platform::openWriteCreate);
  ASSERT_NE(invalidHandle, file);
  EXPECT_TRUE(Platform::writeFile(file, "0123456789", 10));
  EXPECT_TRUE(Platform::setPosition(file, 4));
  EXPECT_TRUE(Platform::writeFile(file, "ab", 2));
  EXPECT_TRUE(Platform::setPosition(file, 12));  // past the end: the gap reads as zeros
  EXPECT_TRUE(Platform::writeFile(file, "Z", 1));
  EXPECT_TRUE(Platform::writeFile(file, "", 0));
  Platform::closeFile(file);
  // The length 13 is given because a string built from the literal alone would end at the first
  // zero byte.
  EXPECT_EQ(std::string("0123ab6789\0\0Z", 13), readText(at("f")));

  file = Platform::openFile("f", Platform::openRead);
  ASSERT_NE(invalidHandle, file);
  uint64_t size = 0;
  EXPECT_TRUE(Platform::fileSize(file, &size));
  EXPECT_EQ(13u, size);
  char buffer[16] = {};
  EXPECT_TRUE(Platform::setPosition(file, 3));
  EXPECT_TRUE(Platform::readFile(file, buffer, 4));
  EXPECT_EQ("3ab6", std::string(buffer, 4));
  EXPECT_TRUE(Platform::readFile(file, buffer, 0));
  Platform::closeFile(file);
}

// Each transfer tells why it failed, and forgets it once one succeeds.
TEST_F(PlatformTest, AFailedTransferTellsWhy) {
  writeText(at("ten"), "0123456789");
  char buffer[16];
  Handle file = Platform::openFile("ten", Platform::openRead);
  ASSERT_NE(invalidHandle, file);
  // Five bytes remain from offset 5, so asking for six comes up short. That is no error of the
  // system, and it has a code of its own, transferShort. Asking for exactly five succeeds and sets
  // the code back to 0.
  EXPECT_FALSE(Platform::readAt(file, 5, buffer, 6));
  EXPECT_EQ(Platform::transferShort, Platform::transferFailure());
  EXPECT_TRUE(Platform::readAt(file, 5, buffer, 5));
  EXPECT_EQ(0, Platform::transferFailure());
  EXPECT_FALSE(Platform::writeAt(file, 0, "x", 1));  // opened for reading only
  EXPECT_EQ(EBADF, Platform::transferFailure());
  Platform::closeFile(file);
  // /dev/full takes no byte: the system's own words.
  Handle full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  // The descriptor from open is used directly as a Handle, which works because the layer's handles
  // on Linux are descriptors. It is closed with the system's close for the same reason.
  ASSERT_NE(-1, full);
  EXPECT_FALSE(Platform::writeFile(full, "x", 1));
  EXPECT_EQ(ENOSPC, Platform::transferFailure());
  close(int(full));
  EXPECT_STREQ("no space left on device", Platform::systemReason(ENOSPC));
  EXPECT_STREQ("access denied", Platform::systemReason(EACCES));
  // A rename records its failure in the same place as the transfers, so transferFailure gives the
  // code to put into words.
  EXPECT_FALSE(Platform::renameFile("missing", "other"));
  EXPECT_STREQ("not found", Platform::systemReason(Platform::transferFailure()));
}

// A read delivers the whole length or fails: 11 bytes from a file of ten is a failure, not a read
// of ten.
TEST_F(PlatformTest, ReadPastTheEndFails) {
  writeText(at("ten"), "0123456789");
  char buffer[16];
  Handle file = Platform::openFile("ten", Platform::openRead);
  ASSERT_NE(invalidHandle, file);
  EXPECT_FALSE(Platform::readFile(file, buffer, 11));
  // The position after a failed read is not relied on, so it is set again before the read that
  // takes exactly the ten bytes.
  EXPECT_TRUE(Platform::setPosition(file, 0));
  EXPECT_TRUE(Platform::readFile(file, buffer, 10));
  EXPECT_FALSE(Platform::readFile(file, buffer, 1));
  Platform::closeFile(file);
}

// The copy's buffer: each length lies on whole pages of its own, every byte
// of it can be written, and buffers side by side do not share a page. The
// mapping is cut to its aligned part, so a wrong cut shows as a fault here.
TEST(CopyBuffer, EveryByteLiesOnPagesOfItsOwn) {
  // The lengths cover a single byte, one page of 4096, 1 MiB, 2 MiB, and 3000000, which is no
  // multiple of a page.
  for (uint32_t length : {1u, 4096u, 1048576u, 2097152u, 3000000u}) {
    SCOPED_TRACE(length);
    uint8_t* first = static_cast<uint8_t*>(Platform::allocateCopyBuffer(length));
    uint8_t* second = static_cast<uint8_t*>(Platform::allocateCopyBuffer(length));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4096, 0u);
    // Both buffers are filled before either is checked, with different bytes, so a fill of the
    // second that reached into the first would show at the first's ends.
    memset(first, 0xA5, length);
    memset(second, 0x5A, length);
    EXPECT_EQ(first[0], 0xA5);
    EXPECT_EQ(first[length - 1], 0xA5);
    EXPECT_TRUE(first + length <= second || second + length <= first);
    Platform::freeCopyBuffer(first, length);
    Platform::freeCopyBuffer(second, length);
  }
}

// The end is set at the current position. From ten bytes, position 4 cuts the file to "0123";
// position 6 then lengthens it to six bytes, and the two new ones read as zeros.
TEST_F(PlatformTest, SetEndOfFileCutsAndExtends) {
  writeText(at("f"), "0123456789");
  Handle file = Platform::openFile("f", Platform::openResize);
  ASSERT_NE(invalidHandle, file);
  EXPECT_TRUE(Platform::setPosition(file, 4));
  EXPECT_TRUE(Platform::setEndOfFile(file));
  uint64_t size = 0;
  EXPECT_TRUE(Platform::fileSize(file, &size));
  EXPECT_EQ(4u, size);
  EXPECT_TRUE(Platform::setPosition(file, 6));
  EXPECT_TRUE(Platform::setEndOfFile(file));
  Platform::closeFile(file);
  EXPECT_EQ(std::string("0123\0\0", 6), readText(at("f")));
}

TEST_F(PlatformTest, OffsetsBeyondFourGigabytes) {
  const uint64_t gib = 1024ull * 1024 * 1024;
  // An offset cut to 32 bits would turn the first value into 123. The second is 8 GiB less one;
  // its low word is 0xFFFFFFFF, a value that code handling the offset in two halves could take for
  // an error.
  const uint64_t offsets[] = {4 * gib + 123, 0x1FFFFFFFFull /* low word all ones */};
  Handle file = Platform::openFile("big", Platform::openWriteCreate);
  ASSERT_NE(invalidHandle, file);
  EXPECT_TRUE(Platform::setPosition(file, 5 * gib));
  EXPECT_TRUE(Platform::setEndOfFile(file));  // sparse: no data blocks
  Platform::closeFile(file);

  for (uint64_t offset : offsets) {
    SCOPED_TRACE(offset);
    // The file must be opened without emptying it, since the size checked below builds on the 5
    // GiB set above.
    file = Platform::openFile("big", Platform::openWriteKeep);
    ASSERT_NE(invalidHandle, file);
    EXPECT_TRUE(Platform::setPosition(file, offset));
    EXPECT_TRUE(Platform::writeFile(file, "marker", 6));
    Platform::closeFile(file);

    file = Platform::openFile("big", Platform::openRead);
    ASSERT_NE(invalidHandle, file);
    uint64_t size = 0;
    EXPECT_TRUE(Platform::fileSize(file, &size));
    // The first marker ends at 4 GiB + 129, inside the file, so the size stays 5 GiB. The second
    // ends at 8 GiB + 5 and makes the file grow to that.
    EXPECT_EQ(offset + 6 > 5 * gib ? offset + 6 : 5 * gib, size);
    char buffer[8] = {};
    // Starting one byte early takes in the zero before the marker, which shows that the write
    // began exactly at the offset.
    EXPECT_TRUE(Platform::setPosition(file, offset - 1));
    EXPECT_TRUE(Platform::readFile(file, buffer, 7));
    EXPECT_EQ(std::string("\0marker", 7), std::string(buffer, 7));
    Platform::closeFile(file);
  }
}

TEST_F(PlatformTest, PositionBeyondTheLargestOffsetFails) {
  Handle file = Platform::openFile("f", Platform::openWriteCreate);
  ASSERT_NE(invalidHandle, file);
  // This is 2 to the power 63, one more than a signed 64-bit file offset can hold. It has to be
  // refused and not wrapped to a negative position.
  EXPECT_FALSE(Platform::setPosition(file, 0x8000000000000000ull));
  Platform::closeFile(file);
}

// --- Paths ---

TEST_F(PlatformTest, FilesAreFoundThroughEveryPathForm) {
  ASSERT_EQ(0, mkdir(at("sub").c_str(), 0777));
  writeText(at("sub/x.bin"), "x");
  // The first character, the capital Z, is replaced to show that the drive letter's case does not
  // matter. The list below also mixes both separators and has "Z:sub\x.bin", which starts from the
  // current directory.
  std::string lower = "z" + TestSupport::systemPath(at("sub/x.bin")).substr(1);
  std::string forward = "Z:" + at("sub/x.bin");
  const std::string found[] = {TestSupport::systemPath(at("sub/x.bin")),
                               lower,
                               forward,
                               "sub\\x.bin",
                               "sub/x.bin",
                               "Z:sub\\x.bin"};
  for (const std::string& path : found) {
    Handle file = Platform::openFile(path.c_str(), Platform::openRead);
    EXPECT_NE(invalidHandle, file) << path;
    Platform::closeFile(file);
  }
  // Another drive is not part of the Linux tree, even where its path would be.
  const std::string missing[] = {"C:" + at("sub/x.bin"), "c:sub\\x.bin", "D:\\sub\\x.bin"};
  for (const std::string& path : missing) {
    EXPECT_EQ(invalidHandle, Platform::openFile(path.c_str(), Platform::openRead)) << path;
    // openWriteKeep creates a file that is missing, so it is tried as well: a path on another
    // drive must neither be found nor leave anything behind.
    EXPECT_EQ(invalidHandle, Platform::openFile(path.c_str(), Platform::openWriteKeep)) << path;
  }
  EXPECT_FALSE(exists(at("c:sub")));
}

TEST_F(PlatformTest, CurrentDirectoryInDriveForm) {
  std::string expected = TestSupport::systemPath(dir_);
  char buffer[4096];
  uint32_t length = Platform::getCurrentDirectory(buffer, sizeof(buffer));
  EXPECT_EQ(expected.size(), length);
  EXPECT_EQ(expected, std::string(buffer));

  // The root is the one directory whose drive form ends in a separator, which makes its length 3.
  // The fixture's current directory is no longer in force after this step.
  ASSERT_EQ(0, chdir("/"));
  length = Platform::getCurrentDirectory(buffer, sizeof(buffer));
  EXPECT_EQ(3u, length);
  EXPECT_STREQ("Z:\\", buffer);
}

TEST_F(PlatformTest, CurrentDirectoryIntoTooSmallBuffer) {
  std::string expected = TestSupport::systemPath(dir_);
  // The two results count differently. A buffer that is too small gets the size needed with the
  // closing zero; a successful call returns the length without it. For a path of 10 characters,
  // room for 10 gives 11 and writes nothing, and room for 11 gives 10. A caller therefore has its
  // text when the result is below the room it offered.
  uint32_t needed = static_cast<uint32_t>(expected.size()) + 1;
  std::vector<char> buffer(needed, '#');
  EXPECT_EQ(needed, Platform::getCurrentDirectory(buffer.data(), needed - 1));
  EXPECT_EQ(std::vector<char>(needed, '#'), buffer);  // untouched
  EXPECT_EQ(needed, Platform::getCurrentDirectory(nullptr, 0));
  EXPECT_EQ(needed - 1, Platform::getCurrentDirectory(buffer.data(), needed));
  EXPECT_EQ(expected, std::string(buffer.data()));
}

TEST_F(PlatformTest, FullPathsAreMadeOnTheText) {
  std::string here = TestSupport::systemPath(dir_);
  std::string parent = TestSupport::systemPath(std::filesystem::path(dir_).parent_path().string());
  struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"sub", here + "\\sub"},
      {"sub\\", here + "\\sub"},
      {"a/./b//c", here + "\\a\\b\\c"},
      {"missing\\..\\x", here + "\\x"},
      {"..", parent},
      {".", here},
      {"Z:", here},
      {"Z:sub", here + "\\sub"},
      {"z:\\t\\..\\..\\u", "Z:\\u"},
      {"\\", "Z:\\"},
      {"/a/b", "Z:\\a\\b"},
      {"C:\\x", ""},
      {"\\\\srv\\share", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.expected, TestSupport::fullPathOf(c.path.c_str()));
  }
  EXPECT_EQ(0u, Platform::fullPath(nullptr, nullptr, 0));
  std::string odd = at("odd\\name");
  ASSERT_EQ(0, mkdir(odd.c_str(), 0777));
  // From here the current directory has a backslash in its own name. A relative path then has no
  // base that could be written down, while an absolute one does not need it and still works.
  ASSERT_EQ(0, chdir(odd.c_str()));
  EXPECT_EQ("", TestSupport::fullPathOf("x")) << "a current directory no path names";
  EXPECT_EQ("Z:\\x", TestSupport::fullPathOf("Z:\\x"));
}

TEST_F(PlatformTest, PathsLongerThanTheSystemTakesWhole) {
  // Made by relative steps; every call is given the whole absolute path.
  const std::string name(200, 'p');
  // Collects the absolute path while the loop goes down one short step at a time. Each level adds
  // 201 characters, until the text is at least twice PATH_MAX, more than a single system call
  // accepts.
  std::string deep = dir_;
  int levels = 0;
  for (; deep.size() < 2 * PATH_MAX; ++levels) {
    ASSERT_EQ(0, mkdir(name.c_str(), 0777));
    ASSERT_EQ(0, chdir(name.c_str()));
    deep += "/" + name;
  }
  std::string text = TestSupport::systemPath(deep);
  Handle file = Platform::openFile((text + "\\f.bin").c_str(), Platform::openWriteCreate);
  ASSERT_NE(invalidHandle, file);
  ASSERT_TRUE(Platform::writeFile(file, "abc", 3));
  Platform::closeFile(file);
  EXPECT_EQ(Platform::pathFile, Platform::pathType((text + "\\f.bin").c_str()));
  EXPECT_EQ(Platform::pathDirectory, Platform::pathType(text.c_str()));
  EXPECT_EQ(0, Platform::makeDirectory((text + "\\d").c_str()));
  EXPECT_TRUE(Platform::renameFile((text + "\\f.bin").c_str(), (text + "\\d\\g.bin").c_str()));

  Platform::DirectoryId byPath;
  Platform::DirectoryId current;
  ASSERT_TRUE(Platform::fileId((text + "\\d").c_str(), &byPath));
  // The current directory is still the deepest level, so "d" is the folder just made through its
  // long path. Equal index and volume prove that both ways lead to the same directory.
  ASSERT_EQ(0, chdir("d"));
  ASSERT_TRUE(Platform::currentDirectoryId(&current));
  EXPECT_EQ(current.index, byPath.index);
  EXPECT_EQ(current.volume, byPath.volume);

  Platform::FindData entry;
  Handle search = Platform::findFirst((text + "\\d\\*.bin").c_str(), &entry);
  ASSERT_NE(invalidHandle, search);
  EXPECT_STREQ("g.bin", entry.name);
  // The pattern "*.bin" matches neither "." nor "..", so g.bin is the sole entry and the search
  // ends after it.
  EXPECT_FALSE(Platform::findNext(search, &entry));
  Platform::findClose(search);
  EXPECT_TRUE(Platform::removeFile((text + "\\d\\g.bin").c_str()));
  EXPECT_EQ(Platform::pathMissing, Platform::pathType((text + "\\d\\g.bin").c_str()));

  // Removed by relative steps, which stay short enough.
  ASSERT_EQ(0, chdir(".."));
  ASSERT_EQ(0, rmdir("d"));
  // rmdir takes empty directories alone, so the levels go from the innermost outwards, each
  // removed from its parent right after leaving it.
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(0, chdir(".."));
    ASSERT_EQ(0, rmdir(name.c_str()));
  }
}

// An accepted path moves the process and a refused one must leave it where it was. "C:" in front
// of an existing Linux path is refused, so the drive is not simply dropped.
TEST_F(PlatformTest, SetCurrentDirectoryTranslatesPaths) {
  ASSERT_EQ(0, mkdir(at("sub").c_str(), 0777));
  ASSERT_EQ(0, mkdir(at("sub/deeper").c_str(), 0777));
  writeText(at("file"), "");
  struct Case {
    std::string path;
    bool accepted;
    std::string current;  // the Linux directory afterwards
  };
  const Case cases[] = {
      {TestSupport::systemPath(at("sub")), true, at("sub")},
      {TestSupport::systemPath(at("sub")) + "\\", true, at("sub")},
      {"z:" + at("sub/deeper"), true, at("sub/deeper")},
      {"sub\\deeper\\", true, at("sub/deeper")},
      {"sub\\..\\sub", true, at("sub")},
      {"Z:sub", true, at("sub")},
      {"Z:", true, dir_},
      {"Z:\\", true, "/"},
      {"\\", true, "/"},
      {"C:\\", false, dir_},
      {"C:" + at("sub"), false, dir_},
      {"missing", false, dir_},
      {"file", false, dir_},
      {"", false, dir_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case starts from the same directory. Otherwise the relative ones would depend on where
    // the case before them ended.
    ASSERT_EQ(0, chdir(dir_.c_str()));
    EXPECT_EQ(c.accepted, Platform::setCurrentDirectory(c.path.c_str()));
    // Asks the system and not the layer, so the two are compared independently. With a null buffer
    // getcwd allocates the text, which has to be freed.
    char* now = getcwd(nullptr, 0);
    ASSERT_NE(nullptr, now);
    EXPECT_EQ(c.current, std::string(now));
    free(now);
  }
}

TEST_F(PlatformTest, MakeDirectory) {
  EXPECT_EQ(0, Platform::makeDirectory("one"));
  EXPECT_EQ(0, Platform::makeDirectory("one\\two\\"));  // trailing separator as the path kept it
  EXPECT_EQ(0, Platform::makeDirectory(TestSupport::systemPath(at("three")).c_str()));
  struct stat st;
  EXPECT_EQ(0, stat(at("one/two").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(exists(at("three")));

  // Success is 0 and failure any other value. An existing directory is a failure, and a missing
  // parent is not created along the way.
  EXPECT_NE(0, Platform::makeDirectory("one"));  // exists already
  EXPECT_NE(0, Platform::makeDirectory("missing\\child"));
  EXPECT_NE(0, Platform::makeDirectory("C:\\other"));
  EXPECT_FALSE(exists(at("missing")));
}

TEST(ArgumentPath, AbsoluteLinuxPathsTakeTheDrive) {
  // Only the drive is put in front: the forward slashes stay as they were given.
  const char* first = Platform::argumentPath("/x/y.iso");
  const char* second = Platform::argumentPath("/data/files");
  EXPECT_STREQ("Z:/x/y.iso", first);  // still valid after a later call
  EXPECT_STREQ("Z:/data/files", second);

  const char* relatives[] = {"y.iso", "in/files", "..\\up", "C:\\game.iso", "Z:\\game.iso", ""};
  for (const char* arg : relatives) {
    // Two char pointers are compared by address here, so this demands that an argument needing no
    // change is handed back itself and not as an equal copy.
    EXPECT_EQ(arg, Platform::argumentPath(arg)) << arg;  // the very same text
  }
}

// --- Directory searches ---

// Every entry of a search, each as its name with "/" after a directory.
std::vector<std::string> listAll(const char* pattern) {
  // A failed search gives an empty list. A successful findFirst has already filled in the first
  // entry, so the loop stores before it asks for the next one.
  std::vector<std::string> names;
  Platform::FindData entry;
  Handle search = Platform::findFirst(pattern, &entry);
  if (search == invalidHandle) {
    return names;
  }
  do {
    names.push_back(std::string(entry.name) + (entry.isDirectory ? "/" : ""));
  } while (Platform::findNext(search, &entry));
  EXPECT_FALSE(Platform::findNext(search, &entry));  // stays at its end
  Platform::findClose(search);
  return names;
}

TEST_F(PlatformTest, SearchListsInCaseFoldedOrder) {
  const char* files[] = {"b.txt", "A.bin", "a2", "_x", "Zed", "case", "CASE", "!bang"};
  for (const char* name : files) {
    writeText(at(name), "");
  }
  ASSERT_EQ(0, mkdir(at("sub").c_str(), 0777));
  ASSERT_EQ(0, mkdir(at("Alpha").c_str(), 0777));
  ASSERT_EQ(0, symlink("sub", at("link").c_str()));
  ASSERT_EQ(0, symlink("nowhere", at("dangling").c_str()));

  // "." and ".." come first, even before "!bang", whose first character is lower than a dot. The
  // rest compare as capitals: "_x" follows "Zed" because the underscore lies after Z but before a.
  // Names equal in that form, CASE and case, fall back to their plain bytes. A link to a folder is
  // listed as a folder, and a dangling one as a file.
  const std::vector<std::string> expected = {"./",     "../",   "!bang", "A.bin", "a2",
                                             "Alpha/", "b.txt", "CASE",  "case",  "dangling",
                                             "link/",  "sub/",  "Zed",   "_x"};
  EXPECT_EQ(expected, listAll("*"));
  EXPECT_EQ(expected, listAll("*.*"));
}

TEST_F(PlatformTest, SearchOfAnotherDirectoryAndWithWildcards) {
  ASSERT_EQ(0, mkdir(at("sub").c_str(), 0777));
  const char* files[] = {"x.BIN", "y.bin", "z.bin.bak", "bin", "q1.bin", "q22.bin"};
  for (const char* name : files) {
    writeText(at(std::string("sub/") + name), "");
  }
  const std::vector<std::string> all = {"./",      "../",   "bin",   "q1.bin",
                                        "q22.bin", "x.BIN", "y.bin", "z.bin.bak"};
  EXPECT_EQ(all, listAll("sub\\*"));
  EXPECT_EQ(all, listAll((TestSupport::systemPath(at("sub")) + "\\*").c_str()));

  // Matching ignores case, so x.BIN is found. "bin" has no dot and "z.bin.bak" goes on after the
  // extension, so both stay out. Below, "?" stands for one character: it takes q1.bin and leaves
  // q22.bin.
  EXPECT_EQ((std::vector<std::string>{"q1.bin", "q22.bin", "x.BIN", "y.bin"}),
            listAll("sub\\*.bin"));
  EXPECT_EQ((std::vector<std::string>{"q1.bin"}), listAll("sub\\q?.BIN"));
  EXPECT_EQ((std::vector<std::string>{"z.bin.bak"}), listAll("sub\\*bin*.*a*"));

  ASSERT_EQ(0, chdir(at("sub").c_str()));
  EXPECT_EQ((std::vector<std::string>{"./", "../", "sub/"}), listAll("..\\*"));
}

TEST_F(PlatformTest, SearchFailsWhereNothingCanBeListed) {
  writeText(at("file"), "");
  // A pattern that matches nothing fails in the same way as a folder that is missing, so a caller
  // never receives a handle to an empty search.
  const char* patterns[] = {"missing\\*", "file\\*", "*.none", "C:\\*", ""};
  for (const char* pattern : patterns) {
    Platform::FindData entry;
    EXPECT_EQ(invalidHandle, Platform::findFirst(pattern, &entry)) << pattern;
  }
  ASSERT_EQ(0, mkdir(at("empty").c_str(), 0777));
  // An empty folder still gives a search, because its "." and ".." match the star.
  EXPECT_EQ((std::vector<std::string>{"./", "../"}), listAll("Z:empty\\*"));
}

TEST_F(PlatformTest, SearchesAreIndependentAndHandlesAreFreed) {
  ASSERT_EQ(0, mkdir(at("a").c_str(), 0777));
  ASSERT_EQ(0, mkdir(at("b").c_str(), 0777));
  writeText(at("a/in-a"), "");
  writeText(at("b/in-b"), "");
  Platform::FindData entry;
  // Both searches write into the same entry. Their first results, ".", are not looked at, so the
  // overwriting does not matter.
  Handle first = Platform::findFirst("a\\*", &entry);
  Handle second = Platform::findFirst("b\\*", &entry);
  ASSERT_NE(invalidHandle, first);
  ASSERT_NE(invalidHandle, second);
  EXPECT_NE(first, second);

  // The listing was taken at the start: later changes do not show.
  writeText(at("a/later"), "");
  EXPECT_TRUE(Platform::findNext(first, &entry));  // ".."
  EXPECT_TRUE(Platform::findNext(first, &entry));
  EXPECT_STREQ("in-a", entry.name);
  EXPECT_FALSE(Platform::findNext(first, &entry));
  Platform::findClose(first);
  EXPECT_FALSE(Platform::findNext(first, &entry));  // closed
  Platform::findClose(first);                       // closing twice does no harm

  EXPECT_TRUE(Platform::findNext(second, &entry));
  EXPECT_TRUE(Platform::findNext(second, &entry));
  EXPECT_STREQ("in-b", entry.name);
  Platform::findClose(second);

  EXPECT_FALSE(Platform::findNext(invalidHandle, &entry));
  // A number that no search returned is answered with false, like a handle already closed.
  EXPECT_FALSE(Platform::findNext(12345, &entry));
  Platform::findClose(invalidHandle);
}

}  // namespace

namespace {

// The processors counted are those the process may run on, not all the
// machine has, and no more than its groups' quota of time covers.
TEST(UsableProcessors, FollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  uint32_t expected = uint32_t(CPU_COUNT(&all));
  uint32_t quota = Platform::cgroupProcessorQuotaOfProcess();
  // The smaller of the two limits counts, and a quota of 0 means that there is none. With 8
  // processors allowed, a quota of 2 gives 2 and a quota of 0 gives 8.
  EXPECT_EQ(quota != 0 && quota < expected ? quota : expected, Platform::usableProcessors());
  TestSupport::OneProcessor one;
  // The count of 1 below means something only if the process really was confined to one processor.
  ASSERT_TRUE(one.pinned());
  EXPECT_EQ(1u, Platform::usableProcessors());
}

// Network paths name nothing on Linux: every call refuses them.
TEST(NetworkPaths, AreRefused) {
  EXPECT_FALSE(Platform::reachesNetworkPaths());
  const char* paths[] = {"\\\\srv\\share\\x.iso", "\\\\?\\Z:\\tmp", "/\\srv\\share"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(invalidHandle, Platform::openFile(path, Platform::openRead));
    EXPECT_FALSE(Platform::setCurrentDirectory(path));
    Platform::FindData entry;
    EXPECT_EQ(invalidHandle, Platform::findFirst(path, &entry));
    EXPECT_NE(0, Platform::makeDirectory(path));
  }
}

}  // namespace

/*
 * Exercises FileBin against real files in a temporary folder and checks, after most operations,
 * both the return value and the shared ErrorState record. Each file has two spellings: the local
 * path goes to the standard library and the support helpers, the system form goes to FileBin.
 * Platform::failCall arms a fault that a later platform call of that kind takes, so a test can
 * force an error code or show that a call was not made. The fixture clears record and faults
 * around each test, and the parameterized suites run one body over tables of ranges, faults and
 * writes. DirectoriesTest adds a current directory inside the folder, for targets whose missing
 * folders have to be made.
 */
#include "files/file_bin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error/error_state.h"
#include "platform/faults.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

namespace fs = std::filesystem;
using TestSupport::readFile;
using TestSupport::writeFile;

// The system's form of a local path (on Linux the root is the drive Z:).
std::string bytesOf(const Buffer& buffer) {
  // The length comes from getSize(), not from a terminator, so zero bytes inside the contents take
  // part in the comparisons. The gap and padding tests depend on that.
  return std::string(reinterpret_cast<const char*>(buffer.dataAt(0)), buffer.getSize());
}

Buffer bufferOf(const std::string& bytes) {
  // The size is narrowed to 32 bits, so a text passed here has to stay below 4 GiB.
  return Buffer(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

// Bytes that differ from one position to the next.
std::string pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    // The step of 7 alone would repeat every 26 bytes. The term i / 251 moves the sequence on by
    // one letter every 251 bytes: position 250 gives 'i', and position 251 gives 'q' where the
    // step alone would give 'p'. Data read from a wrong offset is therefore harder to mistake for
    // the right data.
    bytes[i] = char('a' + (i * 7 + i / 251) % 26);
  }
  return bytes;
}

void makeSparse(const std::string& path, uint64_t length) {
  // resize_file works only on an existing file, so the file is created first. The bytes added by
  // the resize read as zero, and a file system with sparse files stores them without using the
  // space, which makes the files of several gigabytes practical.
  writeFile(path, "");
  fs::resize_file(path, length);
}

// Looks at the shared record only, so it has to follow the failing call directly, before another
// operation sets the record again. The path must be given in the system form, since that is the
// text the record keeps.
void expectFileError(int32_t code, const std::string& pathText) {
  EXPECT_EQ(code, ErrorState.code);
  EXPECT_EQ(Files, ErrorState.domain);
  EXPECT_STREQ(pathText.c_str(), ErrorState.subject.pathText().text());
  EXPECT_EQ(1, ErrorState.subject.getFileFlag()) << "the subject is typed as a file";
}

class FileBinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is global and outlives a test, so it is cleared here. Otherwise an error left by
    // an earlier test could satisfy or spoil a check in this one.
    ErrorState.code = 0;
    ErrorState.domain = noDomain;
    ErrorState.subject.assign("", detect);
  }
  // A fault that was armed but not taken by any call would otherwise strike the first matching
  // platform call of the next test.
  void TearDown() override { Platform::clearFaults(); }

  // The local path of a file in the folder, and its system form.
  std::string local(const std::string& name) const { return folder.file(name); }
  std::string at(const std::string& name) const { return TestSupport::systemPath(local(name)); }
  // The kind is given as file, so the name is not examined for a dot as it is with detect. The
  // file itself need not exist; several tests use this to address a missing one.
  FileBin fileAt(const std::string& name) const { return FileBin(at(name).c_str(), false, file); }

  TestSupport::TemporaryDirectory folder;
};

TEST_F(FileBinTest, ConstructorsBuildThePathAndEmptyContents) {
  FileBin plain;
  EXPECT_EQ(0u, plain.getSize());
  EXPECT_STREQ("", plain.pathText().text());

  // The second argument set to true folds the text to lower case. With detect, the dot in the last
  // part makes the path a file, hence the flag of 1.
  FileBin fromText("Data\\Game.ISO", true, detect);
  EXPECT_STREQ("data\\game.iso", fromText.pathText().text());
  EXPECT_EQ(1, fromText.getFileFlag());

  // Forward slashes become backslashes, and the directory kind adds the closing separator: a/b
  // turns into a\b\.
  FileBin fromString(String("a/b"), directory);
  EXPECT_STREQ("a\\b\\", fromString.pathText().text());

  FileBin fromDir(Dir("x\\y.bin", false, detect));
  EXPECT_STREQ("x\\y.bin", fromDir.pathText().text());
  EXPECT_EQ(0u, fromDir.getSize());
}

TEST_F(FileBinTest, AnImageNameWithoutADotIsADirectoryAndCannotBeRead) {
  writeFile(local("GAME"), "data");
  // The file does exist on disk, but detect takes a last part without a dot for a directory and
  // ends the text with a separator. The read then fails on that text with code 1, and the error's
  // subject is typed as a file although the object's own flag is 0.
  FileBin image(at("GAME").c_str(), false, detect);
  EXPECT_EQ(0, image.getFileFlag());
  EXPECT_EQ('\\', image.pathText().charAt(image.pathText().getSize() - 1));
  EXPECT_FALSE(image.readAt(0, 0));
  expectFileError(1, at("GAME") + "\\");
}

// One read on a file of fileLength pattern bytes. A length of 0 asks for everything from the
// offset to the end of the file.
struct ReadCase {
  const char* name;
  uint64_t fileLength;
  uint64_t offset;
  uint64_t length;
  int32_t code;  // 0: the read succeeds
};

class ReadRangeTest : public FileBinTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRangeTest, ReadsExactlyTheRangeOrFailsWith258) {
  const ReadCase& c = GetParam();
  std::string bytes = pattern(size_t(c.fileLength));
  writeFile(local("data.bin"), bytes);
  FileBin data = fileAt("data.bin");
  // Gives the object known contents before the read, so that a failure can be seen to leave them
  // alone and a success to replace them.
  data = bufferOf("old contents");

  bool done = data.readAt(c.offset, c.length);

  EXPECT_EQ(c.code == 0, done);
  if (c.code == 0) {
    EXPECT_EQ(0, ErrorState.code);
    // Turns the length of 0 into the count really expected: with offset 40 in a file of 100 bytes,
    // 60 bytes must arrive.
    uint64_t length = c.length != 0 ? c.length : c.fileLength - c.offset;
    EXPECT_EQ(bytes.substr(size_t(c.offset), size_t(length)), bytesOf(data));
  } else {
    expectFileError(c.code, at("data.bin"));
    EXPECT_EQ("old contents", bytesOf(data)) << "a failed check leaves the contents";
  }
}

// The limits are exact: offset 90 with 10 bytes ends at 100 and succeeds, while 11 bytes fail. An
// offset equal to the file length fails even with length 0, because nothing is left to read. The
// last two cases guard against a check that adds in 64 bits: UINT64_MAX - 1 plus 4 wraps to 2, and
// 2 plus UINT64_MAX wraps to 1, and both sums would look as if they were inside 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ReadRangeTest,
    ::testing::Values(
        ReadCase{"WholeFile", 100, 0, 0, 0}, ReadCase{"RestFromOffset", 100, 40, 0, 0},
        ReadCase{"LastByteToTheEnd", 100, 99, 0, 0}, ReadCase{"LastTenBytes", 100, 90, 10, 0},
        ReadCase{"OnePastTheEnd", 100, 90, 11, 258}, ReadCase{"NothingAtTheEnd", 100, 100, 0, 258},
        ReadCase{"OffsetPastTheEnd", 100, 150, 0, 258}, ReadCase{"EmptyFile", 0, 0, 0, 258},
        ReadCase{"RangeThatWrapsAround", 100, UINT64_MAX - 1, 4, 258},
        ReadCase{"LengthThatWrapsAround", 100, 2, UINT64_MAX, 258}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(FileBinTest, ReadsKeepTheBlockAndAppendsFollowTheContents) {
  writeFile(local("data.bin"), pattern(500));
  FileBin data = fileAt("data.bin");
  ASSERT_TRUE(data.readAt(0, 0));
  uint32_t capacity = data.getCapacity();
  EXPECT_EQ(501u, capacity) << "grown to the size read plus one";

  // A read replaces the contents but keeps the larger block: the size drops to 100 while the
  // capacity stays at 501.
  ASSERT_TRUE(data.readAt(10, 100));
  EXPECT_EQ(100u, data.getSize());
  EXPECT_EQ(capacity, data.getCapacity()) << "never shrunk by a read";

  // 100 bytes plus 5 fit into the 501 already held, so the block stays as it is.
  ASSERT_TRUE(data.appendAt(0, 5));
  EXPECT_EQ(pattern(500).substr(10, 100) + pattern(5), bytesOf(data));
  EXPECT_EQ(capacity, data.getCapacity());

  // A length of 0 appends the whole file: 105 plus 500 gives 605 bytes, which no longer fit, so
  // the block grows to 606.
  ASSERT_TRUE(data.appendAt(0, 0));
  EXPECT_EQ(605u, data.getSize());
  EXPECT_EQ(606u, data.getCapacity()) << "grown to the new size plus one";
  EXPECT_EQ(pattern(500), bytesOf(data).substr(105));
}

TEST_F(FileBinTest, TheOneGigabyteLimitComesAfterTheRangeCheck) {
  const uint64_t limit = 0x40000000;
  // One byte more than the limit, so that a range can lie inside the file and still be too long.
  makeSparse(local("big.bin"), limit + 1);
  FileBin big = fileAt("big.bin");

  EXPECT_FALSE(big.readAt(0, limit + 1));
  expectFileError(259, at("big.bin"));
  EXPECT_FALSE(big.readAt(0, 0)) << "the whole file is one byte too long";
  expectFileError(259, at("big.bin"));
  // The range would end at limit + 2, one byte past the file, and it is also longer than the
  // limit. Code 258 instead of 259 shows which check runs first.
  EXPECT_FALSE(big.readAt(1, limit + 1)) << "past the end: the range decides";
  expectFileError(258, at("big.bin"));

  big = bufferOf("0123456789");
  // 10 bytes present plus limit - 9 make limit + 1, although the part to be read is below the
  // limit by itself. The range lies inside the file, so 258 cannot come first.
  EXPECT_FALSE(big.appendAt(0, limit - 9)) << "the limit counts the present contents";
  expectFileError(259, at("big.bin"));
  EXPECT_EQ(10u, big.getSize());

#ifndef _WIN32
  // A 32-bit Windows process seldom has a free gigabyte of address space in
  // one piece, so the read that fills one is tried natively only.
  ASSERT_TRUE(big.readAt(1, limit)) << "exactly 1 GiB is allowed";
  EXPECT_EQ(uint32_t(limit), big.getSize());
  // The file was only extended, not written, so its last byte must read as zero. Looking at the
  // final position shows that the block was filled to its full length.
  EXPECT_EQ(0, big.getU8(uint32_t(limit - 1)));
#endif
}

TEST_F(FileBinTest, FileSizeIsTheLengthOrZeroWithCode1) {
  makeSparse(local("sized.bin"), 12345);
  FileBin sized = fileAt("sized.bin");
  EXPECT_EQ(12345u, sized.fileSize());
  EXPECT_EQ(0, ErrorState.code);

  FileBin missing = fileAt("missing.bin");
  // A result of 0 is also the length of an empty file, so a caller has to look at ErrorState.code
  // to tell the two apart.
  EXPECT_EQ(0u, missing.fileSize());
  expectFileError(1, at("missing.bin"));
}

TEST_F(FileBinTest, SuccessSetsOnlyTheCode) {
  writeFile(local("data.bin"), "abc");
  FileBin data = fileAt("data.bin");
  // Leaves the traces of an earlier failure in all three fields. A success resets the code alone,
  // so domain and subject mean something only while the code is not 0.
  ErrorState.code = 99;
  ErrorState.domain = Arguments;
  ErrorState.subject.assign("earlier\\file.txt", detect);

  ASSERT_TRUE(data.readAt(0, 0));
  EXPECT_EQ(0, ErrorState.code);
  EXPECT_EQ(Arguments, ErrorState.domain);
  EXPECT_STREQ("earlier\\file.txt", ErrorState.subject.pathText().text());
}

TEST_F(FileBinTest, ResizeCutsAndExtendsAnExistingFile) {
  writeFile(local("data.bin"), "0123456789");
  FileBin data = fileAt("data.bin");
  ASSERT_TRUE(data.resizeFile(4));
  EXPECT_EQ("0123", readFile(local("data.bin")));
  // Growing from 4 to 6 adds two zero bytes; the digits 4 and 5 that were cut off before must not
  // come back.
  ASSERT_TRUE(data.resizeFile(6));
  EXPECT_EQ(std::string("0123\0\0", 6), readFile(local("data.bin")));

  FileBin missing = fileAt("missing.bin");
  EXPECT_FALSE(missing.resizeFile(4));
  expectFileError(1, at("missing.bin"));
  EXPECT_FALSE(fs::exists(local("missing.bin"))) << "the file must exist";
}

// One platform call that fails, and the code that the operation reports.
struct FaultCase {
  const char* name;
  Platform::Call call;
  int32_t code;
  bool onTarget;  // the target's path is reported, not the own one
  // Receives the object under test and the system path of a second file. Operations on the
  // object's own path ignore the second argument.
  std::function<bool(FileBin& own, const std::string& target)> operation;
};

class PlatformFaultTest : public FileBinTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PlatformFaultTest, ReportsItsCodeOnThePathConcerned) {
  const FaultCase& c = GetParam();
  writeFile(local("own.bin"), "0123456789");
  writeFile(local("target.bin"), "abcdefghij");
  FileBin own = fileAt("own.bin");
  own = bufferOf("XYZ");
  // Armed last, after the files and the object are prepared, so that the operation under test is
  // what meets the fault.
  Platform::failCall(c.call, 1);

  EXPECT_FALSE(c.operation(own, at("target.bin")));

  expectFileError(c.code, c.onTarget ? at("target.bin") : at("own.bin"));
  EXPECT_EQ("XYZ", bytesOf(own));
  EXPECT_EQ("0123456789", readFile(local("own.bin"))) << "the own file is never written";
}

// An offset of 0 sets no position, so the position faults for reads, writeInto and save use offset
// 2 or 4. appendTo has no offset argument and still meets the position fault. The codes depend on
// the operation as well as on the call: a failed position gives 258 when reading, but 514 when
// writing or resizing. There is no open fault for the three writes, because a failed first open is
// tried again.
INSTANTIATE_TEST_SUITE_P(
    Codes, PlatformFaultTest,
    ::testing::Values(
        FaultCase{"ReadAtOpen", Platform::callOpen, 1, false,
                  [](FileBin& f, const std::string&) { return f.readAt(0, 0); }},
        FaultCase{"ReadAtPosition", Platform::callPosition, 258, false,
                  [](FileBin& f, const std::string&) { return f.readAt(2, 3); }},
        FaultCase{"ReadAtRead", Platform::callRead, 257, false,
                  [](FileBin& f, const std::string&) { return f.readAt(2, 3); }},
        FaultCase{"AppendAtOpen", Platform::callOpen, 1, false,
                  [](FileBin& f, const std::string&) { return f.appendAt(0, 0); }},
        FaultCase{"AppendAtPosition", Platform::callPosition, 258, false,
                  [](FileBin& f, const std::string&) { return f.appendAt(2, 3); }},
        FaultCase{"AppendAtRead", Platform::callRead, 257, false,
                  [](FileBin& f, const std::string&) { return f.appendAt(0, 3); }},
        FaultCase{"FileSizeOpen", Platform::callOpen, 1, false,
                  [](FileBin& f, const std::string&) { return f.fileSize() != 0; }},
        FaultCase{"ResizeOpen", Platform::callOpen, 1, false,
                  [](FileBin& f, const std::string&) { return f.resizeFile(4); }},
        FaultCase{"ResizePosition", Platform::callPosition, 514, false,
                  [](FileBin& f, const std::string&) { return f.resizeFile(4); }},
        FaultCase{"ResizeSetEnd", Platform::callSetEnd, 5, false,
                  [](FileBin& f, const std::string&) { return f.resizeFile(4); }},
        FaultCase{"WriteIntoPosition", Platform::callPosition, 514, true,
                  [](FileBin& f, const std::string& t) { return f.writeInto(t.c_str(), 4, 0, 0); }},
        FaultCase{"WriteIntoWrite", Platform::callWrite, 513, true,
                  [](FileBin& f, const std::string& t) { return f.writeInto(t.c_str(), 4, 0, 0); }},
        FaultCase{"SavePosition", Platform::callPosition, 514, true,
                  [](FileBin& f, const std::string& t) { return f.save(t.c_str(), 4, 0, 0); }},
        FaultCase{"SaveWrite", Platform::callWrite, 513, true,
                  [](FileBin& f, const std::string& t) { return f.save(t.c_str(), 0, 0, 0); }},
        FaultCase{"AppendToPosition", Platform::callPosition, 514, true,
                  [](FileBin& f, const std::string& t) { return f.appendTo(t.c_str(), 0, 0); }},
        FaultCase{"AppendToWrite", Platform::callWrite, 513, true,
                  [](FileBin& f, const std::string& t) { return f.appendTo(t.c_str(), 0, 0); }}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(FileBinTest, AFailedWriteLeavesTheTargetAsThePlatformLeftIt) {
  writeFile(local("target.bin"), "abcdefghij");
  FileBin own = fileAt("own.bin");
  own = bufferOf("XYZ");

  Platform::failCall(Platform::callPosition, 1);
  EXPECT_FALSE(own.writeInto(at("target.bin").c_str(), 4, 0, 0));
  EXPECT_EQ("abcdefghij", readFile(local("target.bin"))) << "nothing written without a position";

  // save creates the target anew before it writes, so a failed write has already cost the old
  // bytes. writeInto above keeps them, since its position is set before anything is written.
  Platform::failCall(Platform::callWrite, 1);
  EXPECT_FALSE(own.save(at("target.bin").c_str(), 0, 0, 0));
  EXPECT_EQ("", readFile(local("target.bin"))) << "created empty, then the write failed";
}

TEST_F(FileBinTest, AnOffsetOfZeroSetsNoPosition) {
  writeFile(local("data.bin"), "0123456789");
  FileBin data = fileAt("data.bin");
  // The fault stays armed through three calls with offset 0. They work on the object's own file:
  // four bytes are read, written back, and then saved as the whole file. The range from offset 1
  // is therefore valid, and the final 258 can come only from the position call.
  Platform::failCall(Platform::callPosition, 1);
  EXPECT_TRUE(data.readAt(0, 4));
  EXPECT_TRUE(data.writeInto(0, 0, 0));
  EXPECT_TRUE(data.save(0, 0, 0));
  EXPECT_FALSE(data.readAt(1, 0)) << "the fault is still armed: no position was set";
  expectFileError(258, at("data.bin"));
}

// A read large enough to take a fresh block: the position is set first, so
// its failure leaves the old contents whole.
TEST_F(FileBinTest, AFailedPositionKeepsTheOldContents) {
  // The range from 1 to 300001 lies inside 400000 bytes, so the range check passes and code 258
  // must come from the failed position.
  makeSparse(local("large.bin"), 400000);
  FileBin data = fileAt("large.bin");
  data = bufferOf(pattern(1000));
  Platform::failCall(Platform::callPosition, 1);
  EXPECT_FALSE(data.readAt(1, 300000));
  expectFileError(258, at("large.bin"));
  EXPECT_EQ(pattern(1000), bytesOf(data));
  // The read above used up the first fault, so the append needs its own.
  Platform::failCall(Platform::callPosition, 1);
  EXPECT_FALSE(data.appendAt(1, 300000));
  EXPECT_EQ(pattern(1000), bytesOf(data));
}

TEST_F(FileBinTest, ARangeOutsideTheContentsFailsWith2BeforeAnyOpen) {
  FileBin own = fileAt("own.bin");
  own = bufferOf("abcdef");
  struct {
    uint32_t from;
    // The contents are 6 bytes long. Start 7 lies beyond them even with length 0, 5 plus 2 and 0
    // plus 7 both end at 7, and UINT32_MAX plus 2 wraps to 1 in 32 bits, which a plain sum would
    // accept. Start 6 with length 0 is still valid, as the write cases further down show.
    uint32_t length;
  } ranges[] = {{7, 0}, {5, 2}, {0, 7}, {UINT32_MAX, 2}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(testing::Message() << "from " << r.from << " length " << r.length);
    Platform::failCall(Platform::callOpen, 1);
    EXPECT_FALSE(own.writeInto(at("a.bin").c_str(), 0, r.from, r.length));
    // The error names the target, although the fault lies in the range of the contents and no
    // target was made.
    expectFileError(2, at("a.bin"));
    EXPECT_FALSE(own.save(at("b.bin").c_str(), 0, r.from, r.length));
    expectFileError(2, at("b.bin"));
    EXPECT_FALSE(own.appendTo(at("c.bin").c_str(), r.from, r.length));
    expectFileError(2, at("c.bin"));
    EXPECT_EQ(0u, own.fileSize()) << "the armed open fault is still waiting";
  }
  EXPECT_FALSE(fs::exists(local("a.bin")) || fs::exists(local("b.bin")) ||
               fs::exists(local("c.bin")));
}

TEST_F(FileBinTest, ATargetThatCannotBeOpenedFailsWith1) {
  writeFile(local("plain.bin"), "x");
  fs::create_directory(local("adir"));
  FileBin own = fileAt("own.bin");
  own = bufferOf("abc");
  // Below a file no directory can be made; a directory cannot be opened as a file.
  std::vector<std::string> targets = {at("adir"), at("plain.bin\\sub\\out.bin")};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(own.writeInto(target.c_str(), 0, 0, 0));
    expectFileError(1, target);
    EXPECT_FALSE(own.save(target.c_str(), 0, 0, 0));
    expectFileError(1, target);
    EXPECT_FALSE(own.appendTo(target.c_str(), 0, 0));
    expectFileError(1, target);
  }
  EXPECT_STREQ("out.bin", ErrorState.subject.fileName().pathText().text());
}

TEST_F(FileBinTest, AFailedFirstOpenIsTriedOnceMore) {
  FileBin own = fileAt("own.bin");
  own = bufferOf("abc");
  // Only the first open fails. The second try is also what lets a write succeed once the missing
  // folders of its target have been made.
  Platform::failCall(Platform::callOpen, 1);
  EXPECT_TRUE(own.writeInto(at("out.bin").c_str(), 0, 0, 0));
  EXPECT_EQ("abc", readFile(local("out.bin")));
}

enum WriteKind { intoKind, saveKind, appendKind };

// One write from the contents "abcdef". A length of 0 takes everything from the start position to
// the end of the contents, and the offset has no part in the append cases.
struct WriteCase {
  const char* name;
  WriteKind kind;
  uint64_t offset;
  uint32_t from;
  uint32_t length;
  std::string expected;  // the target file afterwards; it held "0123456789"
};

class WriteRangeTest : public FileBinTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteRangeTest, WritesTheRangeWhereItBelongs) {
  const WriteCase& c = GetParam();
  writeFile(local("target.bin"), "0123456789");
  FileBin own = fileAt("own.bin");
  own = bufferOf("abcdef");
  std::string target = at("target.bin");

  bool done = c.kind == intoKind   ? own.writeInto(target.c_str(), c.offset, c.from, c.length)
              : c.kind == saveKind ? own.save(target.c_str(), c.offset, c.from, c.length)
                                   : own.appendTo(target.c_str(), c.from, c.length);

  EXPECT_TRUE(done);
  EXPECT_EQ(0, ErrorState.code);
  EXPECT_EQ(c.expected, readFile(local("target.bin")));
  EXPECT_EQ("abcdef", bytesOf(own)) << "writes never change the contents";
}

// IntoPartInside takes "bc" from position 1 and puts it over "23", which gives 01bc456789.
// IntoAfterAGap starts at 12 in a file of 10, so positions 10 and 11 become zero bytes.
// SaveAtAnOffset gives two zero bytes and "def", because save starts a new file and keeps nothing
// in front of the offset. IntoNothingFromTheEnd starts exactly at the end of the contents, which
// is allowed and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Ranges, WriteRangeTest,
    ::testing::Values(WriteCase{"IntoAllAtStart", intoKind, 0, 0, 0, "abcdef6789"},
                      WriteCase{"IntoPartInside", intoKind, 2, 1, 2, "01bc456789"},
                      WriteCase{"IntoPastTheEndExtends", intoKind, 8, 0, 0, "01234567abcdef"},
                      WriteCase{"IntoAfterAGap", intoKind, 12, 4, 2,
                                std::string("0123456789\0\0ef", 14)},
                      WriteCase{"IntoNothingFromTheEnd", intoKind, 3, 6, 0, "0123456789"},
                      WriteCase{"SaveReplacesTheFile", saveKind, 0, 0, 0, "abcdef"},
                      WriteCase{"SaveAtAnOffset", saveKind, 2, 3, 0, std::string("\0\0def", 5)},
                      WriteCase{"SaveNothingLeavesAnEmptyFile", saveKind, 0, 6, 0, ""},
                      WriteCase{"AppendAll", appendKind, 0, 0, 0, "0123456789abcdef"},
                      WriteCase{"AppendPart", appendKind, 0, 4, 1, "0123456789e"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(FileBinTest, SaveOverALongerFileLeavesOnlyTheBytesWritten) {
  writeFile(local("target.bin"), pattern(1000));
  // The object's own path is the target, so this goes through the save overload without a target
  // argument: 1000 old bytes must shrink to 10.
  FileBin own = fileAt("target.bin");
  own = bufferOf("0123456789");
  ASSERT_TRUE(own.save(0, 0, 0));
  EXPECT_EQ("0123456789", readFile(local("target.bin")));
}

TEST_F(FileBinTest, WritingNothingCreatesAMissingTarget) {
  FileBin own = fileAt("own.bin");
  own = bufferOf("abc");
  // Start 3 is the end of the contents, so the length of 0 means no bytes at all, yet the target
  // is still opened and created.
  ASSERT_TRUE(own.writeInto(at("new.bin").c_str(), 0, 3, 0));
  EXPECT_TRUE(fs::exists(local("new.bin")));
  EXPECT_EQ("", readFile(local("new.bin")));
}

TEST_F(FileBinTest, EveryTargetFormWritesThePathText) {
  FileBin own = fileAt("target.bin");
  own = bufferOf("abcdef");
  std::string target = at("target.bin");
  FileBin other = fileAt("target.bin");
  // The order counts: five forms of writeInto, five of save and five of appendTo, so that i / 5
  // picks the expected file below. Each form takes "cde", from position 2 with length 3, and the
  // first two groups put it at offset 1. Passing another FileBin uses only its path; its contents
  // play no part.
  std::vector<std::function<bool()>> forms = {
      [&] { return own.writeInto(target.c_str(), 1, 2, 3); },
      [&] { return own.writeInto(String(target.c_str()), 1, 2, 3); },
      [&] { return own.writeInto(Dir(target.c_str(), false, file), 1, 2, 3); },
      [&] { return own.writeInto(other, 1, 2, 3); },
      [&] { return own.writeInto(1, 2, 3); },
      [&] { return own.save(target.c_str(), 1, 2, 3); },
      [&] { return own.save(String(target.c_str()), 1, 2, 3); },
      [&] { return own.save(Dir(target.c_str(), false, file), 1, 2, 3); },
      [&] { return own.save(other, 1, 2, 3); },
      [&] { return own.save(1, 2, 3); },
      [&] { return own.appendTo(target.c_str(), 2, 3); },
      [&] { return own.appendTo(String(target.c_str()), 2, 3); },
      [&] { return own.appendTo(Dir(target.c_str(), false, file), 2, 3); },
      [&] { return own.appendTo(other, 2, 3); },
      [&] { return own.appendTo(2, 3); },
  };
  std::string expectations[] = {"0cde456789", std::string("\0cde", 4), "0123456789cde"};
  for (size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(i);
    // Written afresh before each form, because the previous one has changed the target.
    writeFile(local("target.bin"), "0123456789");
    ASSERT_TRUE(forms[i]());
    EXPECT_EQ(expectations[i / 5], readFile(local("target.bin")));
  }
}

TEST_F(FileBinTest, WritingAboveFourGigabytesUsesTheWholeOffset) {
  const uint64_t fiveGiB = 5ull << 30;
  // The low 32 bits of this offset are 0x10. An offset cut to 32 bits would put HELLO near the
  // start of the file, which is why position 0x10 is read back as well.
  const uint64_t offset = (4ull << 30) + 0x10;
  makeSparse(local("huge.bin"), fiveGiB);
  FileBin huge = fileAt("huge.bin");
  huge = bufferOf("HELLO");

  ASSERT_TRUE(huge.writeInto(offset, 0, 0));
  EXPECT_EQ(fiveGiB, huge.fileSize());
  ASSERT_TRUE(huge.readAt(offset, 5));
  EXPECT_EQ("HELLO", bytesOf(huge));
  ASSERT_TRUE(huge.readAt(0x10, 5));
  EXPECT_EQ(std::string(5, '\0'), bytesOf(huge)) << "the low word alone must not be used";

  huge = bufferOf("END");
  // Starts one byte past the end: one gap byte and three letters bring the length to 5 GiB + 4.
  // The append after it must start exactly there, so a read from that offset to the end gives END
  // alone.
  ASSERT_TRUE(huge.writeInto(fiveGiB + 1, 0, 0));
  EXPECT_EQ(fiveGiB + 4, huge.fileSize());
  ASSERT_TRUE(huge.appendTo(0, 0));
  ASSERT_TRUE(huge.readAt(fiveGiB + 4, 0));
  EXPECT_EQ("END", bytesOf(huge));
}

// Runs each test with the folder's work directory as the current one, so that relative targets
// land in a known place and stray folders show up there. The tests also check that the current
// directory is the same after each operation.
class DirectoriesTest : public FileBinTest {
 protected:
  void SetUp() override {
    FileBinTest::SetUp();
    fs::create_directory(local("work"));
    inWork.reset(new TestSupport::CurrentDirectory(local("work")));
  }
  void TearDown() override {
    // Released before the base class cleans up and while the temporary folder still exists, so
    // that the process does not stand inside a folder about to go.
    inWork.reset();
    FileBinTest::TearDown();
  }
  std::unique_ptr<TestSupport::CurrentDirectory> inWork;
};

TEST_F(DirectoriesTest, MakeDirectoriesFollowsEachStepOfThePath) {
  struct {
    const char* path;
    PathKind kind;
    std::vector<std::string> made;  // below the folder
    std::vector<std::string> notMade;
  } cases[] = {
      {"a\\b\\c", directory, {"work/a/b/c"}, {}},
      {"p\\q\\name.bin", file, {"work/p/q"}, {"work/p/q/name.bin"}},
      {"x\\..\\y\\", directory, {"work/x", "work/y"}, {"work/x/y"}},
      {".\\dot\\.\\inner", directory, {"work/dot/inner"}, {}},
      {"..\\beside", directory, {"beside"}, {"work/beside"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fs::path before = fs::current_path();
    makeDirectories(Dir(c.path, false, c.kind));
    EXPECT_EQ(before, fs::current_path());
    for (const std::string& made : c.made) {
      EXPECT_TRUE(fs::is_directory(local(made))) << made;
    }
    for (const std::string& absent : c.notMade) {
      EXPECT_FALSE(fs::exists(local(absent))) << absent;
    }
  }
}

TEST_F(DirectoriesTest, ADriveDesignatorStartsAtThatDrivesRoot) {
  // An absolute path, so none of its levels may appear below the current directory.
  std::string absolute = at("from\\root\\");
  makeDirectories(Dir(absolute.c_str(), false, directory));
  EXPECT_TRUE(fs::is_directory(local("from/root")));
  EXPECT_FALSE(fs::exists(local("work/from")));
  EXPECT_EQ(fs::path(local("work")), fs::current_path());
}

TEST_F(DirectoriesTest, AnUnreachableDriveCreatesNothingElsewhere) {
#ifdef _WIN32
  const char* elsewhere = "Q:\\lost\\dirs\\";  // no such drive, most likely
#else
  const char* elsewhere = "C:\\lost\\dirs\\";  // only Z: exists here
#endif
  makeDirectories(Dir(elsewhere, false, directory));
  // If the drive were dropped, the rest of the path could be made below the current directory.
  // Both levels are checked, so that skipping the first one would also be noticed.
  EXPECT_FALSE(fs::exists(local("work/lost")));
  EXPECT_FALSE(fs::exists(local("work/dirs")));
  EXPECT_EQ(fs::path(local("work")), fs::current_path());
}

// Texts of the same folders in other forms: each is made where it names,
// never below the current directory, and the current directory stays.
TEST_F(DirectoriesTest, EveryFormOfStartIsMadeAbsoluteFirst) {
  std::string drive = at("work").substr(0, 2);   // the drive of the current directory
  std::string rooted = at("up\\x\\").substr(2);  // \...\up\x\ from the root
  struct {
    std::string path;
    std::vector<std::string> made;  // below the folder
  } cases[] = {
      {drive + "dr\\b\\", {"work/dr/b"}},
      {"\\\\?\\" + at("long\\x\\"), {"long/x"}},
      {drive + "\\..\\..\\" + rooted.substr(1), {"up/x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    makeDirectories(Dir(c.path.c_str(), false, directory));
    EXPECT_EQ(fs::path(local("work")), fs::current_path());
    for (const std::string& made : c.made) {
      EXPECT_TRUE(fs::is_directory(local(made))) << made;
    }
  }
  EXPECT_FALSE(fs::exists(local("work/long")));
  EXPECT_FALSE(fs::exists(local("work/up")));
  EXPECT_FALSE(fs::exists(local("work/x")));
}

// A level that cannot be made (a name longer than any folder's) takes the
// levels made before it away again; so does a target that still cannot be
// opened once its folders are there.
TEST_F(DirectoriesTest, AFailureLeavesNoFolderBehind) {
  const std::string tooLong(300, 'n');
  writeFile(local("work/blocker"), "a file in the way");
  // The first two fail at the long name, once relative and once absolute. The third makes fresh,
  // leaves it again with .. and then meets a file where a folder is needed, so fresh has to be
  // removed although it is no parent of the level that failed.
  std::vector<std::string> paths = {"fresh\\inner\\" + tooLong + "\\deeper\\",
                                    at("work\\fresh\\inner\\" + tooLong + "\\"),
                                    "fresh\\..\\blocker\\inner\\"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    makeDirectories(Dir(path.c_str(), false, directory));
    EXPECT_FALSE(fs::exists(local("work/fresh")));
    EXPECT_EQ("a file in the way", readFile(local("work/blocker")));
    EXPECT_EQ(fs::path(local("work")), fs::current_path());
  }
  // Taken away so that the emptiness of work can stand as the check in the loop below.
  fs::remove(local("work/blocker"));
  FileBin own;
  own = bufferOf("abc");
  // The first target fails while its folders are being made. The second has the long name as the
  // file itself, so fresh\inner can be made and it is the open that fails; the new folders must go
  // in both cases.
  for (const std::string& target :
       {"fresh\\inner\\" + tooLong + "\\f.bin", "fresh\\inner\\" + tooLong}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(own.writeInto(target.c_str(), 0, 0, 0));
    EXPECT_EQ(1, ErrorState.code);
    EXPECT_FALSE(own.save(target.c_str(), 0, 0, 0));
    EXPECT_TRUE(fs::is_empty(local("work")));
  }
  // A folder that was there before stays.
  fs::create_directory(local("work/kept"));
  // Only the level made by this call, new, is removed again. A clean-up that took away every empty
  // parent would delete kept too.
  EXPECT_FALSE(own.writeInto(("kept\\new\\" + tooLong).c_str(), 0, 0, 0));
  EXPECT_TRUE(fs::is_directory(local("work/kept")));
  EXPECT_TRUE(fs::is_empty(local("work/kept")));
}

TEST_F(DirectoriesTest, DriveRelativeAndLongFormTargetsAreWritten) {
  FileBin own;
  own = bufferOf("abc");
  // Drive letter and colon without a separator, so the path counts from the current directory on
  // that drive, which is work.
  std::string driveRelative = at("work").substr(0, 2) + "dr\\b\\f.bin";
  ASSERT_TRUE(own.writeInto(driveRelative.c_str(), 0, 0, 0));
  EXPECT_EQ("abc", readFile(local("work/dr/b/f.bin")));
  EXPECT_EQ(fs::path(local("work")), fs::current_path());

  std::string longForm = "\\\\?\\" + at("lng\\d\\out.bin");
#ifdef _WIN32
  ASSERT_TRUE(own.writeInto(longForm.c_str(), 0, 0, 0));
  EXPECT_EQ("abc", readFile(local("lng/d/out.bin")));
#else
  // The Linux platform opens no \\?\ path: the folders made for it go again.
  EXPECT_FALSE(own.writeInto(longForm.c_str(), 0, 0, 0));
  EXPECT_FALSE(fs::exists(local("lng")));
#endif
}

TEST_F(DirectoriesTest, WritesCreateTheMissingDirectoriesOfTheTarget) {
  FileBin own;
  own = bufferOf("abc");
  ASSERT_TRUE(own.writeInto("sub\\dir\\out.bin", 0, 0, 0));
  EXPECT_EQ("abc", readFile(local("work/sub/dir/out.bin")));
  ASSERT_TRUE(own.save(at("deep/er/out.bin").c_str(), 0, 0, 0));
  EXPECT_EQ("abc", readFile(local("deep/er/out.bin")));
  // Start 1 with length 0 appends "bc". The target is missing, so the appended bytes are the whole
  // file.
  ASSERT_TRUE(own.appendTo("more\\out.bin", 1, 0));
  EXPECT_EQ("bc", readFile(local("work/more/out.bin")));
  EXPECT_EQ(fs::path(local("work")), fs::current_path());

  // The dot in the last part makes this a file path, so the member form makes made\here and leaves
  // f.bin out.
  FileBin member("made\\here\\f.bin", false, detect);
  member.makeDirectories();
  EXPECT_TRUE(fs::is_directory(local("work/made/here")));
  EXPECT_FALSE(fs::exists(local("work/made/here/f.bin")));
}

// The path value drops a target's leading separators; the writes reach the
// real target or make nothing.
TEST_F(DirectoriesTest, WritesFromTheDrivesRootReachTheRealTarget) {
  FileBin own;
  own = bufferOf("abc");
  // Cutting off the two characters of the drive leaves a path that starts with a separator and
  // counts from the root. Read as a relative path, it would make its folders below work, which is
  // what the later check for an empty work rules out.
  std::string fromRoot = at("rooted\\dir\\out.bin").substr(2);  // no drive
  ASSERT_EQ('\\', fromRoot[0]);
  ASSERT_TRUE(own.writeInto(fromRoot.c_str(), 0, 0, 0));
  EXPECT_EQ("abc", readFile(local("rooted/dir/out.bin")));
  ASSERT_TRUE(own.save((at("saved\\out.bin").substr(2)).c_str(), 0, 0, 0));
  EXPECT_EQ("abc", readFile(local("saved/out.bin")));
  EXPECT_TRUE(fs::is_empty(local("work"))) << "no stray folder below the current one";
  EXPECT_EQ(fs::path(local("work")), fs::current_path());
}

TEST_F(DirectoriesTest, ANetworkTargetThatCannotBeOpenedMakesNothing) {
  FileBin own;
  own = bufferOf("abc");
  // The same target with both kinds of separator. The error must show the backslash form with both
  // leading separators, and no folder named after the server may appear below the current
  // directory.
  const char* targets[] = {"\\\\nosuchserver\\share\\dir\\out.bin",
                           "//nosuchserver/share/dir/out.bin"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(own.writeInto(target, 0, 0, 0));
    expectFileError(1, "\\\\nosuchserver\\share\\dir\\out.bin");  // the network root kept
    EXPECT_FALSE(own.appendTo(target, 0, 0));
    EXPECT_TRUE(fs::is_empty(local("work")));
  }
}

TEST(RoundUp, GivesTheNextMultiple) {
  struct {
    uint32_t value, multiple, expected;
  } cases[] = {{0, 2, 0},          {1, 2, 2}, {2, 2, 2},         {5, 4, 8}, {2048, 2048, 2048},
               {2049, 2048, 4096}, {7, 0, 7}, {UINT32_MAX, 2, 0}};  // u32 arithmetic wraps
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, roundUp(c.value, c.multiple)) << c.value << " to " << c.multiple;
  }
}

TEST_F(FileBinTest, PadToMultipleAppendsZeroBytes) {
  struct {
    const char* contents;
    uint32_t n;
    uint32_t size;
  } cases[] = {{"abcde", 4, 8}, {"abcd", 4, 4}, {"", 16, 0}, {"abc", 0, 3}, {"abc", 1, 3}};
  for (const auto& c : cases) {
    FileBin padded;
    padded = bufferOf(c.contents);
    padded.padToMultiple(c.n);
    std::string expected(c.contents);
    expected.resize(c.size, '\0');
    EXPECT_EQ(expected, bytesOf(padded)) << c.contents << " to " << c.n;
  }
}

TEST_F(FileBinTest, CopyToMovesTheWholeFileInChunks) {
  const size_t chunk = 0xA00000;
  // The lengths sit at the edges of the chunk: nothing, a single byte, one and two full chunks
  // with no remainder, and two chunks with one byte left for a third round.
  std::vector<size_t> lengths = {0, 1, chunk, 2 * chunk, 2 * chunk + 1};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    std::string bytes = pattern(length);
    writeFile(local("source.bin"), bytes);
    writeFile(local("copy.bin"), pattern(3 * chunk));  // longer: must be replaced
    FileBin source = fileAt("source.bin");
    source = bufferOf("kept");
    ASSERT_TRUE(source.copyTo(at("copy.bin").c_str()));
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts on a failure, up to
    // about 20 MiB each.
    EXPECT_TRUE(readFile(local("copy.bin")) == bytes);
    EXPECT_EQ("kept", bytesOf(source)) << "a working object moves the bytes";
  }
}

TEST_F(FileBinTest, CopyToTakesEveryDestinationForm) {
  writeFile(local("source.bin"), "payload");
  fs::create_directory(local("into"));
  FileBin source = fileAt("source.bin");
  std::string copy = at("copy.bin");
  // A destination of kind directory receives the source's own file name, so into becomes
  // into/source.bin. backup takes no destination and adds .bak to the full name.
  std::vector<std::pair<std::function<bool()>, std::string>> forms = {
      {[&] { return source.copyTo(copy.c_str()); }, "copy.bin"},
      {[&] { return source.copyTo(String(copy.c_str())); }, "copy.bin"},
      {[&] { return source.copyTo(Dir(copy.c_str(), false, file)); }, "copy.bin"},
      {[&] { return source.copyTo(fileAt("copy.bin")); }, "copy.bin"},
      {[&] { return source.copyTo(Dir(at("into").c_str(), false, directory)); }, "into/source.bin"},
      {[&] { return source.backup(); }, "source.bin.bak"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.second);
    // Several forms share copy.bin, so the earlier copy is removed first; otherwise it could pass
    // for the result of this one. Removing a file that is not there does no harm.
    fs::remove(local(form.second));
    ASSERT_TRUE(form.first());
    EXPECT_EQ("payload", readFile(local(form.second)));
  }
}

TEST_F(FileBinTest, CopyToRefusesItselfAndAMissingSource) {
  writeFile(local("source.bin"), "payload");
  FileBin source = fileAt("source.bin");
  // The texts that lead to the source itself: no copy, and the record of
  // the last failure is left as it was.
  fs::create_directory(local("sub"));
  // The second spelling goes down into sub and back up, so its text differs while it names the
  // same file. Comparing the texts alone would miss it, and a copy would then overwrite its own
  // source.
  std::vector<std::string> spellings = {at("source.bin"), at("sub") + "\\..\\source.bin"};
#ifdef _WIN32
  spellings.push_back(at("SOURCE.BIN"));
#endif
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    // Puts a known failure into the record, so that an unchanged record can be told from one that
    // was cleared or set anew.
    setFileError(258, "earlier\\file.bin");
    EXPECT_FALSE(source.copyTo(spelling.c_str()));
    expectFileError(258, "earlier\\file.bin");
    EXPECT_EQ("payload", readFile(local("source.bin")));
  }

  FileBin missing = fileAt("missing.bin");
  EXPECT_FALSE(missing.copyTo(at("copy.bin").c_str()));
  expectFileError(1, at("missing.bin"));
  EXPECT_FALSE(fs::exists(local("copy.bin"))) << "no empty copy of a missing file";
}

TEST_F(FileBinTest, BackupRefusesABackupThatIsTheFileItself) {
  writeFile(local("source.bin"), "payload");
  std::error_code linked;
  // The two names differ but lead to the same data, so comparing full paths cannot reveal it.
  // Creating the backup anew would empty the source before it could be read.
  fs::create_hard_link(local("source.bin"), local("source.bin.bak"), linked);
  if (linked) {
    GTEST_SKIP() << "no hard links here";
  }
  FileBin source = fileAt("source.bin");
  ErrorState.code = 0;
  EXPECT_FALSE(source.backup());
  EXPECT_EQ(0, ErrorState.code) << "no failure of the disk to report";
  EXPECT_EQ("payload", readFile(local("source.bin")));
}

TEST_F(FileBinTest, OperatorsActOnThePathOrTheContents) {
  FileBin a("dir\\a.bin", false, detect);
  a = bufferOf("abc");
  Dir other("dir\\b.bin", false, detect);

  FileBin b(a);
  EXPECT_TRUE(b == a);
  // The type of the right side chooses what is compared: a FileBin or Buffer compares the
  // contents, a Dir the path. The cast is needed because a FileBin would otherwise select the
  // comparison of contents.
  EXPECT_TRUE(b == static_cast<const Dir&>(a));
  b = other;
  EXPECT_TRUE(b == other);
  EXPECT_TRUE(b != static_cast<const Dir&>(a));
  EXPECT_TRUE(b == a) << "a path assignment keeps the contents";
  b = bufferOf("xyz");
  EXPECT_TRUE(b != a);
  EXPECT_TRUE(b == bufferOf("xyz"));
  EXPECT_TRUE(b != bufferOf("xy"));
  EXPECT_TRUE(b == other) << "a contents assignment keeps the path";
  // Assigning a whole FileBin takes over both path and contents, unlike the two partial
  // assignments above.
  b = a;
  EXPECT_TRUE(b == a);
  EXPECT_TRUE(b == static_cast<const Dir&>(a));

  b += bufferOf("de");
  EXPECT_EQ("abcde", bytesOf(b));
  // The sum is a new value, and the check after it makes sure that b itself has not grown.
  EXPECT_EQ("abcde!", bytesOf(b + bufferOf("!")));
  EXPECT_EQ("abcde", bytesOf(b));

  FileBin path("base\\", false, detect);
  path += Dir("one\\two\\", false, directory);
  EXPECT_STREQ("base\\one\\two\\", path.pathText().text());
  path -= 2;
  EXPECT_STREQ("base\\", path.pathText().text());
}

}  // namespace
}  // namespace Quendral

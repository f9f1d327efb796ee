/*
 * Checks FileTxt against real files in a temporary directory: what ends up on disk, what the text
 * holds afterwards, and what ErrorState reports. The fixture supplies paths and ready-made texts,
 * while expectFileError and expectText state the two outcomes most tests look for. Failures that
 * are hard to bring about on a real disk are injected through Platform::failCall, and the fixture
 * disarms them after the test.
 */
#include "files/file_txt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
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

// An error on a file has to name its subject as well as its code, so the path is compared too and
// must be marked as a file.
void expectFileError(int32_t code, const std::string& pathText) {
  EXPECT_EQ(code, ErrorState.code);
  EXPECT_EQ(Files, ErrorState.domain);
  EXPECT_STREQ(pathText.c_str(), ErrorState.subject.pathText().text());
  EXPECT_EQ(1, ErrorState.subject.getFileFlag());
}

// The text is whole: its size, its bytes and the zero after them.
void expectText(const std::string& expected, const FileTxt& text) {
  EXPECT_EQ(expected.size(), text.getSize());
  EXPECT_EQ(expected, std::string(text.text(), text.getSize()));
  EXPECT_EQ(0, *text.dataAt(text.getSize())) << "the text keeps its terminating zero";
}

void setText(FileTxt& text, const char* bytes) {
  // The cast makes it the text that is assigned, not the path.
  static_cast<String&>(text).assign(bytes);
}

class FileTxtTest : public ::testing::Test {
 protected:
  // The subject and the domain are emptied along with the code, so that an expected error cannot
  // be met by what an earlier test left behind.
  void SetUp() override {
    ErrorState.code = 0;
    ErrorState.domain = noDomain;
    ErrorState.subject.assign("", detect);
  }
  // A fault that was armed but not reached would otherwise strike in the next test.
  void TearDown() override { Platform::clearFaults(); }

  std::string local(const std::string& name) const { return folder.file(name); }
  // The same file as local(), in the form the tested class takes; local() serves the helpers and
  // the standard library.
  std::string at(const std::string& name) const { return TestSupport::systemPath(local(name)); }
  // Only the object is made: the text is in memory and no file is written, so a test decides for
  // itself what is on disk.
  FileTxt textAt(const std::string& name, const char* text) const {
    FileTxt result(at(name).c_str(), false, file);
    setText(result, text);
    return result;
  }

  TestSupport::TemporaryDirectory folder;
};

TEST_F(FileTxtTest, ConstructionResetsTheErrorCode) {
  // A leftover code, to show that constructing the object clears it.
  ErrorState.code = 258;
  FileTxt log("log.txt", false, detect);
  EXPECT_EQ(0, ErrorState.code);
  EXPECT_STREQ("log.txt", log.pathText().text());
  EXPECT_EQ(1, log.getFileFlag());
  EXPECT_EQ(0u, log.getSize());

  FileTxt lower("Out\\LOG.TXT", true, detect);
  EXPECT_STREQ("out\\log.txt", lower.pathText().text());
  // A path given with a slash is kept with a backslash.
  FileTxt fromString(String("a/b.txt"), detect);
  EXPECT_STREQ("a\\b.txt", fromString.pathText().text());
  FileTxt fromDir(Dir("c\\d.txt", false, detect));
  EXPECT_STREQ("c\\d.txt", fromDir.pathText().text());

  FileTxt original = textAt("x.txt", "some text");
  FileTxt copy(original);
  expectText("some text", copy);
  // The copy must carry the path as well as the text, since the two come from separate bases.
  EXPECT_TRUE(Dir(at("x.txt").c_str(), false, file) == copy);
}

// One range of the six-byte text "abcdef" and what saving it must do to the file.
struct SaveCase {
  const char* name;
  uint32_t start;
  uint32_t length;
  int32_t code;          // 0: saved
  const char* expected;  // the file afterwards; it held "previous contents"
};

class SaveRangeTest : public FileTxtTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveRangeTest, WritesTheRangeIntoAFreshFileOrFailsWith2) {
  const SaveCase& c = GetParam();
  // At 17 bytes this is longer than any saved range, so old bytes left behind by a save that did
  // not empty the file would show.
  writeFile(local("out.txt"), "previous contents");
  FileTxt text = textAt("own.txt", "abcdef");

  EXPECT_EQ(c.code == 0, text.save(at("out.txt").c_str(), c.start, c.length));

  if (c.code == 0) {
    EXPECT_EQ(0, ErrorState.code);
  } else {
    expectFileError(c.code, at("out.txt"));
  }
  // For a refused range this expects the previous contents, which proves that the range is checked
  // before the file is emptied.
  EXPECT_EQ(c.expected, readFile(local("out.txt")));
  expectText("abcdef", text);
}

// The ranges sit on both sides of the limit of 6: 2 + 4 ends exactly there and is saved, 2 + 5
// goes one past it and fails. A start of 6 with length 0 is an empty remainder, not an error. In
// 32 bits, 3 + UINT32_MAX wraps to 2 and would look like a range inside the text, so the check has
// to withstand the overflow.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SaveRangeTest,
    ::testing::Values(SaveCase{"Whole", 0, 0, 0, "abcdef"},
                      SaveCase{"WholeByLength", 0, 6, 0, "abcdef"},
                      SaveCase{"FromStartToTheEnd", 2, 0, 0, "cdef"},
                      SaveCase{"RangeEndingAtTheEnd", 2, 4, 0, "cdef"},
                      SaveCase{"RangeInside", 1, 2, 0, "bc"},
                      SaveCase{"StartAtTheEndWritesNothing", 6, 0, 0, ""},
                      SaveCase{"RangePastTheEnd", 2, 5, 2, "previous contents"},
                      SaveCase{"LengthPastTheEnd", 0, 7, 2, "previous contents"},
                      SaveCase{"StartPastTheEnd", 7, 0, 2, "previous contents"},
                      SaveCase{"RangeThatWrapsAround", 3, UINT32_MAX, 2, "previous contents"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(FileTxtTest, SavingAnEmptyTextEmptiesTheFile) {
  writeFile(local("log.txt"), "an older and longer log");
  FileTxt log(at("log.txt").c_str(), false, detect);
  // An empty text is a valid thing to save: start 0 equals its size, and the older file must still
  // be emptied.
  EXPECT_TRUE(log.save(0, 0));
  EXPECT_EQ("", readFile(local("log.txt")));

  FileTxt fresh(at("fresh.txt").c_str(), false, detect);
  EXPECT_TRUE(fresh.save(0, 0));
  EXPECT_TRUE(fs::exists(local("fresh.txt")));
}

TEST_F(FileTxtTest, SaveCreatesMissingDirectories) {
  FileTxt text = textAt("own.txt", "line\r\n");
  ASSERT_TRUE(text.save(at("sub\\dir\\out.txt").c_str(), 0, 0));
  EXPECT_EQ("line\r\n", readFile(local("sub/dir/out.txt")));
}

TEST_F(FileTxtTest, SaveFailuresReportTheTarget) {
  // A plain file stands where the path needs a directory, so making the missing directories cannot
  // help and the open fails with 1.
  writeFile(local("plain"), "a file where a directory is wanted");
  FileTxt text = textAt("own.txt", "abc");
  std::string blocked = at("plain\\dir\\out.txt");
  EXPECT_FALSE(text.save(blocked.c_str(), 0, 0));
  expectFileError(1, blocked);
  EXPECT_STREQ("out.txt", ErrorState.subject.fileName().pathText().text());

  // The first write call fails, after the open has already succeeded.
  Platform::failCall(Platform::callWrite, 1);
  EXPECT_FALSE(text.save(at("out.txt").c_str(), 0, 0));
  expectFileError(513, at("out.txt"));
  EXPECT_EQ("", readFile(local("out.txt"))) << "created, and left empty by the failed write";
  expectText("abc", text);
}

TEST_F(FileTxtTest, EveryTargetFormSavesToThePathText) {
  std::string target = at("out.txt");
  // The target text, the own path and the other object's path name the same file, so one expected
  // result serves for the five forms of an operation.
  FileTxt text = textAt("out.txt", "0123456789");
  FileTxt other = textAt("out.txt", "");
  std::vector<std::function<bool()>> forms = {
      [&] { return text.save(target.c_str(), 3, 4); },
      [&] { return text.save(String(target.c_str()), 3, 4); },
      [&] { return text.save(Dir(target.c_str(), false, file), 3, 4); },
      [&] { return text.save(other, 3, 4); },
      [&] { return text.save(3, 4); },
      [&] { return text.appendTo(target.c_str(), 3, 4); },
      [&] { return text.appendTo(String(target.c_str()), 3, 4); },
      [&] { return text.appendTo(Dir(target.c_str(), false, file), 3, 4); },
      [&] { return text.appendTo(other, 3, 4); },
      [&] { return text.appendTo(3, 4); },
      [&] { return text.writeInto(target.c_str(), 1, 3, 4); },
      [&] { return text.writeInto(String(target.c_str()), 1, 3, 4); },
      [&] { return text.writeInto(Dir(target.c_str(), false, file), 1, 3, 4); },
      [&] { return text.writeInto(other, 1, 3, 4); },
      [&] { return text.writeInto(1, 3, 4); },
  };
  // One result for each group of five forms, picked by i / 5: save, appendTo, writeInto. Bytes 3
  // to 6 of the text are "3456"; written at offset 1 of "abcdef" they replace "bcde" and leave the
  // "a" and the "f".
  std::string expectations[] = {"3456", "abcdef3456", "a3456f"};
  for (size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(i);
    // Written anew for each form, since the one before has changed the file.
    writeFile(local("out.txt"), "abcdef");
    ASSERT_TRUE(forms[i]());
    EXPECT_EQ(expectations[i / 5], readFile(local("out.txt")));
  }
}

TEST_F(FileTxtTest, WriteIntoRefusesAPositionPastTheEnd) {
  FileTxt text = textAt("own.txt", "XY");
  // The file holds 6 bytes, so offset 6 extends it while 7 would leave a gap and is refused. The
  // last offset is 2 to the power 40, whose low 32 bits are 0: cut to 32 bits it would pass as the
  // start of the file.
  struct {
    uint64_t offset;
    bool written;
    const char* expected;
  } cases[] = {{0, true, "XY2345"},
               {4, true, "0123XY"},
               {6, true, "012345XY"},
               {7, false, "012345"},
               {uint64_t(1) << 40, false, "012345"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    writeFile(local("out.txt"), "012345");
    EXPECT_EQ(c.written, text.writeInto(at("out.txt").c_str(), c.offset, 0, 0));
    if (!c.written) {
      expectFileError(514, at("out.txt"));
    }
    EXPECT_EQ(c.expected, readFile(local("out.txt")));
  }
  ASSERT_TRUE(text.writeInto(at("new.txt").c_str(), 0, 0, 0)) << "a missing file is created";
  EXPECT_EQ("XY", readFile(local("new.txt")));
}

TEST_F(FileTxtTest, ReadsKeepTheTextTerminated) {
  writeFile(local("in.txt"), "first line\r\nsecond line\r\n");
  FileTxt text = textAt("in.txt", "an older, longer text of the object");
  // Ten bytes replace a longer text, so the zero has to move forward to the new end.
  ASSERT_TRUE(text.readAt(0, 10));
  expectText("first line", text);
  // Length 0 reads on to the end of the file: the 15 bytes from offset 10 join the 10 already
  // held.
  ASSERT_TRUE(text.appendAt(10, 0));
  expectText("first line\r\nsecond line\r\n", text);
  ASSERT_TRUE(text.readAt(12, 6));
  expectText("second", text);
  // The length comes from the file on disk, not from the six bytes of text now in memory.
  EXPECT_EQ(25u, text.fileSize());
}

TEST_F(FileTxtTest, AZeroByteInTheBytesReadFailsWith260) {
  writeFile(local("bin.dat"), std::string("ab\0cd", 5));
  FileTxt text = textAt("bin.dat", "kept");
  // The append puts its bytes behind "kept", so refusing them costs nothing of the old text.
  EXPECT_FALSE(text.appendAt(0, 0));
  expectFileError(260, at("bin.dat"));
  expectText("kept", text);

  // Bytes 1 to 3 are "b", zero and "c". They were read over the old text, so what remains is the
  // empty text and not "kept".
  EXPECT_FALSE(text.readAt(1, 3));
  expectFileError(260, at("bin.dat"));
  expectText("", text);

  EXPECT_TRUE(text.readAt(3, 2)) << "the bytes after the zero are text";
  expectText("cd", text);
}

TEST_F(FileTxtTest, ReadFailuresHaveTheirCodes) {
  writeFile(local("in.txt"), "0123456789");
  FileTxt text = textAt("in.txt", "kept");
  struct {
    Platform::Call call;
    uint64_t offset;
    uint64_t length;
    int32_t code;
  } cases[] = {{Platform::callOpen, 0, 0, 1},
               {Platform::callCount, 5, 6, 258},
               {Platform::callCount, 10, 0, 258},
               {Platform::callPosition, 2, 2, 258},
               {Platform::callRead, 2, 2, 257}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Platform::failCall(c.call, 1);
    EXPECT_FALSE(text.readAt(c.offset, c.length));
    expectFileError(c.code, at("in.txt"));
    // The size and the terminating zero survive even when the read itself fails.
    expectText("kept", text);
    // Disarmed before the next case, so that only that case's own fault is active.
    Platform::clearFaults();
  }
}

struct ReadCase {
  const char* name;
  std::string file;  // the bytes on disk
  // A callable, so that replacing reads and appends run through the same checks.
  std::function<bool(FileTxt&)> read;
  const char* first;  // the first field of the text read
};

// A file read into the text starts its line state again at the first line,
// whatever line it was on: no field of the old text is read after it.
TEST_F(FileTxtTest, AReadStartsTheLinesAgain) {
  // The second file has the same 20 bytes of length as the old text, so a change that was noticed
  // only by the size would be missed. The appended case keeps the old text in front, so its first
  // field is still "l1". The last file holds a zero byte and must fail; its null `first` marks
  // that.
  const ReadCase cases[] = {
      {"shorter file", "x\n", [](FileTxt& t) { return t.readAt(0, 0); }, "x"},
      {"file of the same size", "L1 A\nL2 B\nL3 C\nL4 D\n",
       [](FileTxt& t) { return t.readAt(0, 0); }, "L1"},
      {"range", "ab cd ef", [](FileTxt& t) { return t.readAt(3, 2); }, "cd"},
      {"appended", "tail", [](FileTxt& t) { return t.appendAt(0, 0); }, "l1"},
      {"failed read", std::string("zero\0byte", 9), [](FileTxt& t) { return t.readAt(0, 0); },
       nullptr},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(local("in.txt"), c.file);
    FileTxt text = textAt("in.txt", "l1 a\nl2 b\nl3 c\nl4 d\n");
    text.setDelimiters(" ", "");
    for (int i = 0; i < 3; ++i) {
      // Three steps lead from the first line to the fourth, whose first field "l4" must no longer
      // be found after the read.
      ASSERT_TRUE(text.nextLine());
    }
    EXPECT_EQ(c.first != nullptr, c.read(text));
    EXPECT_EQ(0u, text.getCursor());
    EXPECT_EQ(1u, text.getLineNumber());
    EXPECT_FALSE(text.checkText(0, "l4"));
    if (c.first != nullptr) {
      EXPECT_TRUE(text.checkText(0, c.first));
    } else {
      EXPECT_EQ(0u, text.getFieldCount()) << "the failed read left the empty text";
    }
  }
}

TEST_F(FileTxtTest, ACopyHoldsEveryByteAndTheLine) {
  FileTxt original = textAt("x.txt", "ab\ncd ef");
  original.setDelimiters(" ", "");
  ASSERT_TRUE(original.nextLine());
  // A zero as the first byte: a copy made up to the terminating zero would come out empty.
  original.editChar('\0', 0);
  FileTxt copy(original);
  FileTxt assigned;
  assigned = original;
  for (const FileTxt* other : {&copy, &assigned}) {
    EXPECT_EQ(original.getSize(), other->getSize());
    // Compared as memory, because a string comparison would stop at the first byte.
    EXPECT_EQ(0, memcmp(original.dataAt(0), other->dataAt(0), original.getSize()));
    // The second line starts after "ab" and its line feed, at position 3, and holds the two fields
    // "cd" and "ef".
    EXPECT_EQ(3u, other->getCursor());
    EXPECT_EQ(2u, other->getFieldCount());
  }
}

TEST_F(FileTxtTest, TheAppendLimitCountsTheText) {
  const uint64_t limit = 0x40000000;
  writeFile(local("big.txt"), "");
  // Resizing gives the file its length without the test having to write that many bytes.
  fs::resize_file(local("big.txt"), limit);
  FileTxt text = textAt("big.txt", "0123456789");
  // The range alone is 9 bytes below the limit, but with the 10 bytes already held the text would
  // be one byte above it. The refusal comes before the text is touched.
  EXPECT_FALSE(text.appendAt(0, limit - 9));
  expectFileError(259, at("big.txt"));
  expectText("0123456789", text);
}

TEST_F(FileTxtTest, PadToMultipleAppendsBlanks) {
  struct {
    const char* text;
    uint32_t n;
    // Five bytes grow to eight with three blanks. Sizes 4 and 0 are multiples already, and n = 0
    // changes nothing.
    const char* expected;
  } cases[] = {{"abcde", 4, "abcde   "}, {"abcd", 4, "abcd"}, {"", 8, ""}, {"ab", 0, "ab"}};
  for (const auto& c : cases) {
    FileTxt text;
    setText(text, c.text);
    text.padToMultiple(c.n);
    expectText(c.expected, text);
  }
}

TEST_F(FileTxtTest, SharedOperationsActOnTheOwnPath) {
  writeFile(local("data.txt"), "0123456789");
  // The text is empty, so the bytes found in the files below can only have come from the disk.
  FileTxt text = textAt("data.txt", "");
  ASSERT_TRUE(text.resizeFile(4));
  EXPECT_EQ("0123", readFile(local("data.txt")));
  ASSERT_TRUE(text.copyTo(at("copy.txt").c_str()));
  EXPECT_EQ("0123", readFile(local("copy.txt")));
  ASSERT_TRUE(text.copyTo(textAt("again.txt", "")));
  EXPECT_EQ("0123", readFile(local("again.txt")));
  ASSERT_TRUE(text.backup());
  EXPECT_EQ("0123", readFile(local("data.txt.bak")));

  FileTxt missing = textAt("missing.txt", "");
  // A missing file also has the length 0, so only the error code tells it from an empty one.
  EXPECT_EQ(0u, missing.fileSize());
  expectFileError(1, at("missing.txt"));

  FileTxt nested(at("made\\here\\f.txt").c_str(), false, detect);
  // The directories above the last component are made.
  nested.makeDirectories();
  EXPECT_TRUE(fs::is_directory(local("made/here")));
}

TEST_F(FileTxtTest, OperatorsCompareAndEditThePathOrTheText) {
  FileTxt a = textAt("a.txt", "text of a");
  FileTxt b("b\\", false, detect);
  EXPECT_TRUE(a == String("text of a"));
  EXPECT_TRUE(a != String("text of b"));
  Dir aPath(at("a.txt").c_str(), false, file);
  EXPECT_TRUE(a == aPath);
  // Compared from both sides, because here the plain Dir stands on the left and its own operator
  // is used.
  EXPECT_TRUE(aPath == a);
  EXPECT_TRUE(b != aPath);
  EXPECT_TRUE(aPath != b);

  b = a;
  EXPECT_TRUE(b == aPath);
  expectText("text of a", b);

  // Assigning a Dir replaces only the path; the text taken over from `a` must still be there.
  b = Dir("one\\", false, directory);
  expectText("text of a", b);
  b += "two\\three.txt";
  EXPECT_STREQ("one\\two\\three.txt", b.pathText().text());
  // Two components go, "three.txt" and then "two", which leads back to the path before the append.
  b -= 2;
  EXPECT_STREQ("one\\", b.pathText().text());
}

TEST_F(FileTxtTest, PrintShowsTheText) {
  FileTxt text;
  setText(text, "printed as it is\n");
  // The capture has to start before the printing, or the text would go to the real console.
  TestSupport::OutputCapture output;
  text.print();
  EXPECT_EQ("printed as it is\n", output.finish());
}

}  // namespace
}  // namespace Quendral

/*
 * Checks what the error report prints, what checkError returns and how many characters it reads.
 * The tests share the one global ErrorState: some fill it by hand through setRecord, others let
 * setFileError do it. runCheck then calls checkError with known input and captured output, and the
 * whole text is compared, not parts of it. Expected texts are written with backslashes and go
 * through shownForm where they show a path. The fixture's TearDown clears the shared record and
 * the platform's last transfer failure after each test.
 */
#include "error/error_state.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/faults.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

// Touches three fields only. The line number, argument index, bounds, tested text and reason keep
// what the test or the last TearDown left in them.
void setRecord(ErrorDomain domain, int32_t code, const char* subject, PathKind kind) {
  ErrorState.domain = domain;
  ErrorState.code = code;
  // The kind decides whether the last component counts as a file name. The same text typed as a
  // directory has an empty one.
  ErrorState.subject.assign(subject, kind);
}

// Runs checkError with "xy" waiting on standard input; gives what it printed,
// its result and the character left for the next reader.
struct Report {
  std::string output;
  bool result;
  // An int, as getchar gives, so that EOF stays apart from a character.
  int nextInput;
};

// The expected report with its paths as messages show them: on Linux with
// slashes (the reports hold no other backslash).
std::string shownForm(std::string text) {
  if (Platform::showsLinuxPaths()) {
    for (char& c : text) {
      if (c == '\\')
        c = '/';
    }
  }
  return text;
}

Report runCheck() {
  TestSupport::feedInput("xy");
  TestSupport::OutputCapture capture;
  bool result = checkError();
  // The capture ends before the result is handed back, so it holds what checkError printed and
  // nothing of the test framework's.
  std::string output = capture.finish();
  // Comes after checkError: 'x' means it read nothing, 'y' that it took one character.
  return {output, result, getchar()};
}

class ErrorStateTest : public ::testing::Test {
 protected:
  // A field added to ErrorState needs a line here too, or its value leaks into the next test.
  void TearDown() override {
    ErrorState.code = 0;
    ErrorState.domain = noDomain;
    ErrorState.argumentIndex = 0;
    ErrorState.minimum = 0;
    ErrorState.maximum = 0;
    ErrorState.lineNumber = 0;
    ErrorState.testedText.assign("");
    ErrorState.subject.assign("", detect);
    ErrorState.reason.assign("");
    // This value lives in the platform layer, outside ErrorState, and setFileError would turn a
    // leftover one into a reason line.
    Platform::setTransferFailure(0);
  }
};

// Codes 0 and -1 are both silent in the four domains tried, but 0 gives true and -1 gives false.
// The subject is filled in so that a report printed by mistake would show.
TEST_F(ErrorStateTest, NoErrorAndToldErrorsPrintAndReadNothing) {
  for (ErrorDomain domain : {noDomain, Arguments, Files, Images}) {
    setRecord(domain, 0, "a\\b.txt", file);
    Report zero = runCheck();
    EXPECT_TRUE(zero.result);
    EXPECT_EQ("", zero.output);
    EXPECT_EQ('x', zero.nextInput);

    setRecord(domain, -1, "a\\b.txt", file);
    Report told = runCheck();
    EXPECT_FALSE(told.result);
    EXPECT_EQ("", told.output);
    EXPECT_EQ('x', told.nextInput);
  }
}

struct FileCase {
  int32_t code;
  const char* subject;
  const char* expected;
};

TEST_F(ErrorStateTest, FileReportsNameThePathThenTheMessage) {
  const FileCase cases[] = {
      {1, "out\\log.txt", "File      out\\log.txt\nError: Impossible to open the file log.txt."},
      {2, "a.bin",
       "File      a.bin\nError: The specified position of the buffer of the object is too high."},
      {3, "a.bin",
       "File      a.bin\nError: Impossible to copy the file because no file is specified."},
      {4, "data\\in", "File      data\\in\nError: Dir data\\in doesn't exist."},
      {5, "x\\y.iso", "File      x\\y.iso\nError: Impossible to resize the file y.iso."},
      {257, "y.iso", "File      y.iso\nError: Impossible to read the file y.iso."},
      {258, "y.iso",
       "File      y.iso\nError: The specified position of the file y.iso is too high to read."},
      {259, "y.iso", "File      y.iso\nError: The length to read mustn't be higher than 1GB."},
      {260, "t\\notes.txt", "File      t\\notes.txt\nnotes.txt is not a text file."},
      {513, "y.iso", "File      y.iso\nError: Impossible to write on the file y.iso."},
      {514, "y.iso",
       "File      y.iso\nError: The specified position of the file y.iso is too high to write."},
      {6, "y.iso", "File      y.iso\nUnknown error."},
  };
  for (const FileCase& c : cases) {
    // Skips setFileError, so the reason is still empty and no reason line is expected, even for
    // the read, write and resize codes.
    setRecord(Files, c.code, c.subject, file);
    Report report = runCheck();
    EXPECT_FALSE(report.result) << c.code;
    EXPECT_EQ(shownForm(c.expected), report.output) << c.code;
    EXPECT_EQ('y', report.nextInput) << "one character read for code " << c.code;
  }
}

// The code an armed fault leaves: the system's code of a refused access.
int32_t refusedAccess() {
  // The code is fetched by causing the failure, which spares the tests a number that differs
  // between systems.
  Platform::failCall(Platform::callWrite, 1);
  char byte = 0;
  // No open file is needed, because the call is meant to fail. EXPECT works here where ASSERT
  // would not compile, since ASSERT returns without a value.
  EXPECT_FALSE(Platform::writeFile(Platform::invalidHandle, &byte, 1));
  return Platform::transferFailure();
}

struct ReasonCase {
  int32_t code;
  int32_t failure;  // the last transfer's, as setFileError finds it
  const char* expected;
};

// The reason line depends on both the error code and the last failure. Code 513 shows it for a
// refused or short transfer but not for 0, and 258 and 514 leave it out even after a refused one.
TEST_F(ErrorStateTest, ReadWriteAndResizeReportsGiveTheSystemsReason) {
  const int32_t refused = refusedAccess();
  const ReasonCase cases[] = {
      {513, refused,
       "File      d\\y.iso\nError: Impossible to write on the file y.iso.\nReason: access denied"},
      {257, refused,
       "File      d\\y.iso\nError: Impossible to read the file y.iso.\nReason: access denied"},
      {5, refused,
       "File      d\\y.iso\nError: Impossible to resize the file y.iso.\nReason: access denied"},
      {257, Platform::transferShort,
       "File      d\\y.iso\nError: Impossible to read the file y.iso.\nReason: the file ends "
       "before the bytes to read"},
      {513, Platform::transferShort,
       "File      d\\y.iso\nError: Impossible to write on the file y.iso.\nReason: the system "
       "took only part of the bytes"},
      // The last transfer succeeded: the failure was no system's.
      {513, 0, "File      d\\y.iso\nError: Impossible to write on the file y.iso."},
      // A position checked before any transfer: an earlier failure is not its reason.
      {258, refused,
       "File      d\\y.iso\nError: The specified position of the file y.iso is too high to "
       "read."},
      {514, refused,
       "File      d\\y.iso\nError: The specified position of the file y.iso is too high to "
       "write."},
  };
  for (const ReasonCase& c : cases) {
    // Must precede setFileError, which picks up the failure at that moment. Setting it for each
    // case also wipes what refusedAccess or the case before left.
    Platform::setTransferFailure(c.failure);
    setFileError(c.code, "d\\y.iso");
    EXPECT_EQ(shownForm(c.expected), runCheck().output) << c.code << " " << c.failure;
  }
}

TEST_F(ErrorStateTest, AReadThatMeetsTheEndOfTheFileIsReportedSo) {
  TestSupport::TemporaryDirectory folder;
  // Makes the bare name ten.bin work, so the expected report holds no temporary path. Locals are
  // destroyed in reverse order, so this object goes before the folder.
  TestSupport::CurrentDirectory current(folder.path());
  TestSupport::writeFile(folder.file("ten.bin"), "0123456789");
  Platform::Handle file = Platform::openFile("ten.bin", Platform::openRead);
  ASSERT_NE(Platform::invalidHandle, file);
  char buffer[16];
  // Asks for bytes 4 to 11 of a file that ends at byte 9: six of the eight exist, and a read in
  // part counts as a failure.
  EXPECT_FALSE(Platform::readAt(file, 4, buffer, 8));
  // Closing before the error is recorded also checks that closeFile leaves the transfer's failure
  // in place.
  Platform::closeFile(file);
  setFileError(257, "ten.bin");
  EXPECT_EQ(
      "File      ten.bin\nError: Impossible to read the file ten.bin.\nReason: the file ends "
      "before the bytes to read",
      runCheck().output);
}

// A directory path has no file name, so the message closes up to "the file ." while the first line
// still shows the path.
TEST_F(ErrorStateTest, FileNameOfADirectorySubjectIsEmpty) {
  setRecord(Files, 1, "GAME\\", directory);
  EXPECT_EQ(shownForm("File      GAME\\\nError: Impossible to open the file ."), runCheck().output);
}

TEST_F(ErrorStateTest, SetFileErrorTypesThePathAsAFile) {
  // Starts from no error, so the code found below comes from setFileError.
  ErrorState.code = 0;
  setFileError(257, "dir\\image.iso");
  EXPECT_EQ(Files, ErrorState.domain);
  EXPECT_EQ(257, ErrorState.code);
  EXPECT_EQ(1, ErrorState.subject.getFileFlag());
  // Compared without shownForm: the stored path keeps its backslashes on each system, and slashes
  // appear only in messages.
  EXPECT_STREQ("dir\\image.iso", ErrorState.subject.pathText().text());
  // A path without a dot is still a file: its last component is the name.
  setFileError(1, "GAME");
  EXPECT_EQ(1, ErrorState.subject.getFileFlag());
  EXPECT_STREQ("GAME", ErrorState.subject.fileName().pathText().text());
}

// The bounds are 64-bit patterns that the error code tells how to read: signed for 257, unsigned
// for 516, a double for 517.
struct ArgumentCase {
  int32_t code;
  uint64_t minimum;
  uint64_t maximum;
  const char* message;
};

TEST_F(ErrorStateTest, ArgumentReportsGiveLineArgumentAndMessage) {
  // Becomes 18446744073709551488 as an unsigned value, and the report must still print -128.
  const uint64_t minus128 = uint64_t(int64_t(-128));
  // The lowest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit an int.
  // The 516 rows use bounds above 32 bits to show that none are cut off.
  const ArgumentCase cases[] = {
      {1, 0, 0, "Error: The argument 4 is missing."},
      {2, 0, 0, "Error: Too many arguments, there must be 3 argument(s)."},
      {3, 0, 0, "Error: Min argument of IntRange is bigger than Max argument."},
      {4, 0, 0, "Error: Min argument of UIntRange is bigger than Max argument."},
      {5, 0, 0, "Error: Min argument of DoubleRange is bigger than Max argument."},
      {257, minus128, 127,
       "Error: The tested string argument is not a char number. Min : -128 Max : 127."},
      {258, uint64_t(int64_t(-32768)), 32767,
       "Error: The tested string argument is not a short number. Min : -32768 Max : 32767."},
      {259, 0, 0, "Error: The tested string argument is not a long number."},
      {260, 0, 0, "Error: The tested string argument is not a unsigned number."},
      {261, 0, 0, "Error: The tested string argument is not a float number."},
      {513, minus128, 5,
       "Error: The tested string argument is a char number but it must be between -128 and 5."},
      {514, 1, 2,
       "Error: The tested string argument is a short number but it must be between 1 and 2."},
      {515, uint64_t(int64_t(-2147483647 - 1)), 2147483647,
       "Error: The tested string argument is a long number but it must be between -2147483648 "
       "and 2147483647."},
      {516, 7, 0xFFFFFFFFull,
       "Error: The tested string argument is a unsigned number but it must be between 7 and "
       "4294967295."},
      {516, 10, 5000000000ull,
       "Error: The tested string argument is a unsigned number but it must be between 10 and "
       "5000000000."},
      {516, 0x100000000ull, UINT64_MAX,
       "Error: The tested string argument is a unsigned number but it must be between 4294967296 "
       "and 18446744073709551615."},
      {517, boundFromDouble(0.5), boundFromDouble(2),
       "Error: The tested string argument is a float number but it must be between 0.500 and "
       "2.000."},
      {1025, 0, 0, "Error: The tested string argument is different than \"yes\"."},
      {1026, uint64_t(int64_t(-9)), 0,
       "Error: The tested string argument is not a number equal to -9."},
      {9, 0, 0, "Unknown error."},
  };
  for (const ArgumentCase& c : cases) {
    // With an empty subject the report has no file line and starts at the line number.
    setRecord(Arguments, c.code, "", detect);
    ErrorState.lineNumber = 12;
    // Code 1 names this argument, 4, as missing. Code 2 gives one less, 3, as the number allowed.
    ErrorState.argumentIndex = 4;
    ErrorState.minimum = c.minimum;
    ErrorState.maximum = c.maximum;
    ErrorState.testedText.assign("yes");
    Report report = runCheck();
    EXPECT_FALSE(report.result);
    EXPECT_EQ(std::string("Line      12\nArgument  4\n") + c.message, report.output) << c.code;
    EXPECT_EQ('y', report.nextInput);
  }
}

TEST_F(ErrorStateTest, ArgumentReportWithASubjectStartsWithTheFileLine) {
  setRecord(Arguments, 1, "cfg\\game.txt", file);
  ErrorState.lineNumber = 3;
  ErrorState.argumentIndex = 2;
  EXPECT_EQ(shownForm("File      cfg\\game.txt\nLine      3\nArgument  2\nError: The argument 2 "
                      "is missing."),
            runCheck().output);
}

// The image messages from code 2 on name no file themselves, so the first line is what tells the
// reader which one is meant. Code 12 falls back to the unknown error.
TEST_F(ErrorStateTest, ImageReports) {
  const FileCase cases[] = {
      {1, "pic\\a.psd", "File      pic\\a.psd\nError: File a.psdis not a psd file."},
      {2, "a.psd", "File      a.psd\nThe number of bits by color must be 8."},
      {3, "a.psd", "File      a.psd\nThe color mode must be RGB or indexed."},
      {4, "a.psd", "File      a.psd\nA source or destination buffer for an image is too small."},
      {5, "a.psd", "File      a.psd\nThe buffer to decompress is not in the RLE or raw format."},
      {6, "a.psd", "File      a.psd\nThe selected layer of the psd file doesn't exist."},
      {7, "a.psd", "File      a.psd\nLayer methods are forbidden with an indexed psd file."},
      {8, "a.tim", "File      a.tim\nThe file is not in the TIM format."},
      {9, "a.psd", "File      a.psd\nThe selected channel of the psd file doesn't exist."},
      {10, "a.psd", "File      a.psd\nThe chosen palette doesn't match to the buffer image."},
      {11, "a.psd",
       "File      a.psd\nThe channel or background what you want to add is not the same size "
       "than the psd image."},
      {12, "a.psd", "File      a.psd\nUnknown error."},
  };
  for (const FileCase& c : cases) {
    setRecord(Images, c.code, c.subject, file);
    Report report = runCheck();
    EXPECT_FALSE(report.result);
    EXPECT_EQ(shownForm(c.expected), report.output) << c.code;
    EXPECT_EQ('y', report.nextInput);
  }
}

// A check does not clear the record: the second call prints the same report again, right behind
// the first, and takes a character of its own.
TEST_F(ErrorStateTest, EachCheckPrintsAgainAndWaitsAgain) {
  setRecord(Files, 259, "a.iso", file);
  TestSupport::feedInput("12");
  TestSupport::OutputCapture capture;
  EXPECT_FALSE(checkError());
  EXPECT_FALSE(checkError());
  std::string once = "File      a.iso\nError: The length to read mustn't be higher than 1GB.";
  EXPECT_EQ(once + once, capture.finish());
  // Both characters are gone, so each call read exactly one.
  EXPECT_EQ(EOF, getchar());
}

}  // namespace
}  // namespace Quendral

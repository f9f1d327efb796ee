/*
 * Drives the numbered choice of a file as a user would: standard input is fed, console output is
 * captured, and the return value, the error state and the object's text and path are then
 * compared. The fixture builds a small tree with two .bin files and two .txt files, and its run()
 * does the feeding and capturing around one call. The order of the listing is left to the
 * platform, so tests that need to know which file they got find out from the output or the path,
 * or try both numbers.
 */
#include "files/file_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "error/error_state.h"
#include "files/file_bin.h"
#include "files/file_txt.h"
#include "platform/faults.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

namespace fs = std::filesystem;
using TestSupport::writeFile;

const std::string prompt = "\nWhat is the file to open ?\nEnter number (0 : none): ";

// Built from the size and not from a terminating zero, so that a zero byte inside the buffer would
// still be compared.
std::string bytesOf(const Buffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.dataAt(0)), buffer.getSize());
}

// How many times the text holds the part.
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class FileChoiceTest : public ::testing::Test {
 protected:
  // ErrorState is shared by the whole program, so a code left by an earlier test has to be cleared
  // first. One .bin file lies in a subdirectory, which makes the listing show a path below the
  // root and not just a name.
  void SetUp() override {
    ErrorState.code = 0;
    writeFile(folder.file("tree/A/x.bin"), "in A");
    writeFile(folder.file("tree/b.bin"), "beside A");
    writeFile(folder.file("tree/note.txt"), "a note\r\n");
    writeFile(folder.file("tree/empty.txt"), "");
    root = TestSupport::systemPath(folder.file("tree"));
  }
  void TearDown() override { ErrorState.code = 0; }

  // Runs the choice with this standard input; the console output it gave.
  std::string run(const std::string& input, const std::function<bool()>& choose) {
    TestSupport::feedInput(input);
    TestSupport::OutputCapture capture;
    // The outcome goes into a member because the return value is taken by the output.
    result = choose();
    return capture.finish();
  }

  TestSupport::TemporaryDirectory folder;
  std::string root;
  bool result = false;
};

TEST_F(FileChoiceTest, ListsTheFilesAndReadsTheChosenOneWhole) {
  FileBin chosen;
  std::string output = run("1\n", [&] { return chosen.chooseFile("bin", root.c_str()); });
  ASSERT_TRUE(result);
  EXPECT_EQ(0, ErrorState.code);
  // The listing order is the platform's: the number 1 names one of the two.
  bool first = output.find("1 : A\\x.bin\n2 : b.bin\n") == 0;
  bool second = output.find("1 : b.bin\n2 : A\\x.bin\n") == 0;
  ASSERT_TRUE(first || second) << output;
  EXPECT_EQ(output.substr(output.size() - prompt.size()), prompt);
  // The file listed as 1 decides both the contents and the path expected below, which ties the
  // number on the screen to the file opened.
  std::string name = first ? "A\\x.bin" : "b.bin";
  EXPECT_EQ(first ? "in A" : "beside A", bytesOf(chosen));
  EXPECT_STREQ((root + "\\" + name).c_str(), chosen.pathText().text());
  EXPECT_EQ(1, chosen.getFileFlag());
}

TEST_F(FileChoiceTest, ZeroOrTheEndOfInputFailsSilently) {
  // An explicit 0, an input that ends at once, and a 0 with blanks and a carriage return around
  // it, which the number reader skips. The three lead to the same number 0, hence to code -1.
  const char* inputs[] = {"0\n", "", " 0 \r\n"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    // The object starts with a path and contents of its own, so that a choice that changed either
    // before failing would be noticed.
    FileBin chosen("kept.bin", false, detect);
    chosen = Buffer(reinterpret_cast<const uint8_t*>("old"), 3);
    run(input, [&] { return chosen.chooseFile("*", root.c_str()); });
    EXPECT_FALSE(result);
    EXPECT_EQ(-1, ErrorState.code);
    EXPECT_EQ("old", bytesOf(chosen));
    EXPECT_STREQ("kept.bin", chosen.pathText().text());
    TestSupport::OutputCapture quiet;
    EXPECT_FALSE(checkError());
    EXPECT_EQ("", quiet.finish()) << "nothing more is told";
  }
}

TEST_F(FileChoiceTest, AnEntryThatNamesNoFileIsAskedAgain) {
  FileTxt chosen;
  // With two text files listed, 5 is above the count, "note" has no digits, "1 2" has a digit
  // after a blank, and the minus of "-1" is no digit. Only the fifth line is accepted, which makes
  // five prompts. The pattern in capitals also shows that the case of the extension does not
  // matter.
  std::string output =
      run("5\nnote\n1 2\n-1\n1\n", [&] { return chosen.chooseFile("TXT", root.c_str()); });
  EXPECT_EQ(5u, countOf(output, prompt));
  ASSERT_TRUE(result);
  std::string text(chosen.text(), chosen.getSize());
  EXPECT_TRUE(text == "a note\r\n" || text == "") << text;
  EXPECT_EQ(0, *chosen.dataAt(chosen.getSize()));
}

TEST_F(FileChoiceTest, TextFilesAndEmptyFiles) {
  // Both numbers are tried, so the note and the empty file are each read once in either listing
  // order.
  for (const char* number : {"1\n", "2\n"}) {
    FileTxt chosen;
    std::string output = run(number, [&] { return chosen.chooseFile("txt", root.c_str()); });
    ASSERT_TRUE(result) << output;
    bool isNote = std::string(chosen.pathText().text()).find("note.txt") != std::string::npos;
    EXPECT_EQ(isNote ? std::string("a note\r\n") : std::string(), std::string(chosen.text()));
  }
  writeFile(folder.file("tree/zero.bin"), std::string("a\0b", 3));
  FileTxt binary;
  // With the two older .bin files removed, zero.bin is the only match and number 1 must mean it.
  fs::remove(folder.file("tree/b.bin"));
  fs::remove(folder.file("tree/A/x.bin"));
  run("1\n", [&] { return binary.chooseFile("bin", root.c_str()); });
  EXPECT_FALSE(result);
  EXPECT_EQ(260, ErrorState.code) << "a file that is no text is refused";
}

TEST_F(FileChoiceTest, TheFileChosenIsTheOneListed) {
  std::vector<Dir> listed;
  // Listing asks nothing, so no input is needed here; the paths kept in `listed` are what the
  // later picks work from.
  std::string listing = run("", [&] { return listFiles("bin", root.c_str(), listed); });
  ASSERT_TRUE(result) << listing;
  ASSERT_EQ(2u, listed.size());
  // Files that come in between, some of them early in any order of names.
  for (const char* name : {"tree/a.bin", "tree/0.bin", "tree/A/0.bin", "tree/ab.bin"}) {
    writeFile(folder.file(name), "new");
  }
  for (uint32_t number = 1; number <= 2; ++number) {
    SCOPED_TRACE(number);
    Dir chosen;
    // The number is an index into the saved list, with no second walk: "2" gives listed[1]
    // although four more .bin files now exist.
    run(std::to_string(number) + "\n", [&] { return pickListedFile(listed, chosen); });
    ASSERT_TRUE(result);
    EXPECT_TRUE(chosen == listed[number - 1]) << chosen.pathText().text();
  }
  // A listed file that is gone since is still the one given: opening it tells.
  fs::remove(folder.file("tree/b.bin"));
  std::string name = std::string(listed[1].pathText().text());
  Dir chosen;
  run("2\n", [&] { return pickListedFile(listed, chosen); });
  ASSERT_TRUE(result);
  EXPECT_STREQ(name.c_str(), chosen.pathText().text());
}

TEST_F(FileChoiceTest, AListedFileThatCannotBeOpenedIsReported) {
  // FileBin and FileTxt have separate chooseFile methods, so both are run.
  for (bool text : {false, true}) {
    SCOPED_TRACE(text);
    FileBin binary;
    FileTxt textFile;
    // The walk opens no file: the first open is the chosen file's.
    Platform::failCall(Platform::callOpen, 1);
    std::string output = run("1\nk", [&] {
      return text ? textFile.chooseFile("txt", root.c_str())
                  : binary.chooseFile("bin", root.c_str());
    });
    Platform::clearFaults();
    EXPECT_FALSE(result);
    EXPECT_EQ(1, ErrorState.code);
    EXPECT_EQ(Files, ErrorState.domain);
    // The chosen path is taken over before the file's length is asked for, so the object already
    // names the file when opening it fails, and the error's subject must be that same path.
    const Dir& opened = text ? static_cast<const Dir&>(textFile) : static_cast<const Dir&>(binary);
    EXPECT_TRUE(ErrorState.subject == opened) << ErrorState.subject.pathText().text();
    TestSupport::OutputCapture report;
    EXPECT_FALSE(checkError());
    std::string printed = report.finish();
    EXPECT_NE(std::string::npos, printed.find("Error: Impossible to open the file ")) << printed;
  }
}

TEST_F(FileChoiceTest, AChosenTextStartsItsLinesAgain) {
  writeFile(folder.file("tree/note.txt"), "a note\r\nof two lines");
  // The two files take different ways through chooseFile: the note is read by readAt, the empty
  // file only empties the text. Both must reset the line state.
  for (const char* number : {"1\n", "2\n"}) {  // the note and the empty file
    SCOPED_TRACE(number);
    FileTxt chosen;
    static_cast<String&>(chosen).assign("one\ntwo\nthree long line");
    chosen.setDelimiters(" ", "");
    // Two steps leave the old text on its third line, where field 1 is "long".
    ASSERT_TRUE(chosen.nextLine());
    ASSERT_TRUE(chosen.nextLine());
    run(number, [&] { return chosen.chooseFile("txt", root.c_str()); });
    ASSERT_TRUE(result);
    EXPECT_EQ(0u, chosen.getCursor());
    EXPECT_EQ(1u, chosen.getLineNumber());
    bool isNote = chosen.getSize() != 0;
    // "a note" splits at the blank into two fields; the empty text has none.
    EXPECT_EQ(isNote ? 2u : 0u, chosen.getFieldCount());
    EXPECT_FALSE(chosen.checkText(1, "long"));
  }
}

TEST_F(FileChoiceTest, AMissingDirectoryAsksNothing) {
  FileBin chosen;
  std::string missing = root + "\\missing";
  // A valid answer is waiting in the input, so the empty output shows that the failed listing
  // ended the choice before any prompt.
  std::string output = run("1\n", [&] { return chosen.chooseFile("*", missing.c_str()); });
  EXPECT_FALSE(result);
  EXPECT_EQ(4, ErrorState.code);
  EXPECT_EQ("", output);
}

}  // namespace
}  // namespace Quendral

#include "core/console.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace Quendral {
namespace {

// A new, uniquely named directory under the system's temporary directory.
std::filesystem::path makeTemporaryDirectory() {
  std::random_device random;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path candidate = base / ("console_test." + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      return candidate;
    }
  }
}

std::string fileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each test gets a fresh temporary directory; standard output can be sent to a
// file in it and standard input taken from one.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = makeTemporaryDirectory();
    outputPath = (directory / "stdout").string();
    inputPath = (directory / "stdin").string();
  }

  void TearDown() override { std::filesystem::remove_all(directory); }

  void startCapture() {
    fflush(stdout);
    savedStdout = dup(1);
    int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    close(fd);
#ifdef _WIN32
    _setmode(1, _O_BINARY);  // the exact bytes, without "\n" -> "\r\n"
#endif
  }

  // What has reached the file so far, without flushing stdout.
  std::string outputSoFar() {
    return fileContents(outputPath);
  }

  std::string endCapture() {
    fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
    return fileContents(outputPath);
  }

  // Standard input reads from a file holding bytes (or from an empty one).
  void feedInput(const std::string& bytes) {
    std::ofstream(inputPath, std::ios::binary) << bytes;
    savedStdin = dup(0);
    int fd = open(inputPath.c_str(), O_RDONLY | O_BINARY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
    clearerr(stdin);
  }

  void endInput() {
    while (getchar() != EOF) {
    }
    dup2(savedStdin, 0);
    close(savedStdin);
    clearerr(stdin);
  }

  std::filesystem::path directory;
  std::string outputPath;
  std::string inputPath;
  int savedStdout = -1;
  int savedStdin = -1;
};

TEST_F(ConsoleTest, EmptyLinePrintsNothing) {
  startCapture();
  print(beginLine(emptyString, ""));
  EXPECT_EQ(endCapture(), "");
  EXPECT_EQ(lineBuffer.getSize(), 0u);
}

TEST_F(ConsoleTest, LineIsBuiltByChainingAndPrintedAsIs) {
  startCapture();
  StringRef line = beginLine(emptyString, "Writing ");
  EXPECT_EQ(&line.str(), &lineBuffer);
  line->append(String("file")).append(": ").appendUnsigned(42u).append("%\r");
  print(line);
  EXPECT_EQ(endCapture(), "Writing file: 42%\r");
}

TEST_F(ConsoleTest, NextLineReplacesALongerOne) {
  startCapture();
  print(beginLine(emptyString, "a rather long first line\n"));
  print(beginLine(emptyString, "short\n"));
  EXPECT_EQ(endCapture(), "a rather long first line\nshort\n");
  EXPECT_STREQ(lineBuffer.text(), "short\n");
  EXPECT_EQ(emptyString.getSize(), 0u);
}

TEST_F(ConsoleTest, TwoStringLineStartsFromTheBase) {
  String base("base ");
  String& line = beginLine(base, String("text"));
  EXPECT_EQ(&line, &lineBuffer);
  EXPECT_STREQ(lineBuffer.text(), "base text");
  EXPECT_STREQ(beginLine(base, "other").str().text(), "base other");
}

TEST_F(ConsoleTest, PrintFormsStopAtTheFirstZero) {
  String embedded("ab");
  embedded.appendInt(0);
  embedded.setCharAt('\0', 1);
  startCapture();
  print(embedded);
  print("|%s|");
  print(StringRef(embedded));
  EXPECT_EQ(endCapture(), "a|%s|a");
}

TEST_F(ConsoleTest, PrintReachesTheOutputAtOnce) {
  startCapture();
  print("now");
  EXPECT_EQ(outputSoFar(), "now");
  endCapture();
}

struct Translation {
  uint8_t latin1;
  uint8_t cp850;
};

const Translation translations[] = {
    {0xB0, 0xF8}, {0xB5, 0xE6}, {0xC0, 0xB7}, {0xC1, 0xB5}, {0xC2, 0xB6}, {0xC3, 0xC7},
    {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC7, 0x80}, {0xC8, 0xD4}, {0xC9, 0x90}, {0xCA, 0xD2},
    {0xCB, 0xD3}, {0xCC, 0xDE}, {0xCD, 0xD6}, {0xCE, 0xD7}, {0xCF, 0xD8}, {0xD9, 0xEB},
    {0xDA, 0xE9}, {0xDB, 0xEA}, {0xDC, 0x9A}, {0xE0, 0x85}, {0xE1, 0xA0}, {0xE2, 0x83},
    {0xE3, 0xC6}, {0xE4, 0x84}, {0xE5, 0x86}, {0xE6, 0x91}, {0xE7, 0x87}, {0xE8, 0x8A},
    {0xE9, 0x82}, {0xEA, 0x88}, {0xEB, 0x89}, {0xEC, 0x8D}, {0xED, 0xA1}, {0xEE, 0x8C},
    {0xEF, 0x8B}, {0xF2, 0x95}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF5, 0xE4}, {0xF6, 0x94},
    {0xF9, 0x97}, {0xFA, 0xA3}, {0xFB, 0x96}, {0xFC, 0x81},
};

TEST_F(ConsoleTest, TranslatedPrintMapsEveryHighByte) {
  std::string expected;
  startCapture();
  for (int byte = 0x80; byte < 0x100; byte++) {
    char text[] = {'<', char(byte), '>', 0};
    printTranslated(text);
    expected += '<';
    for (const Translation& t : translations) {
      if (t.latin1 == byte) {
        expected += char(t.cp850);
        expected += '>';
      }
    }
  }
  EXPECT_EQ(endCapture(), expected);
}

TEST_F(ConsoleTest, TranslatedPrintForms) {
  String accented("Fin de l'op\xE9ration \xE0 100%\n");
  const String plain("plain 0x7F \x7F\n");
  startCapture();
  printTranslated(accented);
  printTranslated(StringRef(accented));
  printTranslated(plain);
  printTranslated("na\xEFve\n");
  std::string output = endCapture();
  EXPECT_EQ(output,
            "Fin de l'op\x82ration \x85 100%\n"
            "Fin de l'op\x82ration \x85 100%\n"
            "plain 0x7F \x7F\n"
            "na\x8Bve\n");
  EXPECT_STREQ(accented.text(), "Fin de l'op\xE9ration \xE0 100%\n");
}

TEST_F(ConsoleTest, WaitForKeyTakesOneCharacter) {
  feedInput("xy\n");
  waitForKey();
  EXPECT_EQ(getchar(), 'y');
  endInput();
}

TEST_F(ConsoleTest, WaitForKeyAtEndOfInputReturns) {
  feedInput("");
  waitForKey();
  waitForKey();
  EXPECT_EQ(getchar(), EOF);
  endInput();
}

TEST_F(ConsoleTest, WaitForKeyFlushesPendingOutput) {
  feedInput("\n");
  startCapture();
  printf("Press a key");
  waitForKey();
  EXPECT_EQ(outputSoFar(), "Press a key");
  endCapture();
  endInput();
}

}  // namespace
}  // namespace Quendral

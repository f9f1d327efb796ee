/*
 * Runs the console functions against a captured standard output or a fed standard input and
 * compares the exact bytes. The line tests check that beginLine reuses the one shared lineBuffer
 * and leaves its base as it was. The translation tests hold a second copy of the character table,
 * so a slip in one of the two shows. Where output is compared, the capture starts before the first
 * print.
 */
#include "core/console.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace Quendral {
namespace {

using TestSupport::feedInput;
using TestSupport::OutputCapture;

TEST(ConsoleTest, EmptyLinePrintsNothing) {
  OutputCapture capture;
  print(beginLine(emptyString, ""));
  EXPECT_EQ(capture.finish(), "");
  EXPECT_EQ(lineBuffer.getSize(), 0u);
}

TEST(ConsoleTest, LineIsBuiltByChainingAndPrintedAsIs) {
  OutputCapture capture;
  StringRef line = beginLine(emptyString, "Writing ");
  // The handle refers to lineBuffer itself, so what is appended through it grows the shared line
  // and not a copy.
  EXPECT_EQ(&line.str(), &lineBuffer);
  line->append(String("file")).append(": ").appendUnsigned(42u).append("%\r");
  print(line);
  EXPECT_EQ(capture.finish(), "Writing file: 42%\r");
}

TEST(ConsoleTest, NextLineReplacesALongerOne) {
  OutputCapture capture;
  print(beginLine(emptyString, "a rather long first line\n"));
  print(beginLine(emptyString, "short\n"));
  EXPECT_EQ(capture.finish(), "a rather long first line\nshort\n");
  // The assign in beginLine drops the whole former line; no tail of the longer text stays behind
  // the short one.
  EXPECT_STREQ(lineBuffer.text(), "short\n");
  // Each line starts from emptyString, so text left in it would turn up at the head of the lines
  // after.
  EXPECT_EQ(emptyString.getSize(), 0u);
}

TEST(ConsoleTest, TwoStringLineStartsFromTheBase) {
  String base("base ");
  String& line = beginLine(base, String("text"));
  EXPECT_EQ(&line, &lineBuffer);
  EXPECT_STREQ(lineBuffer.text(), "base text");
  EXPECT_STREQ(beginLine(base, "other").str().text(), "base other");
}

TEST(ConsoleTest, PrintFormsStopAtTheFirstZero) {
  String embedded("ab");
  embedded.appendInt(0);
  // The zero takes the place of the b and leaves a character behind it. print measures with
  // strlen, so just the a comes out.
  embedded.setCharAt('\0', 1);
  OutputCapture capture;
  print(embedded);
  // The text is written as bytes and is not a format: %s comes out unchanged.
  print("|%s|");
  print(StringRef(embedded));
  EXPECT_EQ(capture.finish(), "a|%s|a");
}

TEST(ConsoleTest, PrintReachesTheOutputAtOnce) {
  OutputCapture capture;
  print("now");
  // Read while the capture still runs, so the text must have left the program's buffers by the end
  // of print.
  EXPECT_EQ(capture.soFar(), "now");
  capture.finish();
}

// Unsigned bytes, so that 0xE9 compares as 233 with the int of the loop below; a signed char would
// be -23 and match nothing.
struct Translation {
  uint8_t latin1;
  uint8_t cp850;
};

// A byte from 0x80 up that has no row here is expected to print as '?'.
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

TEST(ConsoleTest, TranslatedPrintMapsEveryHighByte) {
  std::string expected;
  OutputCapture capture;
  for (int byte = 0x80; byte < 0x100; byte++) {
    // The '>' also ends a would-be sequence: 0xE9 calls for two continuation bytes, finds '>' and
    // stands for itself, giving 0x82. The '>' must then come out too, not be swallowed with it.
    char text[] = {'<', char(byte), '>', 0};
    printTranslated(text);
    // A lone byte is no UTF-8 sequence: it is read as a Latin-1 character.
    char mapped = '?';
    for (const Translation& t : translations) {
      if (t.latin1 == byte) {
        mapped = char(t.cp850);
      }
    }
    expected += std::string("<") + mapped + ">";
  }
  EXPECT_EQ(capture.finish(), expected);
}

TEST(ConsoleTest, TranslatedPrintReadsUtf8Characters) {
  // Some literals are split because a hex escape takes all the hex digits that follow: "\xA7a"
  // would be read as one escape. The euro's E2 82 AC decodes to 0x20AC, beyond the table's 256
  // entries, and gives one '?'. ED A0 80 decodes to the surrogate 0xD800, so its three bytes are
  // translated one by one.
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"caf\xC3\xA9 ok", "caf\x82 ok"},
      {"\xC3\x80 la \xC3\xA7"
       "a \xC2\xB0"
       "C \xC3\xBC",
       "\xB7 la \x87"
       "a \xF8"
       "C \x81"},
      {"euro \xE2\x82\xAC!", "euro ?!"},           // not in the code page
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt"},  // one ? per character
      {"\xF0\x9F\x98\x80 end", "? end"},           // four bytes, one character
      {"\xC3\xB1 \xC3\xB8", "? ?"},                // Latin-1 but not in the table
      {"cut \xC3", "cut \xC7"},                    // a cut sequence: Latin-1
      {"\xC0\xA9 \xED\xA0\x80", "\xB7? \xA1??"},   // overlong, surrogate: bytes
      {"na\xEFve", "na\x8Bve"},                    // a Latin-1 text stays readable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A capture for each case, so that the output of one does not run into the next.
    OutputCapture capture;
    printTranslated(c.text);
    EXPECT_EQ(capture.finish(), c.printed);
  }
}

TEST(ConsoleTest, TranslatedPrintForms) {
  String accented("Fin de l'op\xE9ration \xE0 100%\n");
  // 0x7F is the last byte that needs no translation, so this text takes the path that prints it
  // without a copy.
  const String plain("plain 0x7F \x7F\n");
  OutputCapture capture;
  printTranslated(accented);
  printTranslated(StringRef(accented));
  printTranslated(plain);
  printTranslated("na\xEFve\n");
  std::string output = capture.finish();
  EXPECT_EQ(output,
            "Fin de l'op\x82ration \x85 100%\n"
            "Fin de l'op\x82ration \x85 100%\n"
            "plain 0x7F \x7F\n"
            "na\x8Bve\n");
  // The translation is built in a copy; the caller's String keeps its Latin-1 bytes.
  EXPECT_STREQ(accented.text(), "Fin de l'op\xE9ration \xE0 100%\n");
}

TEST(ConsoleTest, WaitForKeyTakesOneCharacter) {
  feedInput("xy\n");
  waitForKey();
  // The x was taken and ignored; the y is still there for the next reader.
  EXPECT_EQ(getchar(), 'y');
}

TEST(ConsoleTest, WaitForKeyAtEndOfInputReturns) {
  feedInput("");
  waitForKey();
  // A second call at the end of input must return as well, not wait.
  waitForKey();
  EXPECT_EQ(getchar(), EOF);
}

TEST(ConsoleTest, WaitForKeyFlushesPendingOutput) {
  feedInput("\n");
  OutputCapture capture;
  printf("Press a key");
  waitForKey();
  // The comparison is exact, so it also shows that no "Press Enter to close." is added when the
  // input is fed.
  EXPECT_EQ(capture.soFar(), "Press a key");
  capture.finish();
}

}  // namespace
}  // namespace Quendral

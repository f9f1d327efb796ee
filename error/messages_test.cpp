#include "error/messages.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

// The numbers of the placeholders of a text; false when a brace starts
// anything else than {1} to {6}.
bool placeholdersOf(const char* text, std::set<uint32_t>* numbers) {
  for (const char* at = text; *at != '\0'; at++) {
    if (*at != '{')
      continue;
    if (at[1] < '1' || at[1] > '6' || at[2] != '}')
      return false;
    numbers->insert(uint32_t(at[1] - '0'));
    at += 2;
  }
  return true;
}

// Each code reads its own entry (a table out of order stops a test build
// here), whose placeholders are the arguments it counts.
TEST(MessagesTest, EveryCodeHasATextWhoseArgumentsMatchItsCount) {
  for (uint32_t i = 0; i < uint32_t(Message::count); i++) {
    Message code = Message(i);
    const char* text = messageText(code);
    ASSERT_NE(nullptr, text) << i;
    EXPECT_NE(0u, strlen(text)) << i;
    std::set<uint32_t> numbers;
    EXPECT_TRUE(placeholdersOf(text, &numbers)) << "a stray brace in " << text;
    // Every argument given is shown, and no placeholder waits for one not given.
    uint32_t count = messageArgumentCount(code);
    EXPECT_EQ(count, numbers.size()) << text;
    if (!numbers.empty()) {
      EXPECT_EQ(count, *numbers.rbegin()) << text;
    }
  }
}

TEST(MessagesTest, NoTwoCodesShareAText) {
  std::set<std::string> texts;
  for (uint32_t i = 0; i < uint32_t(Message::count); i++)
    EXPECT_TRUE(texts.insert(messageText(Message(i))).second) << messageText(Message(i));
}

// Fills a code with as many arguments as it takes: "<1>", "<2>", ...
std::string filledWithMarks(Message code) {
  String marks[6] = {String("<1>"), String("<2>"), String("<3>"),
                     String("<4>"), String("<5>"), String("<6>")};
  uint32_t count = messageArgumentCount(code);
  const String* given[6];
  for (uint32_t i = 0; i < 6; i++)
    given[i] = i < count ? &marks[i] : &noArgument;
  return sentence(code, *given[0], *given[1], *given[2], *given[3], *given[4], *given[5]).text();
}

TEST(MessagesTest, EveryCodeFillsEachPlaceholderWithItsOwnArgument) {
  for (uint32_t i = 0; i < uint32_t(Message::count); i++) {
    Message code = Message(i);
    std::string expected = messageText(code);
    for (char n = '1'; n <= '6'; n++) {
      std::string from = std::string("{") + n + "}";
      std::string to = std::string("<") + n + ">";
      for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from))
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(expected, filledWithMarks(code));
  }
}

struct FillCase {
  Message code;
  const char* first;
  const char* second;
  const char* expected;
};

TEST(MessagesTest, ArgumentsAreCopiedAsTheyAre) {
  const FillCase cases[] = {
      // At the very start, and an empty argument.
      {Message::notATextFile, "", nullptr, " is not a text file."},
      // An argument that looks like a placeholder is not filled again.
      {Message::notATextFile, "{1}", nullptr, "{1} is not a text file."},
      {Message::charOutOfRange, "{2}", "x{1}",
       "Error: The tested string argument is a char number but it must be between {2} and x{1}."},
      // The text's own line ends stay where they are.
      {Message::argumentLines, "12", "4", "Line      12\nArgument  4\n"},
      // A byte above 127 and a backslash pass unchanged.
      {Message::fileLine, "a\\\xC3\xA9.bin", nullptr, "File      a\\\xC3\xA9.bin\n"},
  };
  for (const FillCase& c : cases) {
    String first(c.first);
    String second(c.second != nullptr ? c.second : "");
    String filled = c.second != nullptr ? sentence(c.code, first, second) : sentence(c.code, first);
    EXPECT_STREQ(c.expected, filled.text());
  }
}

TEST(MessagesTest, ASentenceWithoutArgumentsIsItsText) {
  EXPECT_STREQ("Unknown error.", sentence(Message::unknownError).text());
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST(MessagesTest, AWrongNumberOfArgumentsStopsABuildWithItsTests) {
  String one("a");
  EXPECT_DEATH(sentence(Message::charOutOfRange, one), "wants arguments: 2");
  EXPECT_DEATH(sentence(Message::unknownError, one), "wants arguments: 0");
}
#endif

}  // namespace
}  // namespace Quendral

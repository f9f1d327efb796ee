#include "core/string_exp.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "error/error_state.h"

namespace Quendral {
namespace {

// Reaches the line state that the class keeps to itself.
class Probe : public StringExp {
 public:
  using StringExp::StringExp;
  Probe(const StringExp& other) : StringExp(other) {}

  void expectFreshLineState() const {
    EXPECT_EQ(fieldCount, 0u);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(lineNumber, 1u);
    EXPECT_EQ(checkedFields, 0u);
    EXPECT_EQ(slotCount, 1u);
    ASSERT_NE(fieldStarts, nullptr);
    ASSERT_NE(fieldLengths, nullptr);
    ASSERT_NE(fieldValues, nullptr);
    ASSERT_NE(valueCached, nullptr);
    EXPECT_EQ(fieldStarts[0], 0u);
    EXPECT_EQ(fieldLengths[0], 0u);
    EXPECT_EQ(fieldValues[0].unsignedInteger, 0u);
    EXPECT_EQ(valueCached[0], 0);
    EXPECT_STREQ(separators, "");
    EXPECT_STREQ(commentChars, "");
    EXPECT_EQ(separatorsCapacity, 1u);
    EXPECT_EQ(commentCharsCapacity, 1u);
  }

  // Gives the line state values that a copy must carry into its own blocks.
  void setLineState() {
    fieldStarts[0] = 4;
    fieldLengths[0] = 2;
    fieldValues[0].integer = -9;
    valueCached[0] = 1;
    fieldCount = 1;
    cursor = 3;
    lineNumber = 2;
    checkedFields = 1;
  }

  void expectSameLineStateIn(const Probe& other) const {
    EXPECT_NE(fieldStarts, other.fieldStarts);
    EXPECT_NE(fieldLengths, other.fieldLengths);
    EXPECT_NE(fieldValues, other.fieldValues);
    EXPECT_NE(valueCached, other.valueCached);
    EXPECT_NE(separators, other.separators);
    EXPECT_NE(commentChars, other.commentChars);
    EXPECT_EQ(fieldStarts[0], other.fieldStarts[0]);
    EXPECT_EQ(fieldLengths[0], other.fieldLengths[0]);
    EXPECT_EQ(fieldValues[0].integer, other.fieldValues[0].integer);
    EXPECT_EQ(valueCached[0], other.valueCached[0]);
    EXPECT_EQ(fieldCount, other.fieldCount);
    EXPECT_EQ(cursor, other.cursor);
    EXPECT_EQ(lineNumber, other.lineNumber);
    EXPECT_EQ(checkedFields, other.checkedFields);
  }
};

void raisePendingError() {
  ErrorState.code = 259;
  ErrorState.domain = Files;
  ErrorState.argumentIndex = 3;
  ErrorState.minimum = 10;
  ErrorState.maximum = 20;
}

TEST(StringExpTest, FreshState) {
  Probe probe;
  EXPECT_STREQ(probe.text(), "");
  EXPECT_EQ(probe.getSize(), 0u);
  EXPECT_EQ(probe.getFieldCount(), 0u);
  EXPECT_EQ(probe.getCursor(), 0u);
  EXPECT_EQ(probe.getLineNumber(), 1u);
  probe.expectFreshLineState();
}

TEST(StringExpTest, EveryConstructorSetsTextAndClearsThePendingError) {
  struct Case {
    const char* name;
    std::function<Probe*()> make;
    const char* text;
  } cases[] = {
      {"default", [] { return new Probe(); }, ""},
      {"String", [] { return new Probe(String("From a String")); }, "From a String"},
      {"text", [] { return new Probe("Some Text"); }, "Some Text"},
      {"text lower", [] { return new Probe("Some Text", true); }, "some text"},
      {"String lower", [] { return new Probe(String("MiXed"), true); }, "mixed"},
      {"String kept", [] { return new Probe(String("MiXed"), false); }, "MiXed"},
      {"integer", [] { return new Probe(int32_t(-2147483647 - 1)); }, "-2147483648"},
      {"hex", [] { return new Probe(HexSpec(0x8000, 2, 8)); }, "0x00008000"},
  };
  for (const Case& c : cases) {
    raisePendingError();
    Probe* probe = c.make();
    EXPECT_STREQ(probe->text(), c.text) << c.name;
    probe->expectFreshLineState();
    EXPECT_EQ(ErrorState.code, 0) << c.name;
    EXPECT_EQ(ErrorState.argumentIndex, 0u) << c.name;
    EXPECT_EQ(ErrorState.minimum, 0u) << c.name;
    EXPECT_EQ(ErrorState.maximum, 0u) << c.name;
    EXPECT_EQ(ErrorState.domain, Files) << c.name;
    delete probe;
  }
}

TEST(StringExpTest, ConstructionFromAStringStopsAtItsFirstZero) {
  String source("abc");
  source.setCharAt('\0', 1);
  Probe probe(source);
  EXPECT_EQ(probe.getSize(), 1u);
  EXPECT_STREQ(probe.text(), "a");
}

TEST(StringExpTest, TextIsBuiltWithStringOperations) {
  Probe log;
  log.append("0x").appendHex(HexSpec(0x10, 2, 8)).appendNewline();
  EXPECT_STREQ(log.asString().text(), "0x0x00000010\r\n");
  log.clear();
  EXPECT_EQ(log.getSize(), 0u);
  log.expectFreshLineState();
}

TEST(StringExpTest, CopiesOwnTheirBlocks) {
  Probe original("one\ntwo\n");
  original.setLineState();
  raisePendingError();
  Probe copy(static_cast<const StringExp&>(original));
  EXPECT_STREQ(copy.text(), "one\ntwo\n");
  EXPECT_NE(copy.dataAt(0), original.dataAt(0));
  copy.expectSameLineStateIn(original);
  EXPECT_EQ(ErrorState.code, 0);

  Probe assigned("other");
  raisePendingError();
  assigned = original;
  EXPECT_STREQ(assigned.text(), "one\ntwo\n");
  assigned.expectSameLineStateIn(original);
  EXPECT_EQ(ErrorState.code, 259);  // assignment is no construction

  StringExp& self = assigned;
  assigned = self;
  EXPECT_STREQ(assigned.text(), "one\ntwo\n");
  EXPECT_EQ(assigned.getLineNumber(), 2u);
}

TEST(StringExpTest, DestructionThroughTheBaseReleasesEverything) {
  // Run under LeakSanitizer: every block of the object and of its text is freed.
  String* text = new StringExp("held in a String pointer");
  delete text;
  Buffer* buffer = new StringExp(String("held in a Buffer pointer"));
  delete buffer;
}

}  // namespace
}  // namespace Quendral

/*
 * Tests StringExp from construction through splitting, moving, editing, checking and comparing,
 * mostly with tables of cases run by one loop. Probe, a subclass, reads and sets the protected
 * line state directly, so it can see values that a getter might first bring up to date. The other
 * tests build a split line with lineWith, act on it, and compare cursor, line number and the texts
 * that fieldsOf collects. Failures are reported through the global ErrorState, which outlives each
 * test, so tests that depend on it load it with known values just before the call they examine.
 */
#include "core/string_exp.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error/error_state.h"
#include "tests/support/string_exp_calls.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

// Reaches the line state that the class keeps to itself.
class Probe : public StringExp {
 public:
  using StringExp::StringExp;
  // An inherited constructor set leaves out the base's copy constructor. Without this one, a
  // StringExp argument would bind to the inherited constructor for a String, which cuts the text
  // at its first zero byte and carries over no line state.
  Probe(const StringExp& other) : StringExp(other) {}

  // Reads the members raw, with no getter in between, so it shows what construction left behind. A
  // new object has no fields even when its text is not empty, because constructing does not split.
  void expectFreshLineState() const {
    EXPECT_EQ(fieldCount, 0u);
    EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(lineNumber, 1u);
    EXPECT_EQ(checkedFields, 0u);
    EXPECT_EQ(slotCount, 1u);
    // The four null checks are assertions because the reads of slot 0 below would crash on a null
    // block. A failed one leaves only this helper; the calling test goes on.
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
    // These values need not describe a real line of the text; they only have to differ from the
    // fresh ones, so a copy that started over instead of copying would show. Slot 0 exists even
    // without fields. The text is not changed, so a later getter keeps these values and does not
    // split again.
    fieldStarts[0] = 4;
    fieldLengths[0] = 2;
    fieldValues[0].integer = -9;
    valueCached[0] = 1;
    fieldCount = 1;
    cursor = 3;
    lineNumber = 2;
    checkedFields = 1;
  }

  // Unequal pointers with equal contents prove a deep copy: shared blocks would be freed twice
  // when both objects die. Only slot 0 is compared, the one slot that setLineState fills, and the
  // union is read through the member written there.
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

// Every value is nonzero so that clearing each one can be seen. The domain is Files, which neither
// the constructors nor reset may touch, so the tests can also check that it survives.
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
    // A function rather than a finished object, because the constructor has to run after
    // raisePendingError has set the values it must clear. The caller owns the result and deletes
    // it at the end of each round.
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

// The zero goes to offset 1 of "abc", so the new object holds one byte, "a". Copying from another
// StringExp behaves differently and keeps the bytes after a zero.
TEST(StringExpTest, ConstructionFromAStringStopsAtItsFirstZero) {
  String source("abc");
  source.setCharAt('\0', 1);
  Probe probe(source);
  EXPECT_EQ(probe.getSize(), 1u);
  EXPECT_STREQ(probe.text(), "a");
}

TEST(StringExpTest, TextIsBuiltWithStringOperations) {
  Probe log;
  // appendHex writes its own "0x" in front of the eight digits, which is why the expected text has
  // the prefix twice, and appendNewline adds CR and LF.
  log.append("0x").appendHex(HexSpec(0x10, 2, 8)).appendNewline();
  EXPECT_STREQ(log.asString().text(), "0x0x00000010\r\n");
  log.clear();
  EXPECT_EQ(log.getSize(), 0u);
  // No reader of lines has run since construction, so the raw members are still the fresh ones:
  // appending and clearing alone do not touch them.
  log.expectFreshLineState();
}

TEST(StringExpTest, CopiesOwnTheirBlocks) {
  Probe original("one\ntwo\n");
  original.setLineState();
  raisePendingError();
  // The cast selects Probe's constructor from a StringExp instead of its implicit copy
  // constructor. The pending error is raised first so that the copy, being a construction, can be
  // seen to clear it; the assignment further down must leave the 259 in place.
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

// There is no expectation here: the result is whether both objects are released in full. Deleting
// through a base pointer reaches StringExp's destructor only because destructors are virtual all
// the way up to Buffer; otherwise the field and delimiter blocks would leak.
TEST(StringExpTest, DestructionThroughTheBaseReleasesEverything) {
  // Run under LeakSanitizer: every block of the object and of its text is freed.
  String* text = new StringExp("held in a String pointer");
  delete text;
  Buffer* buffer = new StringExp(String("held in a Buffer pointer"));
  delete buffer;
}

// The fields of the current line, as texts.
std::vector<std::string> fieldsOf(const StringExp& line) {
  std::vector<std::string> fields;
  for (uint32_t i = 0; i < line.getFieldCount(); ++i) {
    // field returns a temporary String that lives until the end of this statement, long enough for
    // its text to be copied into the vector. Reading it through text() cuts a field at a zero byte
    // inside it.
    fields.push_back(line.field(i).text());
  }
  return fields;
}

// Calling setDelimiters is what splits the first line, so the result is ready for field reads and
// checks. By default blanks and commas separate fields and a semicolon starts a comment.
StringExp lineWith(const char* text, const char* separators = " ,", const char* comments = ";") {
  StringExp line(text);
  line.setDelimiters(separators, comments);
  return line;
}

TEST(StringExpSplit, FieldsOfTheCurrentLine) {
  struct Case {
    const char* text;
    const char* separators;
    const char* comments;
    // Runs of separators make no empty fields: "  lead, trail ,," gives just two. A pair of quotes
    // with nothing between them does count as one, so "\"\" x" gives an empty field and then "x".
    // In "\"a;b\" c" the semicolon is inside quotes and stays part of the field.
    std::vector<std::string> fields;
  } cases[] = {
      {"a b  c", " ", "", {"a", "b", "c"}},
      {"  lead, trail ,,", " ,", "", {"lead", "trail"}},
      {"x \"quoted field\" y", " ", "", {"x", "quoted field", "y"}},
      {"\"unclosed field", " ", "", {"unclosed field"}},
      {"\"ab\"cd", " ", "", {"ab", "cd"}},
      {"\"\" x", " ", "", {"", "x"}},
      {"a;comment b", " ", ";", {"a"}},
      {"a b#c", " ", ";#", {"a", "b"}},
      {"\"a;b\" c", " ", ";", {"a;b", "c"}},
      {"; all comment", " ", ";", {}},
      {"one two\r\nthree", " ", "", {"one", "two"}},
      {"one\ntwo", " ", "", {"one"}},
      {"", " ", "", {}},
      {"   ", " ", "", {}},
      {"a b", "", "", {"a b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StringExp line = lineWith(c.text, c.separators, c.comments);
    EXPECT_EQ(fieldsOf(line), c.fields);
    // An index equal to the count is the first one without a field, the place where an off-by-one
    // error would read a stale slot.
    EXPECT_EQ(line.field(line.getFieldCount()).getSize(), 0u) << "past the last field: empty";
  }
}

TEST(StringExpSplit, DelimitersDropLineEndsAndGrowExactly) {
  class Delimiters : public StringExp {
   public:
    using StringExp::StringExp;
    // Returns a copy, so the call further down that passes kept() back to setDelimiters hands over
    // separate memory and not the object's own block.
    std::string kept() const { return separators; }
    std::string comments() const { return commentChars; }
    uint32_t capacity() const { return separatorsCapacity; }
    uint64_t slots() const { return slotCount; }
  };
  Delimiters line("a\tb c");
  line.setDelimiters("\t\r\n ", "#");
  EXPECT_EQ(line.kept(), "\t ");
  EXPECT_EQ(line.comments(), "#");
  // Four characters were passed, but CR and LF are dropped before the block is sized, leaving a
  // tab, a blank and the closing zero: 3 bytes.
  EXPECT_EQ(line.capacity(), 3u);
  EXPECT_EQ(fieldsOf(line), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(line.slots(), 3u) << "one slot per field";
  line.setDelimiters("\t", nullptr);
  EXPECT_EQ(line.kept(), "\t");
  EXPECT_EQ(line.capacity(), 3u) << "the block is not shrunk";
  EXPECT_EQ(fieldsOf(line), (std::vector<std::string>{"a", "b c"}));
  // The temporary string behind c_str() lives until the call has returned, so the pointer stays
  // valid while the characters are being stored.
  line.setDelimiters(line.kept().c_str(), "");
  EXPECT_EQ(line.kept(), "\t");
}

TEST(StringExpMove, NextLineCountsLinesAndSplits) {
  StringExp text = lineWith("first 1\r\nsecond 2\n\nfourth");
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"first", "1"}));
  // The first line takes offsets 0 to 6 with CR at 7 and LF at 8, so the second starts at 9. Its
  // LF is at 17, the empty third line starts at 18, and its own LF puts "fourth" at 19. An empty
  // line is counted and has no fields.
  struct Step {
    uint32_t cursor;
    uint32_t line;
    std::vector<std::string> fields;
  } steps[] = {{9, 2, {"second", "2"}}, {18, 3, {}}, {19, 4, {"fourth"}}};
  for (const Step& step : steps) {
    ASSERT_TRUE(text.nextLine());
    EXPECT_EQ(text.getCursor(), step.cursor);
    EXPECT_EQ(text.getLineNumber(), step.line);
    EXPECT_EQ(fieldsOf(text), step.fields);
  }
  // A failed move leaves everything where it was, so the count stays at 4 and a loop on nextLine
  // ends with the last line still readable.
  EXPECT_FALSE(text.nextLine());
  EXPECT_EQ(text.getLineNumber(), 4u);

  StringExp ended = lineWith("only\n");
  EXPECT_FALSE(ended.nextLine()) << "a final line end starts no line";
  EXPECT_EQ(ended.getCursor(), 0u);
}

TEST(StringExpMove, MoveToSkipAndReset) {
  StringExp text = lineWith("a b\nc d e\nf");
  // Offset 6 is the "d" of the second line. Splitting begins at the cursor and not at the line's
  // start, so "c" is not among the fields.
  ASSERT_TRUE(text.moveTo(6));
  EXPECT_EQ(text.getLineNumber(), 2u);
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"d", "e"}));
  EXPECT_TRUE(text.moveTo(text.getSize()));
  EXPECT_EQ(text.getLineNumber(), 3u);
  // The text has 11 bytes, so 100 is past the end. The cursor still moves, to 11, although the
  // result is false; a caller cannot take false to mean that nothing happened.
  EXPECT_FALSE(text.moveTo(100));
  EXPECT_EQ(text.getCursor(), text.getSize());
  EXPECT_EQ(text.getFieldCount(), 0u);

  ASSERT_TRUE(text.moveTo(4));
  EXPECT_TRUE(text.skip(2));
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"d", "e"}));
  // From 6, ten more would reach 16, but the LF of this line is at 9. The cursor stops there and
  // the line number stays 2.
  EXPECT_FALSE(text.skip(10)) << "stops at the line's end";
  EXPECT_EQ(text.getCursor(), 9u);
  EXPECT_EQ(text.getLineNumber(), 2u);

  raisePendingError();
  text.reset();
  EXPECT_EQ(text.getCursor(), 0u);
  EXPECT_EQ(text.getLineNumber(), 1u);
  // reset does not split, so there are no fields although the text is still there; a split or a
  // move has to follow before fields can be read.
  EXPECT_EQ(text.getFieldCount(), 0u);
  EXPECT_EQ(ErrorState.code, 0);
  EXPECT_EQ(ErrorState.argumentIndex, 0u);
  EXPECT_EQ(ErrorState.domain, Files);
  EXPECT_STREQ(text.text(), "a b\nc d e\nf");
  text.reset(true);
  EXPECT_EQ(text.getSize(), 0u);
}

TEST(StringExpEdit, KeepsTheLineStateSound) {
  StringExp text = lineWith("one\ntwo 2\nthree");
  ASSERT_TRUE(text.moveTo(4));

  // Before the current line: the cursor moves with its text.
  text.editInsert("zero\n", 0, 0, 0);
  EXPECT_EQ(text.getCursor(), 9u);
  EXPECT_EQ(text.getLineNumber(), 3u);
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"two", "2"}));

  // In the current line: split again.
  text.editInsert(" x", 12, 0, 0);
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"two", "x", "2"}));
  text.editChar('T', 9);
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"Two", "x", "2"}));
  text.editOverwrite("y", 13, 0, 0);
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"Two", "y", "2"}));
  text.editOverwrite(String("\n"), 3, 0, 0);  // "one" ends at once: one line more
  EXPECT_EQ(text.getLineNumber(), 4u);

  // An erase across the cursor brings it back to where the erase was.
  text.editErase(2, 10);
  EXPECT_EQ(text.getCursor(), 2u);
  EXPECT_EQ(text.getLineNumber(), 1u);
  EXPECT_STREQ(text.text(), "ze y 2\nthree");
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"y", "2"}));

  // After the current line: nothing to do.
  text.editInsert(String(" more"), text.getSize(), 0, 0);
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"y", "2"}));
  EXPECT_STREQ(text.text(), "ze y 2\nthree more");
  EXPECT_EQ(*text.dataAt(text.getSize()), 0);
}

TEST(StringExpEdit, AGrowthOfTheLastLineIsSplit) {
  StringExp text = lineWith("a");
  // The write at 2 leaves a gap at 1 that is filled with a zero. A zero neither separates fields
  // nor ends the line, so the three bytes are one field. Fields are counted here rather than
  // compared, since a text comparison would stop at that zero.
  text.editChar('b', 2);  // a zero byte comes between
  EXPECT_EQ(text.getSize(), 3u);
  EXPECT_EQ(text.getFieldCount(), 1u);
  EXPECT_EQ(*text.dataAt(3), 0);
  text.editInsert(" c", text.getSize(), 0, 0);
  EXPECT_EQ(text.getFieldCount(), 2u);
}

// Four lines; three nextLine() put the cursor on the long last one.
const char* const fourLines = "l1 a\nl2 b\nl3 c\nl4 dddddddddddddddddddddddddddddddddd";
const char* const longField = "dddddddddddddddddddddddddddddddddd";

// Each of the first three lines takes five bytes with its LF, so the cursor ends at 15. The checks
// in here are EXPECT because an ASSERT cannot be used in a function that returns a value.
StringExp onLastOfFourLines() {
  StringExp text = lineWith(fourLines);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(text.nextLine());
  }
  EXPECT_EQ(text.getCursor(), 15u);
  return text;
}

struct ChangeCase {
  const char* name;
  std::function<void(StringExp&)> change;
  std::vector<std::string> firstFields;  // of the first line of the changed text
};

TEST(StringExpFollow, AChangeOutsideTheEditsStartsAtTheFirstLine) {
  const ChangeCase cases[] = {
      {"setLength shorter", [](StringExp& t) { t.setLength(2); }, {"l1"}},
      {"setLength longer", [](StringExp& t) { t.setLength(60); }, {"l1", "a"}},
      {"Buffer resize", [](StringExp& t) { t.Buffer::resize(3); }, {"l1"}},
      {"assign a text", [](StringExp& t) { t.assign("x\n"); }, {"x"}},
      {"assign a String", [](StringExp& t) { t.assign(String("p q\nr")); }, {"p", "q"}},
      {"String assignment", [](StringExp& t) { t.String::operator=(String("s t")); }, {"s", "t"}},
      {"append", [](StringExp& t) { t.append(" more"); }, {"l1", "a"}},
      {"appendHex", [](StringExp& t) { t.appendHex(HexSpec(255, 2)); }, {"l1", "a"}},
      {"prepend", [](StringExp& t) { t.prepend("z "); }, {"z", "l1", "a"}},
      {"String erase", [](StringExp& t) { t.String::erase(0, 5); }, {"l2", "b"}},
      {"insertText", [](StringExp& t) { t.insertText("new\n", 0, 0, 0); }, {"new"}},
      {"overwriteText in place",
       [](StringExp& t) { t.overwriteText("L9", 15, 0, 0); },
       {"l1", "a"}},
      {"setCharAt in place", [](StringExp& t) { t.setCharAt('X', 16); }, {"l1", "a"}},
      {"setU32 past the end", [](StringExp& t) { t.setU32(0x41414141, 80); }, {"l1", "a"}},
      {"dropTail", [](StringExp& t) { t.dropTail(40); }, {"l1", "a"}},
      {"toLower", [](StringExp& t) { t.toLower(); }, {"l1", "a"}},
      {"empty", [](StringExp& t) { t.empty(); }, {}},
      {"clear", [](StringExp& t) { t.clear(); }, {}},
  };
  // Each case starts far from the beginning so that a stale cursor would show. The changes in
  // place matter most: they alter neither the size nor the first line, so only the count of
  // changes can reveal them. The assignment is written as String::operator= to go past StringExp's
  // own operator.
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    StringExp text = onLastOfFourLines();
    c.change(text);
    EXPECT_EQ(text.getCursor(), 0u);
    EXPECT_EQ(text.getLineNumber(), 1u);
    EXPECT_EQ(fieldsOf(text), c.firstFields);
    // What the old line held is read nowhere: not past the text, not in it.
    EXPECT_FALSE(text.checkText(1, longField));
    EXPECT_FALSE(text.checkText(0, "l4"));
    // Each step passes one more LF, so the loop ends, and it walks all lines of the changed text
    // to show that no cursor lands beyond its end.
    while (text.nextLine()) {
      EXPECT_LE(text.getCursor(), text.getSize());
    }
  }
}

TEST(StringExpFollow, TheEditsAndReadersAfterAChangeUseTheNewText) {
  StringExp text = onLastOfFourLines();
  text.setLength(9);  // "l1 a\nl2 b"
  // The old cursor was 15 and the text now has 9 bytes. nextLine must first return to line one and
  // then move on, which gives the second line; searching from 15 would read outside the text.
  EXPECT_TRUE(text.nextLine());
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"l2", "b"}));

  text = onLastOfFourLines();
  text.setLength(4);
  // The edit brings the stale state up to date before it changes anything, so the insertion at 4
  // extends the first line "l1 a" and is split with it.
  text.editInsert(" c", 4, 0, 0);
  EXPECT_EQ(fieldsOf(text), (std::vector<std::string>{"l1", "a", "c"}));

  text = onLastOfFourLines();
  ASSERT_EQ(text.getInt32(0), 0);  // "l4" is no number: nothing cached
  text.assign("12 34");
  EXPECT_EQ(text.getInt32(1), 34) << "no value of the old line is kept";
  // "56" replaces "34" at the same offset and length, so the field's position is unchanged and
  // only a dropped cache makes the next read return 56.
  text.overwriteText("56", 3, 0, 0);
  EXPECT_EQ(text.getInt32(1), 56) << "nor of the same line before a change in place";
}

TEST(StringExpFollow, CopyAndAssignmentCopyEveryByte) {
  StringExp b = lineWith("mn\nop qr\nst uv wx yz op");
  ASSERT_TRUE(b.nextLine());
  ASSERT_TRUE(b.nextLine());
  // This overwrites the first LF, at offset 2. The size and the cursor at 9 stay the same, but one
  // LF fewer precedes the cursor, so the line number falls from 3 to 2.
  b.editChar('\0', 2);  // before the cursor: the line state moves with it
  ASSERT_EQ(b.getLineNumber(), 2u);
  ASSERT_EQ(b.getFieldCount(), 5u);
  StringExp constructed(b);
  StringExp assigned;
  assigned = b;
  for (const StringExp* copy : {&constructed, &assigned}) {
    // Sizes and raw bytes are compared because a C string comparison would stop at the zero at
    // offset 2. The extra byte takes in the closing zero.
    EXPECT_EQ(copy->getSize(), b.getSize());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->dataAt(0)), copy->getSize() + 1),
              std::string(reinterpret_cast<const char*>(b.dataAt(0)), b.getSize() + 1));
    EXPECT_EQ(copy->getCursor(), b.getCursor());
    EXPECT_EQ(copy->getLineNumber(), b.getLineNumber());
    EXPECT_EQ(fieldsOf(*copy), fieldsOf(b));
  }
  EXPECT_TRUE(constructed.checkText(4, "op"));
  EXPECT_TRUE(assigned.checkText(4, "op"));

  // A copy of a StringExp whose text changed since its last line: the
  // changed text's first line, in both.
  b.setLength(5);
  StringExp later(b);
  EXPECT_EQ(later.getCursor(), 0u);
  EXPECT_EQ(fieldsOf(later), (std::vector<std::string>{"mn"}));
  assigned = b;
  EXPECT_EQ(fieldsOf(assigned), (std::vector<std::string>{"mn"}));
}

TEST(StringExpFollow, RandomCallSequencesKeepTheLineStateTrue) {
  // The fixed seed replays the same sequences on every run, so the run number in a failure message
  // is enough to find it again. runCalls takes the bytes as its input and returns an empty string
  // when it found nothing wrong.
  std::mt19937 random(19);
  for (int run = 0; run < 3000; ++run) {
    std::vector<uint8_t> bytes(160);
    for (uint8_t& byte : bytes) {
      byte = uint8_t(random());
    }
    ASSERT_EQ(TestSupport::runCalls(bytes.data(), bytes.size()), "") << "run " << run;
  }
}

// Expected outcome of one check on the line "x 12 -129 300 70000 18446744073709551615 2.5 word".
struct CheckCase {
  const char* name;
  std::function<bool(StringExp&)> check;
  // 0 means that the check must pass; the argument index and bounds of such a case are then not
  // compared.
  int32_t code;
  uint32_t argumentIndex;
  uint64_t minimum;
  uint64_t maximum;
};

// Gives a signed bound the 64-bit form that ErrorState stores: -128 becomes 0xFFFFFFFFFFFFFF80,
// while 127 stays 127.
uint64_t sx(int32_t value) {
  return uint64_t(int64_t(value));
}

// Field 2, "-129", does not fit 8 bits and so counts as no number of that type: 0x101, or 257.
// Field 1, "12", does fit but misses the range 13 to 20: 0x201, or 513. A NaN bound must give code
// 5, though a plain test for minimum greater than maximum is false for NaN. Double bounds are
// compared as bits, since a NaN never equals itself as a double.
TEST(StringExpCheck, CodesAndReportedFields) {
  const CheckCase cases[] = {
      {"char", [](StringExp& l) { return l.checkInt8(1); }, 0, 0, 0, 0},
      {"char not", [](StringExp& l) { return l.checkInt8(2); }, 257, 3, sx(-128), 127},
      {"char range", [](StringExp& l) { return l.checkInt8(1, IntRange(13, 20)); }, 513, 2, 13, 20},
      {"short", [](StringExp& l) { return l.checkInt16(3); }, 0, 0, 0, 0},
      {"short not", [](StringExp& l) { return l.checkInt16(4); }, 258, 5, sx(-32768), 32767},
      {"short range", [](StringExp& l) { return l.checkInt16(2, IntRange(-100, 100)); }, 514, 3,
       sx(-100), 100},
      {"long", [](StringExp& l) { return l.checkInt32(4, IntRange(0, 70000)); }, 0, 0, 0, 0},
      {"long not", [](StringExp& l) { return l.checkInt32(6); }, 259, 7, sx(INT32_MIN),
       sx(INT32_MAX)},
      {"long range", [](StringExp& l) { return l.checkInt32(4, IntRange(0, 69999)); }, 515, 5, 0,
       69999},
      {"long min over max", [](StringExp& l) { return l.checkInt32(1, IntRange(5, 4)); }, 3, 2, 5,
       4},
      {"unsigned", [](StringExp& l) { return l.checkUnsigned64(5); }, 0, 0, 0, 0},
      {"unsigned not", [](StringExp& l) { return l.checkUnsigned64(2); }, 260, 3, 0, UINT64_MAX},
      {"unsigned range", [](StringExp& l) { return l.checkUnsigned64(3, UIntRange::ofWidth(0)); },
       516, 4, 0, 255},
      {"unsigned min over max", [](StringExp& l) { return l.checkUnsigned64(1, UIntRange(2, 1)); },
       4, 2, 2, 1},
      {"double", [](StringExp& l) { return l.checkDouble(6, DoubleRange(2.5, 2.5)); }, 0, 0, 0, 0},
      {"double not", [](StringExp& l) { return l.checkDouble(7); }, 261, 8,
       boundFromDouble(-DBL_MAX), boundFromDouble(DBL_MAX)},
      {"double range", [](StringExp& l) { return l.checkDouble(6, DoubleRange(0.5, 2)); }, 517, 7,
       boundFromDouble(0.5), boundFromDouble(2)},
      {"double min over max", [](StringExp& l) { return l.checkDouble(6, DoubleRange(1, 0)); }, 5,
       7, boundFromDouble(1), boundFromDouble(0)},
      {"double NaN minimum", [](StringExp& l) { return l.checkDouble(6, DoubleRange(NAN, 3)); }, 5,
       7, boundFromDouble(NAN), boundFromDouble(3)},
      {"double NaN maximum", [](StringExp& l) { return l.checkDouble(6, DoubleRange(0, NAN)); }, 5,
       7, boundFromDouble(0), boundFromDouble(NAN)},
      {"missing", [](StringExp& l) { return l.checkInt8(8); }, 1, 9, sx(-128), 127},
      {"text", [](StringExp& l) { return l.checkText(7, "word"); }, 0, 0, 0, 0},
      {"text differs", [](StringExp& l) { return l.checkText(7, String("wordy")); }, 1025, 8, 0, 0},
      {"text missing", [](StringExp& l) { return l.checkText(8, "word"); }, 1, 9, 0, 0},
      {"required", [](StringExp& l) { return l.requireField(7); }, 0, 0, 0, 0},
      {"required missing", [](StringExp& l) { return l.requireField(8); }, 1, 9, 0, 0},
      {"end", [](StringExp& l) { return l.requireEnd(8); }, 0, 0, 0, 0},
      {"too many", [](StringExp& l) { return l.requireEnd(5); }, 2, 6, 0, 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra first line makes the expected line number 2, which cannot be mistaken for the
    // initial 1.
    StringExp line = lineWith("first\nx 12 -129 300 70000 18446744073709551615 2.5 word");
    ASSERT_TRUE(line.nextLine());
    // The preset 77 shows that a passing check really writes 0. The zeroed bounds show that a
    // check without a range leaves them alone, and the non-empty subject shows that a failing one
    // empties it.
    ErrorState.code = 77;
    ErrorState.domain = Files;
    ErrorState.argumentIndex = 0;
    ErrorState.minimum = 0;
    ErrorState.maximum = 0;
    ErrorState.subject.assign("some\\file.txt");
    EXPECT_EQ(c.check(line), c.code == 0);
    EXPECT_EQ(ErrorState.code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(ErrorState.domain, Files) << "a passing check sets only the code";
      continue;
    }
    EXPECT_EQ(ErrorState.domain, Arguments);
    EXPECT_EQ(ErrorState.argumentIndex, c.argumentIndex);
    EXPECT_EQ(ErrorState.lineNumber, 2u);
    EXPECT_EQ(ErrorState.minimum, c.minimum);
    EXPECT_EQ(ErrorState.maximum, c.maximum);
    EXPECT_EQ(ErrorState.subject.getComponentCount(), 0u);
    EXPECT_STREQ(ErrorState.subject.pathText().text(), "");
  }
  StringExp line = lineWith("x y");
  EXPECT_FALSE(line.checkText(1, "z"));
  EXPECT_STREQ(ErrorState.testedText.text(), "z");
}

struct ReportCase {
  const char* text;
  std::function<bool(StringExp&)> check;
  const char* report;
};

// 5000000000 needs more than 32 bits and UINT64_MAX would print as -1 if taken as signed, so these
// cases check how bounds are printed as well as which message is chosen. strtod reads "nan" in any
// letter case, yet the check must refuse it as no number.
TEST(StringExpCheck, AFailedCheckIsReportedInTheSystemsWords) {
  const ReportCase cases[] = {
      {"a\nb 300", [](StringExp& l) { return l.checkInt32(1, IntRange(0, 255)); },
       "Line      2\nArgument  2\n"
       "Error: The tested string argument is a long number but it must be between 0 and 255."},
      {"a\n5", [](StringExp& l) { return l.checkUnsigned64(0, UIntRange(10, 5000000000ull)); },
       "Line      2\nArgument  1\n"
       "Error: The tested string argument is a unsigned number but it must be between 10 and "
       "5000000000."},
      {"a\n5", [](StringExp& l) { return l.checkUnsigned64(0, UIntRange(6, UINT64_MAX)); },
       "Line      2\nArgument  1\n"
       "Error: The tested string argument is a unsigned number but it must be between 6 and "
       "18446744073709551615."},
      {"a\n1 nan", [](StringExp& l) { return l.checkDouble(1); },
       "Line      2\nArgument  2\nError: The tested string argument is not a float number."},
      {"a\n1 NaN", [](StringExp& l) { return l.checkDouble(1, DoubleRange(0, 1)); },
       "Line      2\nArgument  2\nError: The tested string argument is not a float number."},
      {"a\n1", [](StringExp& l) { return l.checkDouble(0, DoubleRange(NAN, 1)); },
       "Line      2\nArgument  1\nError: Min argument of DoubleRange is bigger than Max argument."},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.report);
    StringExp line = lineWith(c.text);
    ASSERT_TRUE(line.nextLine());
    ASSERT_FALSE(c.check(line));
    // The input has to be queued and the capture opened before checkError runs, since that call
    // prints the report. It returns false because the failed check is still pending.
    TestSupport::feedInput("k");
    TestSupport::OutputCapture capture;
    EXPECT_FALSE(checkError());
    EXPECT_EQ(capture.finish(), c.report);
  }
  // ErrorState is global, so the last error is cleared here to keep it from reaching later tests.
  ErrorState.code = 0;
}

TEST(StringExpCheck, PassingChecksCountAndCache) {
  StringExp line = lineWith("7 8 9");
  EXPECT_EQ(line.getCheckedFields(), 0u);
  EXPECT_TRUE(line.checkInt32(1));
  // The value is the index plus one and not a count of calls: a single check of field 1 gives 2.
  EXPECT_EQ(line.getCheckedFields(), 2u);
  EXPECT_FALSE(line.checkInt32(2, IntRange(0, 5)));
  EXPECT_EQ(line.getCheckedFields(), 2u) << "a failing check counts nothing";
  EXPECT_TRUE(line.requireEnd(3));
  EXPECT_EQ(line.getCheckedFields(), 2u);
  line.splitLine();
  EXPECT_EQ(line.getCheckedFields(), 0u);
}

TEST(StringExpGet, CachedValuesAndFullRangeChecks) {
  StringExp line = lineWith("-5 0x10 300 18446744073709551615 2.5e3 nan");
  // The narrow range only decides whether the check passes; the value it caches is then returned
  // by getInt8 without another check.
  EXPECT_TRUE(line.checkInt8(0, IntRange(-5, -5)));
  EXPECT_EQ(line.getInt8(0), -5);
  EXPECT_EQ(line.getInt32(0), -5) << "another type parses the field again";
  EXPECT_EQ(line.getDouble(0), -5.0);
  EXPECT_EQ(line.getInt16(1), 16);
  EXPECT_EQ(line.getUnsigned64(3), UINT64_MAX);
  EXPECT_EQ(line.getDouble(4), 2500.0);
  EXPECT_EQ(ErrorState.code, 0);

  // A failing getter returns 0, which a field could also hold, so only the code tells the two
  // apart. The next getter that passes sets the code back to 0, so it must be read straight after
  // the call it belongs to.
  EXPECT_EQ(line.getInt8(2), 0) << "300 is no char";
  EXPECT_EQ(ErrorState.code, 257);
  EXPECT_EQ(line.getInt16(2), 300);
  EXPECT_EQ(ErrorState.code, 0);
  EXPECT_EQ(line.getUnsigned64(0), 0u);
  EXPECT_EQ(ErrorState.code, 260);
  EXPECT_EQ(line.getDouble(5), 0.0) << "NaN is no number";
  EXPECT_EQ(ErrorState.code, 261);
  EXPECT_EQ(line.getInt32(9), 0);
  EXPECT_EQ(ErrorState.code, 1);
}

TEST(StringExpRanges, DefaultsAndWidths) {
  EXPECT_EQ(IntRange().minimum, INT32_MIN);
  EXPECT_EQ(IntRange().maximum, INT32_MAX);
  EXPECT_EQ(IntRange::ofWidth(0).minimum, -128);
  EXPECT_EQ(IntRange::ofWidth(1).maximum, 32767);
  EXPECT_EQ(IntRange::ofWidth(7).minimum, INT32_MIN);
  EXPECT_EQ(UIntRange().maximum, UINT64_MAX);
  EXPECT_EQ(UIntRange::ofWidth(0).maximum, 255u);
  EXPECT_EQ(UIntRange::ofWidth(1).maximum, 65535u);
  EXPECT_EQ(UIntRange::ofWidth(2).maximum, UINT64_MAX);
  // The lower bound is -DBL_MAX because DBL_MIN is the smallest positive normal double, not the
  // most negative one.
  EXPECT_EQ(DoubleRange().minimum, -DBL_MAX);
  EXPECT_EQ(DoubleRange().maximum, DBL_MAX);
}

// After the write the first text has three bytes, "ab" and a zero, against two in the other; they
// are equal because comparison ends at the zero and ignores sizes. Letter case does count.
TEST(StringExpCompare, TextsUpToTheirFirstZero) {
  StringExp withZero("abX");
  withZero.setCharAt('\0', 2);
  StringExp plain("ab");
  EXPECT_TRUE(withZero == plain);
  EXPECT_FALSE(withZero != plain);
  EXPECT_TRUE(StringExp("ab") != StringExp("abc"));
  EXPECT_FALSE(StringExp("ab") == StringExp("aB"));
}

}  // namespace
}  // namespace Quendral

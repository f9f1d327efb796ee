/*
 * Exercises String through GoogleTest: its text, size, block capacity and the zero kept after the
 * text. A typical test builds a String, changes it, and passes it to textOf, which checks the
 * terminator and returns the bytes as a std::string, so embedded zeros take part in the
 * comparison. Content with zeros in the middle comes in through withBytes, because text arguments
 * end at their first zero. Some tests loop over a table of cases with a new String for each;
 * others carry one String through successive calls, so an expected value there depends on the
 * steps before it.
 */
#include "core/string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/string_ref.h"

namespace Quendral {
namespace {

// Takes the length from getSize() and not from the terminator, so bytes behind an embedded zero
// are kept.
std::string contentsOf(const Buffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.dataAt(0)), buffer.getSize());
}

// The text, with the check that the terminating zero is in place.
std::string textOf(const String& s) {
  // The zero lies inside the block but is not counted in the size, so capacity must be at least
  // size + 1. The next check reads that extra byte.
  EXPECT_GT(s.getCapacity(), s.getSize());
  EXPECT_EQ(*s.dataAt(s.getSize()), 0) << "no zero after the text";
  return contentsOf(s);
}

// Goes through insertString with an explicit byte count. Position 0, count 0 and source position 0
// mean "all of the source, at the front".
String withBytes(const std::string& bytes) {
  String s;
  s.insertString(Buffer(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())), 0,
                 0, 0);
  return s;
}

TEST(StringTest, FreshStringIsTheEmptyText) {
  String s;
  EXPECT_EQ(textOf(s), "");
  // Even the empty text needs one byte, for its zero.
  EXPECT_EQ(s.getCapacity(), 1u);
  EXPECT_STREQ(s.text(), "");
  EXPECT_EQ(s.text(), reinterpret_cast<const char*>(s.dataAt(0)));
}

TEST(StringTest, CopyStopsAtTheFirstZeroButAssignTakesAllBytes) {
  // The explicit length 6 is needed: built from the bare literal, the std::string would end after
  // "abc".
  const String source = withBytes(std::string("abc\0de", 6));
  ASSERT_EQ(source.getSize(), 6u);

  // The copy constructor goes by text and yields 3 bytes, while assign and operator= below go by
  // size and yield all 6.
  String copy(source);
  EXPECT_EQ(textOf(copy), "abc");
  EXPECT_NE(copy.dataAt(0), source.dataAt(0));
  // The state of an empty String given the text: the text and its zero.
  EXPECT_EQ(copy.getCapacity(), 4u);
  const String empty;
  String emptyCopy(empty);
  EXPECT_EQ(emptyCopy.getSize(), 0u);
  EXPECT_EQ(emptyCopy.getCapacity(), 1u);
  EXPECT_STREQ(emptyCopy.text(), "");

  String assigned;
  assigned.assign(source);
  EXPECT_EQ(textOf(assigned), std::string("abc\0de", 6));

  String viaOperator("xy");
  viaOperator = source;
  EXPECT_EQ(textOf(viaOperator), std::string("abc\0de", 6));
  // Self-assignment must keep all six bytes, including those behind the zero.
  viaOperator = viaOperator;
  EXPECT_EQ(textOf(viaOperator), std::string("abc\0de", 6));
}

TEST(StringTest, ConstructorsFromTextAndNumbers) {
  EXPECT_EQ(textOf(String("MiXed")), "MiXed");
  EXPECT_EQ(textOf(String("MiXed 09", true)), "mixed 09");
  // The casts pick the constructor for each integer width; int8_t and uint8_t must come out as
  // numbers, not as characters.
  EXPECT_EQ(textOf(String(int32_t(-7))), "-7");
  EXPECT_EQ(textOf(String(int8_t(-128))), "-128");
  EXPECT_EQ(textOf(String(int16_t(-32768))), "-32768");
  EXPECT_EQ(textOf(String(uint8_t(255))), "255");
  EXPECT_EQ(textOf(String(uint16_t(65535))), "65535");
  EXPECT_EQ(textOf(String(uint32_t(4000000000u))), "4000000000");
  // HexSpec takes value, style, minimum digits: 1F is padded to four digits and style 2 puts 0x in
  // front.
  EXPECT_EQ(textOf(String(HexSpec(0x1F, 2, 4))), "0x001F");
}

TEST(StringTest, SubstringConstructor) {
  // The literal is split because a hex escape takes in every hex digit that follows, so C and D
  // would become part of \x01. The length 8 keeps the closing zero byte, which puts the text at
  // offset 8.
  std::string sector(
      "\x01"
      "CD001\x01\x00",
      8);
  sector += "PLAYSTATION" + std::string(21, ' ') + "X";
  sector += std::string(1, '\0') + "after";
  const Buffer source(reinterpret_cast<const uint8_t*>(sector.data()), uint32_t(sector.size()));
  EXPECT_EQ(textOf(String(source, 8, 11)), "PLAYSTATION");
  // Count 0 means up to the end of the source, but the text still stops at the zero byte at offset
  // 41, so "after" is not included.
  EXPECT_EQ(textOf(String(source, 8, 0)), "PLAYSTATION" + std::string(21, ' ') + "X");
  EXPECT_EQ(textOf(String(source, 8, 500)), "PLAYSTATION" + std::string(21, ' ') + "X");
  // These two bytes end the source with no zero behind them, so the size has to bound the read.
  EXPECT_EQ(textOf(String(source, uint32_t(sector.size()) - 2, 0)), "er");
  EXPECT_EQ(textOf(String(source, source.getSize(), 11)), "");
  // A start at or far past the end gives the empty text; with UINT32_MAX, adding to the position
  // could wrap around.
  EXPECT_EQ(textOf(String(source, UINT32_MAX, 0)), "");
}

TEST(StringTest, AssignTextKeepsALargerBlock) {
  String s("a longer text");
  uint32_t capacity = s.getCapacity();
  // The block of 14 bytes (13 characters and the zero) is reused for the shorter text.
  s.assign("short");
  EXPECT_EQ(textOf(s), "short");
  EXPECT_EQ(s.getCapacity(), capacity);
  s.assign("a text that no longer fits the block");
  EXPECT_EQ(textOf(s), "a text that no longer fits the block");
  EXPECT_EQ(s.getCapacity(), s.getSize() + 1);

  // The source points into the String's own block, so its bytes must still be intact when they are
  // copied.
  s.assign(s.text() + 2);
  EXPECT_EQ(textOf(s), "text that no longer fits the block");
  s.assignLower("UPPER and 123 Z");
  EXPECT_EQ(textOf(s), "upper and 123 z");
}

TEST(StringTest, AppendTextGrowsExactly) {
  String s("abc");
  ASSERT_EQ(s.getCapacity(), 4u);
  // Remembered to show that appending an empty text leaves the same block in place, not just the
  // same capacity.
  const uint8_t* block = s.dataAt(0);
  s.append("");
  EXPECT_EQ(textOf(s), "abc");
  EXPECT_EQ(s.getCapacity(), 4u);
  EXPECT_EQ(s.dataAt(0), block);

  s.append("d");
  EXPECT_EQ(textOf(s), "abcd");
  EXPECT_EQ(s.getCapacity(), 5u);

  // One character stays in a block of 5, so three more and the zero fill it exactly and capacity
  // stays 5.
  s.erase(0, 3);  // room for three more
  s.append("xyz");
  EXPECT_EQ(textOf(s), "dxyz");
  EXPECT_EQ(s.getCapacity(), 5u);
}

TEST(StringTest, AppendFromItself) {
  String s("ab");
  s.append(s);
  EXPECT_EQ(textOf(s), "abab");
  // The argument points at "bab" inside the String itself. Growing may move the block, so the
  // source must stay readable until it has been copied.
  s.append(s.text() + 1);
  EXPECT_EQ(textOf(s), "ababbab");
  String chained;
  chained.append("x").append(String("y")).appendSpace().append("z");
  EXPECT_EQ(textOf(chained), "xy z");
}

TEST(StringTest, DecimalForms) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, which lets one table hold
    // calls to different overloads.
    String& (*write)(String&);
    std::string expected;
  } cases[] = {
      {"int32 min", [](String& s) -> String& { return s.appendInt(INT32_MIN); }, "=-2147483648"},
      {"int32 max", [](String& s) -> String& { return s.appendInt(INT32_MAX); }, "=2147483647"},
      {"zero", [](String& s) -> String& { return s.appendInt(0); }, "=0"},
      {"minus one", [](String& s) -> String& { return s.appendInt(-1); }, "=-1"},
      {"int8", [](String& s) -> String& { return s.appendInt(int8_t(-128)); }, "=-128"},
      {"int16", [](String& s) -> String& { return s.appendInt(int16_t(32767)); }, "=32767"},
      {"u32 max", [](String& s) -> String& { return s.appendUnsigned(UINT32_MAX); }, "=4294967295"},
      {"u32 zero", [](String& s) -> String& { return s.appendUnsigned(0); }, "=0"},
      {"u64 past 32 bits", [](String& s) -> String& { return s.appendUnsigned64(5000000000ull); },
       "=5000000000"},
      {"u64 max", [](String& s) -> String& { return s.appendUnsigned64(UINT64_MAX); },
       "=18446744073709551615"},
      {"assign int", [](String& s) -> String& { return s.assignInt(-305); }, "-305"},
      {"assign int8", [](String& s) -> String& { return s.assignInt(int8_t(5)); }, "5"},
      {"assign unsigned", [](String& s) -> String& { return s.assignUnsigned(1000000u); },
       "1000000"},
  };
  for (const Case& c : cases) {
    // The "=" shows which forms keep the old content: append leaves it in front, assign replaces
    // it.
    String s("=");
    // The returned reference must be the String itself, or chained calls would write elsewhere.
    EXPECT_EQ(&c.write(s), &s) << c.name;
    EXPECT_EQ(textOf(s), c.expected) << c.name;
    EXPECT_EQ(s.getCapacity(), s.getSize() + 1) << c.name;
  }
}

TEST(StringTest, HexForms) {
  struct Case {
    uint64_t value;
    uint8_t minDigits;
    // Bit 0 asks for the h suffix, bit 1 for the 0x prefix, and 0x80 for lower-case digits.
    // minDigits only pads and never cuts: 0x123456789 with a minimum of 8 keeps its nine digits.
    // Value 0 with minimum 0 writes no digit, leaving just the prefix or suffix.
    uint8_t style;
    std::string expected;
  } cases[] = {
      {0, 8, 2, "0x00000000"},
      {0, 0, 0, ""},
      {0, 0, 2, "0x"},
      {0, 0, 1, "h"},
      {0, 1, 0, "0"},
      {0x8000, 8, 2, "0x00008000"},
      {0x123456789, 8, 2, "0x123456789"},
      {0xFFFFFFFF, 8, 2, "0xFFFFFFFF"},
      {0xAB, 0, 0x80, "ab"},
      {0xAB, 0, 0, "AB"},
      {0xAB, 0, 1, "ABh"},
      {0xAB, 4, 3, "0x00AB"},  // prefix wins over suffix
      {0xCAFE, 0, 0x81, "cafeh"},
      {UINT64_MAX, 0, 2, "0xFFFFFFFFFFFFFFFF"},
      {0x1, 20, 0, "00000000000000000001"},
  };
  for (const Case& c : cases) {
    String s("=");
    s.appendHex(HexSpec(c.value, c.style, c.minDigits));
    EXPECT_EQ(textOf(s), "=" + c.expected) << c.expected;
    EXPECT_EQ(s.getCapacity(), s.getSize() + 1) << c.expected;
    s.assignHex(HexSpec(c.value, c.style, c.minDigits));
    EXPECT_EQ(textOf(s), c.expected);
  }

  // With two arguments the second is the minimum digit count, not the style; the style is then
  // 0x80, lower case without prefix or suffix.
  HexSpec lower(0xBEEF, 6);
  EXPECT_EQ(lower.style, 0x80);
  EXPECT_EQ(lower.minDigits, 6);
  EXPECT_EQ(textOf(String().appendHex(lower)), "00beef");
}

TEST(StringTest, NewlineAndSpace) {
  String s;
  s.appendNewline();
  // A newline is two bytes, carriage return and line feed, so the capacity is 3 with the zero.
  EXPECT_EQ(s.getSize(), 2u);
  EXPECT_EQ(s.getCapacity(), 3u);
  EXPECT_EQ(textOf(s), "\r\n");
  s.appendSpace().appendNewline();
  EXPECT_EQ(textOf(s), "\r\n \r\n");
}

TEST(StringTest, InsertText) {
  struct Case {
    // Count 0 takes the rest of the source from srcPos. A larger count than the source can supply
    // still inserts what there is but returns false: {1, 5, 1} inserts "YZ". A pos or srcPos
    // beyond the end changes nothing and returns false, while srcPos exactly at the end with count
    // 0 succeeds with nothing to insert.
    uint32_t pos, count, srcPos;
    bool result;
    std::string expected;
  } cases[] = {
      {4, 0, 0, false, "abc"},  // pos past the end
      {3, 0, 0, true, "abcXYZ"}, {0, 0, 1, true, "YZabc"}, {1, 2, 0, true, "aXYbc"},
      {1, 5, 1, false, "aYZbc"},  // cut
      {1, 1, 3, false, "abc"},    // nothing there
      {1, 0, 3, true, "abc"},    {1, 0, 4, false, "abc"},  {2, UINT32_MAX, 2, false, "abZc"},
  };
  for (const Case& c : cases) {
    String s("abc");
    EXPECT_EQ(s.insertText("XYZ", c.pos, c.count, c.srcPos), c.result)
        << c.pos << " " << c.count << " " << c.srcPos;
    EXPECT_EQ(textOf(s), c.expected) << c.pos << " " << c.count << " " << c.srcPos;
  }

  String self("abc");
  // Making room moves the tail "bc", which is part of the source here; the inserted text must
  // still be the original "abc".
  EXPECT_TRUE(self.insertText(self.text(), 1, 0, 0));
  EXPECT_EQ(textOf(self), "aabcbc");
}

TEST(StringTest, InsertString) {
  String s("abc");
  EXPECT_FALSE(s.insertString(String("XY"), 4, 0, 0));
  EXPECT_EQ(textOf(s), "abc");
  EXPECT_TRUE(s.insertString(String("XY"), 3, 0, 0));
  EXPECT_EQ(textOf(s), "abcXY");
  // Four bytes are asked for from source position 1, but only "Y" is there: it is inserted and the
  // result is false.
  EXPECT_FALSE(s.insertString(String("XY"), 0, 4, 1));
  EXPECT_EQ(textOf(s), "YabcXY");
  EXPECT_TRUE(s.insertString(s, 0, 1, 5));
  EXPECT_EQ(textOf(s), "YYabcXY");
}

TEST(StringTest, OverwriteKeepsTheZero) {
  String s("abcde");
  EXPECT_TRUE(s.overwriteText("XY", 1, 0, 0));
  EXPECT_EQ(textOf(s), "aXYde");
  // Only two characters follow position 3, so the text grows from 5 to 7. The bytes are all
  // written, yet the result is false because the write went past the old end.
  EXPECT_FALSE(s.overwriteText("1234", 3, 0, 0));
  EXPECT_EQ(textOf(s), "aXY1234");
  // Here false has the other cause: the source has one byte from position 1, not five.
  EXPECT_FALSE(s.overwriteText("12", 0, 5, 1));
  EXPECT_EQ(textOf(s), "2XY1234");
  EXPECT_FALSE(s.overwriteText("12", 0, 1, 2));
  EXPECT_EQ(textOf(s), "2XY1234");

  String b("abc");
  EXPECT_TRUE(b.overwrite(String("Z"), 2, 0, 0));
  EXPECT_EQ(textOf(b), "abZ");
  EXPECT_FALSE(b.overwrite(String("12345"), 2, 3, 1));
  EXPECT_EQ(textOf(b), "ab234");
  // The first byte written lands on the last byte of the source. The result is "ab23" followed by
  // the original "ab234", so the source must be read as it was before the call.
  EXPECT_FALSE(b.overwrite(b, 4, 0, 0));
  EXPECT_EQ(textOf(b), "ab23ab234");
}

TEST(StringTest, EraseAndSetLength) {
  String s("abcd");
  EXPECT_TRUE(s.erase(1, 2));
  EXPECT_EQ(textOf(s), "ad");
  // Position 3 is beyond the two remaining characters, which fails even with count 0.
  EXPECT_FALSE(s.erase(3, 0));
  // A count reaching past the end is cut and still returns true, unlike insert and overwrite.
  EXPECT_TRUE(s.erase(1, 10));
  EXPECT_EQ(textOf(s), "a");

  String t("abcd");
  t.setLength(2);
  EXPECT_EQ(textOf(t), "ab");
  // Shortening also shrinks the block, to two characters and the zero.
  EXPECT_EQ(t.getCapacity(), 3u);
  t.setLength(4);
  // Growing again fills with zeros; the former "cd" does not come back.
  EXPECT_EQ(textOf(t), std::string("ab\0\0", 4));
}

TEST(StringTest, EmptyKeepsTheBlock) {
  String s("something");
  s.empty();
  EXPECT_EQ(textOf(s), "");
  // empty() keeps the block of 9 characters plus zero, whereas clear() below goes back to the
  // one-byte state of a fresh String.
  EXPECT_EQ(s.getCapacity(), 10u);
  s.clear();
  EXPECT_EQ(textOf(s), "");
  EXPECT_EQ(s.getCapacity(), 1u);
}

TEST(StringTest, AttachKeepsTheTerminator) {
  String s("old");
  // Exactly three bytes, with no space for a terminator, so attach has to provide it. The block
  // comes from malloc and is not freed here after being handed over.
  uint8_t* block = static_cast<uint8_t*>(malloc(3));
  memcpy(block, "abc", 3);
  s.attach(block, 3);
  EXPECT_EQ(textOf(s), "abc");
  EXPECT_STREQ(s.text(), "abc");
  // A null block gives the empty text whatever size is passed with it.
  s.attach(nullptr, 5);
  EXPECT_EQ(textOf(s), "");
}

TEST(StringTest, Comparison) {
  struct Case {
    std::string bytes;
    const char* text;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"PLAYSTATION", "PLAYSTATION", true},
      {"PLAYSTATION", "PLAYSTATIO", false},
      {"PLAYSTATIO", "PLAYSTATION", false},
      {"playstation", "PLAYSTATION", false},
      {std::string("ab\0cd", 5), "ab", true},
  };
  for (const Case& c : cases) {
    String s = withBytes(c.bytes);
    EXPECT_EQ(s.equals(c.text), c.equal) << c.text;
    String other(c.text);
    // The free function, equals and textDiffers must agree on each case, with textDiffers giving
    // the opposite answer.
    EXPECT_EQ(textEquals(s, other), c.equal) << c.text;
    EXPECT_EQ(s.equals(other), c.equal) << c.text;
    EXPECT_EQ(s.textDiffers(other), !c.equal) << c.text;
  }
  // Neither the bytes behind the zero nor the different sizes (4 and 5) count.
  EXPECT_TRUE(textEquals(withBytes(std::string("ab\0x", 4)), withBytes(std::string("ab\0yz", 5))));
}

TEST(StringTest, CaseConversionTouchesOnlyAsciiLetters) {
  // The characters @ [ ` { sit directly beside the letter ranges and would reveal a bound that is
  // off by one; \xC9 is a byte outside ASCII.
  String s("AZaz@[`{09\xC9");
  s.toLower();
  EXPECT_EQ(textOf(s), "azaz@[`{09\xC9");
}

TEST(StringTest, CopyRangeInto) {
  const String source("abcdef");
  struct Case {
    uint32_t pos, count;
    std::string expected;
  } cases[] = {
      {1, 3, "bcd"}, {2, 0, "cdef"}, {4, 10, "ef"}, {6, 1, ""}, {UINT32_MAX, 2, ""},
  };
  for (const Case& c : cases) {
    String target("previous text");
    // The return value is the target, not the source, so further calls in a chain act on the copy.
    EXPECT_EQ(&source.copyRangeInto(target, c.pos, c.count), &target);
    EXPECT_EQ(textOf(target), c.expected) << c.pos << " " << c.count;
  }
  String self("abcdef");
  // Source and target are the same object, so the range must be taken before the old text is
  // replaced.
  self.copyRangeInto(self, 2, 2);
  EXPECT_EQ(textOf(self), "cd");
}

TEST(StringTest, Prepend) {
  String s("end");
  s.prepend("");
  EXPECT_EQ(textOf(s), "end");
  // Each call puts its text in front of the earlier ones, so the chain reads backwards: the first
  // space ends up next to "end".
  s.prepend(" ").prepend(String("mid")).prepend(" ");
  EXPECT_EQ(textOf(s), " mid end");
  s.prependInt(-42);
  EXPECT_EQ(textOf(s), "-42 mid end");
  s.prependUnsigned(7u);
  EXPECT_EQ(textOf(s), "7-42 mid end");
  s.prependHex(HexSpec(0xA, 2, 2));
  EXPECT_EQ(textOf(s), "0x0A7-42 mid end");

  String twice("ab");
  twice.prepend(twice);
  EXPECT_EQ(textOf(twice), "abab");
}

TEST(StringTest, TextItems) {
  const String word("word");
  struct Case {
    TextItem item;
    std::string text;
  } cases[] = {
      {TextItem(word), "word"},
      {TextItem("text"), "text"},
      {TextItem(uint32_t(4294967295u)), "4294967295"},
      {TextItem(HexSpec(0x10, 2, 4)), "0x0010"},
  };
  for (const Case& c : cases) {
    String s("x");
    EXPECT_EQ(textOf(s.appendItemSpace(c.item)), "x" + c.text + " ");
    // Works on the String left by the line above, so the expected text holds the item twice.
    EXPECT_EQ(textOf(s.appendItemNewline(c.item)), "x" + c.text + " " + c.text + "\r\n");
    EXPECT_EQ(textOf(s.assignItemSpace(c.item)), c.text + " ");
    EXPECT_EQ(textOf(s.assignItemNewline(c.item)), c.text + "\r\n");
    s.assign("y");
    EXPECT_EQ(textOf(s.prependItemSpace(c.item)), c.text + " y");
    EXPECT_EQ(textOf(s.prependItemNewline(c.item)), c.text + "\r\n" + c.text + " y");
  }

  TextItem unknown("ignored");
  // A kind that is not recognised contributes no text, but the space or newline is still written.
  unknown.kind = 9;
  String s("a");
  EXPECT_EQ(textOf(s.appendItemSpace(unknown)), "a ");
  EXPECT_EQ(textOf(s.assignItemNewline(unknown)), "\r\n");
  EXPECT_EQ(textOf(s.prependItemSpace(unknown)), " \r\n");

  String self("me");
  // The item refers to the String being assigned, so its text has to be read before it is
  // overwritten.
  EXPECT_EQ(textOf(self.assignItemSpace(TextItem(self))), "me ");
  EXPECT_EQ(textOf(self.appendItemNewline(TextItem(self))), "me me \r\n");
}

TEST(StringTest, StringRefForms) {
  String target("ref");
  StringRef ref(target);
  EXPECT_EQ(&ref.str(), &target);
  EXPECT_EQ(&*ref, &target);
  EXPECT_EQ(ref->getSize(), 3u);

  // The StringRef stands in for a String argument here and in the calls below; what gets copied is
  // the text of the String it designates.
  EXPECT_EQ(textOf(String(ref)), "ref");
  String s;
  EXPECT_EQ(textOf(s.assign(ref)), "ref");
  EXPECT_EQ(textOf(s.append(ref)), "refref");
  EXPECT_TRUE(s.insertString(ref, 3, 0, 0));
  EXPECT_EQ(textOf(s), "refrefref");
  // One byte from source position 2, the "f", replaces the first character.
  EXPECT_TRUE(s.overwrite(ref, 0, 1, 2));
  EXPECT_EQ(textOf(s), "fefrefref");
}

enum Kind { int8, int16, int32, unsigned64 };

// Brings the parsers of different widths to one signature so that a single table can drive them.
// Results are widened to int64_t; an unsigned 64-bit value is converted, so UINT64_MAX arrives as
// -1, which is the value the table lists for it.
bool parse(const String& s, Kind kind, uint32_t pos, uint32_t count, bool hex, int64_t& out) {
  bool ok = false;
  switch (kind) {
    case int8: {
      int8_t v = 0;
      ok = s.parseInt8(v, pos, count, hex);
      out = v;
      break;
    }
    case int16: {
      int16_t v = 0;
      ok = s.parseInt16(v, pos, count, hex);
      out = v;
      break;
    }
    case int32: {
      int32_t v = 0;
      ok = s.parseInt32(v, pos, count, hex);
      out = v;
      break;
    }
    case unsigned64: {
      uint64_t v = 0;
      ok = s.parseUnsigned64(v, pos, count, hex);
      out = int64_t(v);
      break;
    }
  }
  return ok;
}

TEST(StringTest, IntegerParsing) {
  struct Case {
    const char* text;
    Kind kind;
    bool ok;
    int64_t value;
    // Reads digits as hexadecimal without 0x or h: "10" gives 16. Marks in the text work without
    // it. Range is checked on the value, not the bit pattern, so "80h" (128) does not fit int8,
    // and leading zeros do not count as overflow. A sign, prefix or suffix without digits fails.
    bool hex;
  } cases[] = {
      {"127", int8, true, 127, false},
      {"128", int8, false, 0, false},
      {"-128", int8, true, -128, false},
      {"-129", int8, false, 0, false},
      {"0x7F", int8, true, 127, false},
      {"7fh", int8, true, 127, false},
      {"80h", int8, false, 0, false},
      {"32767", int16, true, 32767, false},
      {"32768", int16, false, 0, false},
      {"-32768", int16, true, -32768, false},
      {"2147483647", int32, true, INT32_MAX, false},
      {"2147483648", int32, false, 0, false},
      {"-2147483648", int32, true, INT32_MIN, false},
      {"-0x10", int32, true, -16, false},
      {"0000000000000000000000042", int32, true, 42, false},
      {"12a", int32, false, 0, false},
      {"1 2", int32, false, 0, false},
      {"", int32, false, 0, false},
      {"-", int32, false, 0, false},
      {"0x", int32, false, 0, false},
      {"h", int32, false, 0, false},
      {"+5", int32, false, 0, false},
      {"ff", int32, true, 255, true},
      {"ff", int32, false, 0, false},
      {"10", int32, true, 16, true},
      {"18446744073709551615", unsigned64, true, -1, false},
      {"18446744073709551616", unsigned64, false, 0, false},
      {"0xFFFFFFFFFFFFFFFF", unsigned64, true, -1, false},
      {"0x10000000000000000", unsigned64, false, 0, false},
      {"-1", unsigned64, false, 0, false},
  };
  for (const Case& c : cases) {
    String s(c.text);
    int64_t value = 0;
    EXPECT_EQ(parse(s, c.kind, 0, 0, c.hex, value), c.ok) << c.text << " kind " << c.kind;
    // The value is compared only after a successful parse; failing rows carry 0 as a filler.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(StringTest, ParsingAField) {
  // "123" starts at offset 2 and "0x1F" at offset 8; the size is 12.
  const String line("ab123cd 0x1F");
  int32_t value = 0;
  EXPECT_TRUE(line.parseInt32(value, 2, 3));
  EXPECT_EQ(value, 123);
  EXPECT_TRUE(line.parseInt32(value, 8, 0));
  EXPECT_EQ(value, 31);
  // The field "1F" has no mark, so it fails as decimal and succeeds below with the hex flag. The
  // count of 50 is cut to the two characters left.
  EXPECT_FALSE(line.parseInt32(value, 10, 50));
  EXPECT_TRUE(line.parseInt32(value, 10, 50, true));
  EXPECT_EQ(value, 31);
  value = 99;
  EXPECT_FALSE(line.parseInt32(value, 12, 0));
  EXPECT_FALSE(line.parseInt32(value, 2, 4));
  // Neither the empty field at the end nor "123c" may touch the output variable, so it still holds
  // 99.
  EXPECT_EQ(value, 99);

  EXPECT_TRUE(line.equalsInt32(123, 2, 3));
  EXPECT_FALSE(line.equalsInt32(124, 2, 3));
  // "ab" is not a number; a failed parse must not compare equal to 0.
  EXPECT_FALSE(line.equalsInt32(0, 0, 2));
  EXPECT_TRUE(line.equalsInt8(31, 8, 0));
  EXPECT_TRUE(line.equalsInt16(0x1F, 8, 0));
  EXPECT_TRUE(line.equalsUnsigned64(0x1F, 8, 0));
  EXPECT_FALSE(line.equalsUnsigned64(0x1E, 8, 0));
}

TEST(StringTest, DoubleParsing) {
  struct Case {
    const char* text;
    uint32_t pos, count;
    bool ok;
    double value;
  } cases[] = {
      {"3.25", 0, 0, true, 3.25},   {"-1e3", 0, 0, true, -1000.0}, {"3.25x", 0, 0, false, 0},
      {"x3.25x", 1, 4, true, 3.25}, {"", 0, 0, false, 0},          {"  ", 0, 0, false, 0},
      {"7", 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    String s(c.text);
    double value = 0;
    EXPECT_EQ(s.parseDouble(value, c.pos, c.count), c.ok) << c.text;
    if (c.ok) {
      // Exact comparison works because 3.25 and -1000 have exact binary representations.
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_TRUE(s.equalsDouble(c.value, c.pos, c.count)) << c.text;
    }
  }
  String embedded =
      withBytes(std::string("1.5\0"
                            "2",
                            5));
  double value = 0;
  EXPECT_FALSE(embedded.parseDouble(value, 0, 0));
  EXPECT_FALSE(String("2.5").equalsDouble(2.0, 0, 0));
}

}  // namespace
}  // namespace Quendral

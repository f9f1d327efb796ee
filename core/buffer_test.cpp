/*
 * Checks Buffer's contract from outside: what the calls return, which bytes end up in use and how
 * large the block becomes. Many tests build a Buffer from a string, run one operation and compare
 * the used bytes as a string, often from a table of cases with a fresh Buffer per row. Capacity is
 * compared as well as size, because exact growth and keeping the block are part of the contract.
 * Failures that end the program run in child processes, whose exit status and output are then
 * matched. The memory-limit cases are built only outside Windows and without AddressSanitizer.
 */
#include "core/buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <pty.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "core/string.h"

namespace Quendral {
namespace {

// The length comes from the std::string, so zero bytes inside it survive. A bare literal stops at
// its first zero; callers that need embedded zeros pass std::string with an explicit length.
Buffer bytesOf(const std::string& text) {
  return Buffer(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

// Takes exactly getSize() bytes: spare block bytes never show up in a comparison, and no
// terminator is needed.
std::string contentsOf(const Buffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.dataAt(0)), buffer.getSize());
}

TEST(BufferTest, FreshStateIsOneZeroByte) {
  Buffer buffer;
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getCapacity(), 1u);
  // Reading through the pointer at size 0 is valid only because the fresh block still has one
  // byte.
  EXPECT_EQ(*buffer.dataAt(0), 0);
  EXPECT_EQ(buffer.getU8(0), 0);

  // With count 0 the null source must not be read.
  Buffer none(nullptr, 0);
  EXPECT_EQ(none.getSize(), 0u);
  EXPECT_EQ(none.getCapacity(), 1u);
}

// A block made from bytes has no spare byte: capacity equals size here, whereas growth later
// leaves size + 1.
TEST(BufferTest, FromBytesHoldsExactlyTheBytes) {
  Buffer buffer = bytesOf("abc");
  EXPECT_EQ(buffer.getSize(), 3u);
  EXPECT_EQ(buffer.getCapacity(), 3u);
  EXPECT_EQ(contentsOf(buffer), "abc");
}

// Tags that let a table row pick one of the typed reads.
enum Read { u8, u16, u32, u16be, u32be };

uint32_t read(const Buffer& buffer, Read kind, uint32_t pos) {
  switch (kind) {
    case u8:
      return buffer.getU8(pos);
    case u16:
      return buffer.getU16(pos);
    case u32:
      return buffer.getU32(pos);
    case u16be:
      return buffer.getU16BE(pos);
    case u32be:
      return buffer.getU32BE(pos);
  }
  // Reached only for a kind without a case; no row expects this value, so such a row would fail
  // instead of passing as a zero read.
  return 0xDEAD;
}

// With five bytes, a 16-bit read at 3 uses bytes 3 and 4 and gives 0x0504, or 0x0405 big-endian.
// At 4 the second byte is missing, so the result is 0, not a partial 0x05.
TEST(BufferTest, TypedReadsYieldZeroUnlessWhollyInside) {
  const Buffer buffer = bytesOf("\x01\x02\x03\x04\x05");
  struct Case {
    Read kind;
    uint32_t pos;
    uint32_t expected;
  } cases[] = {
      {u8, 0, 0x01},
      {u8, 4, 0x05},
      {u8, 5, 0},
      {u16, 3, 0x0504},
      {u16, 4, 0},
      {u32, 0, 0x04030201},
      {u32, 1, 0x05040302},
      {u32, 2, 0},
      {u16be, 3, 0x0405},
      {u16be, 4, 0},
      {u32be, 1, 0x02030405},
      {u32be, 2, 0},
      // pos + width would wrap around 32 bits.
      {u8, UINT32_MAX, 0},
      {u16, UINT32_MAX, 0},
      {u16, UINT32_MAX - 1, 0},
      {u32, UINT32_MAX - 2, 0},
      {u16be, UINT32_MAX, 0},
      {u32be, UINT32_MAX - 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(buffer, c.kind, c.pos), c.expected) << "kind " << c.kind << " pos " << c.pos;
  }
  EXPECT_EQ(buffer.charAt(1), '\x02');
  EXPECT_EQ(buffer.charAt(5), '\0');

  // The buffer is shorter than the value. A bound computed as size - 4 in unsigned arithmetic
  // would wrap to 4294967295 and let position 0 through.
  const Buffer three = bytesOf("abc");
  for (uint32_t pos = 0; pos < 5; pos++) {
    EXPECT_EQ(three.getU32(pos), 0u) << pos;
  }
}

TEST(BufferTest, SetU8InPlaceOrGrowingExactly) {
  Buffer buffer = bytesOf("abc");
  EXPECT_TRUE(buffer.setU8('X', 0));
  EXPECT_EQ(contentsOf(buffer), "Xbc");
  EXPECT_EQ(buffer.getCapacity(), 3u);

  // Writing at the end makes the size 4 and the block 3 + 1 + 1 = 5 bytes.
  EXPECT_FALSE(buffer.setU8('d', 3));
  EXPECT_EQ(contentsOf(buffer), "Xbcd");
  EXPECT_EQ(buffer.getCapacity(), 5u);

  // Position 6 lies two bytes past the used 4, so bytes 4 and 5 become a zero gap and the block is
  // 8 bytes.
  EXPECT_FALSE(buffer.setCharAt('z', 6));
  EXPECT_EQ(contentsOf(buffer), std::string("Xbcd\0\0z", 7));
  EXPECT_EQ(buffer.getCapacity(), 8u);
  EXPECT_TRUE(buffer.setCharAt('Y', 1));
  EXPECT_EQ(buffer.charAt(1), 'Y');
}

// Growing is decided by the used size, not by the room in the block. Erasing leaves size 0 in a
// 101-byte block; the write at 10 then sets the block to 10 + 1 + 1 = 12 bytes, smaller than
// before. A pointer from dataAt may therefore go stale even when the old block had room.
TEST(BufferTest, SetU8PastTheEndShrinksALargerBlock) {
  Buffer buffer;
  buffer.resize(100);
  buffer.erase(0, 100);
  ASSERT_EQ(buffer.getCapacity(), 101u);
  EXPECT_FALSE(buffer.setU8(7, 10));
  EXPECT_EQ(buffer.getSize(), 11u);
  EXPECT_EQ(buffer.getCapacity(), 12u);
  EXPECT_EQ(buffer.getU8(10), 7);
  EXPECT_EQ(buffer.getU8(9), 0);
}

// The captureless lambdas convert to plain function pointers, so one loop can drive setters of
// different widths. A write that starts inside but ends outside counts as growing: two bytes at 3
// of "abcd" give size 5 and false.
TEST(BufferTest, WiderWritesInPlaceOrGrowing) {
  struct Case {
    const char* name;
    bool (*write)(Buffer&, uint32_t);
    uint32_t pos;
    bool inPlace;
    std::string expected;
  } cases[] = {
      {"u16 inside", [](Buffer& b, uint32_t p) { return b.setU16(0x0201, p); }, 1, true,
       std::string("a\x01\x02"
                   "d",
                   4)},
      {"u16 across the end", [](Buffer& b, uint32_t p) { return b.setU16(0x0201, p); }, 3, false,
       std::string("abc\x01\x02", 5)},
      {"u32 inside", [](Buffer& b, uint32_t p) { return b.setU32(0x04030201, p); }, 0, true,
       std::string("\x01\x02\x03\x04", 4)},
      {"u32 past the end", [](Buffer& b, uint32_t p) { return b.setU32(0x04030201, p); }, 6, false,
       std::string("abcd\0\0\x01\x02\x03\x04", 10)},
      {"u16be inside", [](Buffer& b, uint32_t p) { return b.setU16BE(0x0102, p); }, 2, true,
       std::string("ab\x01\x02", 4)},
      {"u32be across the end", [](Buffer& b, uint32_t p) { return b.setU32BE(0x01020304, p); }, 2,
       false, std::string("ab\x01\x02\x03\x04", 6)},
  };
  for (const Case& c : cases) {
    Buffer buffer = bytesOf("abcd");
    EXPECT_EQ(c.write(buffer, c.pos), c.inPlace) << c.name;
    EXPECT_EQ(contentsOf(buffer), c.expected) << c.name;
    // A write in place keeps the 4 bytes that bytesOf allocated; a growing one leaves the new size
    // plus one, so 5 used bytes mean capacity 6.
    uint32_t expectedCapacity = c.inPlace ? 4 : uint32_t(c.expected.size()) + 1;
    EXPECT_EQ(buffer.getCapacity(), expectedCapacity) << c.name;
  }
}

TEST(BufferTest, InsertBytesIntoGapZeroFills) {
  Buffer buffer = bytesOf("ab");
  const uint8_t source[] = {'x', 'y', 'z'};
  // The last argument skips 'x', so "yz" lands at 5 after three zero bytes: size 7, block 8.
  buffer.insertBytes(source, 5, 2, 1);
  EXPECT_EQ(contentsOf(buffer), std::string("ab\0\0\0yz", 7));
  EXPECT_EQ(buffer.getCapacity(), 8u);

  // Inserting inside the used bytes shifts the tail, including the earlier gap, up by three.
  buffer.insertBytes(source, 1, 3, 0);
  EXPECT_EQ(contentsOf(buffer), std::string("axyzb\0\0\0yz", 10));
}

// The result speaks of the source range only; growing does not make it false, unlike overwrite.
// Count 0 at srcPos 6 is a whole, empty range, but count 1 there is missing. With srcPos 5 and
// count UINT32_MAX the 32-bit sum wraps to 4, yet the range must be cut to the single byte "6".
TEST(BufferTest, InsertChoosesTheSourceRange) {
  const Buffer source = bytesOf("123456");
  struct Case {
    uint32_t pos, count, srcPos;
    bool whole;
    std::string expected;
  } cases[] = {
      {1, 0, 0, true, "a123456bc"},  // count 0: everything
      {1, 0, 4, true, "a56bc"},
      {1, 0, 6, true, "abc"},   // empty range at the end
      {1, 0, 7, false, "abc"},  // srcPos past the end
      {0, 2, 1, true, "23abc"},
      {3, 4, 4, false, "abc56"},  // cut to what the source holds
      {1, 1, 6, false, "abc"},    // nothing there
      {1, 2, UINT32_MAX, false, "abc"},
      {2, UINT32_MAX, 5, false, "ab6c"},  // srcPos + count wraps
      {5, 1, 0, true,
       std::string("abc\0\0"
                   "1",
                   6)},
  };
  for (const Case& c : cases) {
    Buffer buffer = bytesOf("abc");
    EXPECT_EQ(buffer.insert(source, c.pos, c.count, c.srcPos), c.whole)
        << c.pos << " " << c.count << " " << c.srcPos;
    EXPECT_EQ(contentsOf(buffer), c.expected) << c.pos << " " << c.count << " " << c.srcPos;
  }
}

// Insertion, unlike a write past the end, reuses spare room: after the erase, size 2 plus one byte
// fits the 3-byte block exactly, so the pointer stays valid. The next byte needs 4, which
// reallocates to 4 + 1 = 5.
TEST(BufferTest, InsertUpToCapacityKeepsTheBlock) {
  Buffer buffer = bytesOf("abc");
  buffer.erase(0, 1);
  const uint8_t* block = buffer.dataAt(0);
  buffer.insertBytes(reinterpret_cast<const uint8_t*>("x"), 0, 1, 0);
  EXPECT_EQ(contentsOf(buffer), "xbc");
  EXPECT_EQ(buffer.getCapacity(), 3u);
  EXPECT_EQ(buffer.dataAt(0), block);

  buffer.insertBytes(reinterpret_cast<const uint8_t*>("y"), 3, 1, 0);
  EXPECT_EQ(contentsOf(buffer), "xbcy");
  EXPECT_EQ(buffer.getCapacity(), 5u);
}

// The source is the block being grown and shifted, so its bytes must survive both the move to a
// new block and the shift of the tail. Inserting "abc" at 1 gives "a" + "abc" + "bc".
TEST(BufferTest, InsertFromItself) {
  Buffer buffer = bytesOf("abc");
  EXPECT_TRUE(buffer.insert(buffer, 1, 0, 0));
  EXPECT_EQ(contentsOf(buffer), "aabcbc");
  buffer.append(buffer);
  EXPECT_EQ(contentsOf(buffer), "aabcbcaabcbc");
  // A raw pointer into the same block must work too, though the insertion can release the memory
  // it points to; bytes 2 and 3, "bc", are added at the end.
  buffer.insertBytes(buffer.dataAt(0), buffer.getSize(), 2, 2);
  EXPECT_EQ(contentsOf(buffer), "aabcbcaabcbcbc");
}

// Position 5, the end, accepts count 0, while 6 is refused even for count 0. In the row with pos 1
// and count UINT32_MAX the sum wraps to 0, so the cut must be worked out from the bytes left, 5 -
// 1 = 4.
TEST(BufferTest, Erase) {
  struct Case {
    uint32_t pos, count;
    bool result;
    std::string expected;
  } cases[] = {
      {5, 0, true, "abcde"},
      {6, 0, false, "abcde"},
      {2, 100, true, "ab"},
      {1, 2, true, "ade"},
      {0, 5, true, ""},
      {1, UINT32_MAX, true, "a"},
      {UINT32_MAX, 2, false, "abcde"},
  };
  for (const Case& c : cases) {
    Buffer buffer = bytesOf("abcde");
    EXPECT_EQ(buffer.erase(c.pos, c.count), c.result) << c.pos << " " << c.count;
    EXPECT_EQ(contentsOf(buffer), c.expected) << c.pos << " " << c.count;
    EXPECT_EQ(buffer.getCapacity(), 5u);
  }
}

TEST(BufferTest, ResizeMakesTheBlockExact) {
  Buffer buffer = bytesOf("abcd");
  buffer.resize(3);
  EXPECT_EQ(contentsOf(buffer), "abc");
  EXPECT_EQ(buffer.getCapacity(), 4u);

  const uint8_t* block = buffer.dataAt(0);
  // Asking for capacity - 1 needs the block size already in place, so the block must not move.
  buffer.resize(buffer.getCapacity() - 1);
  EXPECT_EQ(buffer.dataAt(0), block);

  // Byte 3 held 'd' before the size was cut to 3; it must come back as zero, not as the old
  // letter.
  buffer.resize(6);
  EXPECT_EQ(contentsOf(buffer), std::string("abc\0\0\0", 6));
  EXPECT_EQ(buffer.getCapacity(), 7u);
  buffer.resize(0);
  EXPECT_EQ(buffer.getCapacity(), 1u);
}

// The erased byte leaves the source with size 3 in a 4-byte block, so the copies are checked with
// size and capacity apart. Writing to a copy and rereading the original shows that the blocks are
// separate.
TEST(BufferTest, CopiesOwnTheirBlocks) {
  Buffer original = bytesOf("abcd");
  original.erase(3, 1);
  Buffer copy(original);
  EXPECT_NE(copy.dataAt(0), original.dataAt(0));
  EXPECT_EQ(contentsOf(copy), "abc");
  EXPECT_EQ(copy.getCapacity(), 4u);
  copy.setU8('X', 0);
  EXPECT_EQ(contentsOf(original), "abc");

  Buffer assigned = bytesOf("longer text");
  assigned = original;
  EXPECT_NE(assigned.dataAt(0), original.dataAt(0));
  EXPECT_EQ(contentsOf(assigned), "abc");
  EXPECT_EQ(assigned.getCapacity(), 4u);
  assigned.setU8('Y', 1);
  EXPECT_EQ(contentsOf(original), "abc");

  // Assignment through the reference is a self-assignment: releasing the old block before copying
  // would lose the bytes.
  Buffer& alias = assigned;
  assigned = alias;
  EXPECT_EQ(contentsOf(assigned), "aYc");
}

// False has two causes here: the buffer grew, or the source range was not whole. The row with
// count 5 at srcPos 1 copies only "23", in place, and still gives false; the row at pos 4 copies a
// whole range but grows to 6 bytes in a block of 7.
TEST(BufferTest, OverwriteChoosesTheRangeAndGrows) {
  const Buffer source = bytesOf("123");
  struct Case {
    uint32_t pos, count, srcPos;
    bool result;
    std::string expected;
    uint32_t capacity;
  } cases[] = {
      {1, 2, 0, true, "a12de", 5},
      {0, 0, 0, true, "123de", 5},
      {4, 0, 1, false, "abcd23", 7},  // grows
      {1, 5, 1, false, "a23de", 5},   // source range cut
      {1, 1, 3, false, "abcde", 5},   // nothing to copy
      {7, 1, 0, false,
       std::string("abcde\0\0"
                   "1",
                   8),
       9},  // gap zero-filled
  };
  for (const Case& c : cases) {
    Buffer buffer = bytesOf("abcde");
    EXPECT_EQ(buffer.overwrite(source, c.pos, c.count, c.srcPos), c.result) << c.pos;
    EXPECT_EQ(contentsOf(buffer), c.expected) << c.pos;
    EXPECT_EQ(buffer.getCapacity(), c.capacity) << c.pos;
  }
}

// Source and target overlap while the block moves. Copying "abcd" to 2 must give "ababcd"; a plain
// forward byte loop would reread bytes it had just written and give "ababab". The second call
// overlaps the other way, in place.
TEST(BufferTest, OverwriteBytesFromItsOwnBlockWhileGrowing) {
  Buffer buffer = bytesOf("abcd");
  EXPECT_FALSE(buffer.overwriteBytes(buffer.dataAt(0), 2, 4, 0));
  EXPECT_EQ(contentsOf(buffer), "ababcd");
  EXPECT_TRUE(buffer.overwriteBytes(buffer.dataAt(0), 0, 3, 1));
  EXPECT_EQ(contentsOf(buffer), "babbcd");
}

// Count 0 sets no limit: copying stops at the zero byte or at the end of the used bytes. The
// caller must provide room for the text plus its terminator.
TEST(BufferTest, CopyTextOut) {
  const Buffer buffer = bytesOf(std::string("abc\0de", 6));
  char dest[8];
  memset(dest, '#', sizeof dest);
  EXPECT_EQ(buffer.copyTextOut(dest, 1, 0), dest);
  EXPECT_STREQ(dest, "bc");
  EXPECT_EQ(buffer.copyTextOut(dest, 4, 0), dest);
  EXPECT_STREQ(dest, "de");
  EXPECT_EQ(buffer.copyTextOut(dest, 0, 2), dest);
  EXPECT_STREQ(dest, "ab");
  EXPECT_EQ(buffer.copyTextOut(dest, 5, 10), dest);
  EXPECT_STREQ(dest, "e");

  // Refilling the array lets the next check show that a refused position, 6 being the size, writes
  // not even a terminator.
  memset(dest, '#', sizeof dest);
  EXPECT_EQ(buffer.copyTextOut(dest, 6, 0), nullptr);
  EXPECT_EQ(dest[0], '#');
  EXPECT_EQ(buffer.copyTextOut(nullptr, 0, 0), nullptr);
}

TEST(BufferTest, AttachTakesOwnershipWithTheRightCapacity) {
  Buffer buffer = bytesOf("old contents");
  // The block must come from malloc, and the test does not free it: attach hands it to the buffer.
  uint8_t* block = static_cast<uint8_t*>(malloc(3));
  memcpy(block, "xyz", 3);
  buffer.attach(block, 3);
  EXPECT_EQ(buffer.dataAt(0), block);
  EXPECT_EQ(buffer.getSize(), 3u);
  EXPECT_EQ(buffer.getCapacity(), 3u);
  EXPECT_EQ(contentsOf(buffer), "xyz");

  // Writes past the attached bytes must grow the block, not run past it.
  buffer.insertBytes(reinterpret_cast<const uint8_t*>("12345"), 3, 5, 0);
  EXPECT_EQ(contentsOf(buffer), "xyz12345");
  EXPECT_EQ(buffer.getCapacity(), 9u);

  // The count given with a null block is ignored.
  buffer.attach(nullptr, 10);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getCapacity(), 1u);
  // A real block with n 0 also ends at capacity 1, not 0, so the one-byte minimum holds.
  buffer.attach(static_cast<uint8_t*>(malloc(1)), 0);
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getCapacity(), 1u);
}

// The target's old length does not matter: the result becomes its whole size. Position 7 equals
// the source size and gives empty text, where copyTextOut would return null. Copying "abcd" into a
// 4-byte target must enlarge it, since the terminator needs a fifth byte.
TEST(BufferTest, CopyTextInto) {
  const Buffer source = bytesOf(std::string("abcd\0ef", 7));
  struct Case {
    std::string target;
    uint32_t pos, count;
    std::string expected;
  } cases[] = {
      {"0123456789", 1, 0, "bcd"}, {"0123456789", 1, 2, "bc"}, {"01", 0, 0, "abcd"},
      {"0123", 0, 0, "abcd"},      {"0123", 5, 0, "ef"},       {"0123", 7, 0, ""},
  };
  for (const Case& c : cases) {
    Buffer target = bytesOf(c.target);
    Buffer& result = source.copyTextInto(target, c.pos, c.count);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(contentsOf(target), c.expected) << c.target << " " << c.pos;
    // Stops the test before the next line would read the terminator outside the block.
    ASSERT_GT(target.getCapacity(), target.getSize());
    EXPECT_EQ(*target.dataAt(target.getSize()), 0);
  }

  // Source and target are one buffer, so the text moves down over its own beginning.
  Buffer self = bytesOf("hello");
  self.copyTextInto(self, 2, 0);
  EXPECT_EQ(contentsOf(self), "llo");
}

TEST(BufferTest, WholeBufferOperations) {
  Buffer buffer = bytesOf("abc");
  // empty keeps the 3-byte block, whereas clear at the end of this test goes back to a single zero
  // byte.
  buffer.empty();
  EXPECT_EQ(buffer.getSize(), 0u);
  EXPECT_EQ(buffer.getCapacity(), 3u);

  buffer.assign(bytesOf("hello"));
  EXPECT_EQ(contentsOf(buffer), "hello");
  buffer.assign(buffer);
  EXPECT_EQ(contentsOf(buffer), "hello");
  buffer.append(bytesOf(" you"));
  EXPECT_EQ(contentsOf(buffer), "hello you");

  buffer.dropTail(4);
  EXPECT_EQ(contentsOf(buffer), "hello");
  // Dropping 9 of 5 bytes must stop at 0; an unsigned 5 - 9 would wrap to a huge size.
  buffer.dropTail(9);
  EXPECT_EQ(buffer.getSize(), 0u);

  buffer.clear();
  EXPECT_EQ(buffer.getCapacity(), 1u);
  EXPECT_EQ(*buffer.dataAt(0), 0);
}

TEST(BufferTest, ComparisonAndArithmetic) {
  const Buffer ab = bytesOf("ab");
  const Buffer cd = bytesOf("cd");
  EXPECT_TRUE(ab == bytesOf("ab"));
  EXPECT_FALSE(ab != bytesOf("ab"));
  EXPECT_TRUE(ab != cd);
  EXPECT_TRUE(ab != bytesOf("abc"));
  EXPECT_TRUE(Buffer() == Buffer());

  // Both operators return new buffers: ab keeps its bytes after the sum, and sum is still whole
  // when the second subtraction uses it.
  Buffer sum = ab + cd;
  EXPECT_EQ(contentsOf(sum), "abcd");
  EXPECT_EQ(contentsOf(ab), "ab");
  EXPECT_EQ(contentsOf(sum - 1), "abc");
  EXPECT_EQ((sum - 9).getSize(), 0u);
}

// U+00FF would fit a byte, but 0xFF in the text marks a unit stored in wide, so it must go there
// as well or encoding could not tell them apart. Four units thus give four characters and two
// stored units.
TEST(BufferTest, Utf16RoundTrip) {
  // Mark, 'A', U+263A, U+00FF, 'z'.
  const Buffer wideText =
      bytesOf(std::string("\xFF\xFE"
                          "A\0"
                          "\x3A\x26"
                          "\xFF\0"
                          "z\0",
                          10));
  // The old text is replaced, but units are appended to wide, so its "W" stays in front.
  String text("previous");
  Buffer wide = bytesOf("W");
  ASSERT_TRUE(wideText.decodeUtf16(text, wide));
  EXPECT_EQ(contentsOf(text), "A\xFF\xFFz");
  EXPECT_EQ(contentsOf(wide), std::string("W\x3A\x26\xFF\0", 5));

  // Encoding reads units from the start of its buffer; the leading "W" in wide would shift them by
  // a byte, so a buffer with just the two units is used.
  Buffer units = bytesOf(std::string("\x3A\x26\xFF\0", 4));
  Buffer encoded;
  EXPECT_TRUE(encoded.encodeUtf16(text, units));
  EXPECT_TRUE(encoded == wideText);
}

// Half a mark and a mark in big-endian order are both refused, and neither output may change.
TEST(BufferTest, Utf16Failures) {
  String text("kept");
  Buffer wide;
  EXPECT_FALSE(bytesOf("\xFF").decodeUtf16(text, wide));
  EXPECT_FALSE(bytesOf("\xFE\xFF"
                       "A\0")
                   .decodeUtf16(text, wide));
  EXPECT_STREQ(text.text(), "kept");
  EXPECT_EQ(wide.getSize(), 0u);

  Buffer encoded;
  // A missing unit does not stop the encoding: it becomes 0 and "b" still follows. The literal is
  // split because the hex escape would otherwise take in the "b" as another digit.
  EXPECT_FALSE(encoded.encodeUtf16(String("a\xFF"
                                          "b"),
                                   Buffer()));
  EXPECT_EQ(contentsOf(encoded), std::string("\xFF\xFE"
                                             "a\0"
                                             "\0\0"
                                             "b\0",
                                             8));
}

TEST(BlockBytesTest, CountsThatFitAreMultiplied) {
  EXPECT_EQ(blockBytes(0, 8), 0u);
  EXPECT_EQ(blockBytes(3, 8), 24u);
  // The largest count of 8-byte items that fits; one more is the failing case of the next test.
  EXPECT_EQ(blockBytes(SIZE_MAX / 8, 8), SIZE_MAX / 8 * 8);
  EXPECT_EQ(blockBytes(SIZE_MAX, 1), SIZE_MAX);
}

// In the 32-bit program SIZE_MAX / 8 + 1 is 2^29: the fields of a 1 GiB line
// of "1 ", which a text file may hold.
TEST(BlockBytesDeathTest, ACountPastTheAddressSpaceIsOutOfMemory) {
  // The statement runs in a child process. gtest matches the child's standard error, so descriptor
  // 1 is pointed at it to catch a report written to standard output. Input from the null device
  // ends a wait for a key at once. The count is widened to 64 bits before use; times 8 it is
  // SIZE_MAX + 1, one more than size_t can hold.
  EXPECT_EXIT(
      {
#ifdef _WIN32
        FILE* none = freopen("NUL", "r", stdin);
#else
        FILE* none = freopen("/dev/null", "r", stdin);
#endif
        (void)none;
        dup2(2, 1);
        blockBytes(uint64_t(SIZE_MAX) / 8 + 1, 8);
      },
      testing::ExitedWithCode(1), "Error: Not enough memory to go on.");
}

#ifndef _WIN32
// With a terminal for input and the report sent to a file or a pipe, nobody
// sees a message to wait for: the run ends at once, as after any failure (a
// batch file whose output goes to a file would wait for ever).
TEST(BlockBytesDeathTest, NoPauseWhenTheReportGoesToAFile) {
  // Input is a real terminal, so a wait would truly block; output goes to gtest's capture. The
  // closing $ rejects anything printed after the message. If no terminal can be opened the status
  // is 2, and if the alarm fires a signal ends the child, so both fail the test.
  EXPECT_EXIT(
      {
        int master = -1;
        int terminal = -1;
        if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
          exit(2);
        dup2(terminal, 0);
        dup2(2, 1);
        alarm(20);  // a wait ends the child, not the suite
        blockBytes(uint64_t(SIZE_MAX) / 8 + 1, 8);
      },
      testing::ExitedWithCode(1), "Error: Not enough memory to go on.$");
}
#endif

}  // namespace
}  // namespace Quendral

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace Quendral {
namespace {

// The child of a death test: its report goes where the test reads it, its
// wait for a key ends at once, and it has far less memory than it asks for.
void starve() {
  dup2(2, 1);
  FILE* none = freopen("/dev/null", "r", stdin);
  (void)none;
  // The cap is 512 MiB of address space, half of the 1 GiB requested below, so the allocation
  // itself fails rather than a later touch of the memory.
  struct rlimit limit = {size_t(512) << 20, size_t(512) << 20};
  setrlimit(RLIMIT_AS, &limit);
  // Needed for the vector case, whose memory comes from operator new and not from Buffer.
  stopOnFailedNew();
}

// Covers both ways to run out: Buffer's own reallocation and a failed operator new. The patterns
// require a line break before the message and nothing after it.
TEST(OutOfMemoryDeathTest, EndsTheRunWithAReportAndStatusOne) {
  EXPECT_EXIT(
      {
        starve();
        Buffer buffer;
        buffer.resize(0x40000000u);
      },
      testing::ExitedWithCode(1), "\nError: Not enough memory to go on.$");
  // Printing an element uses the block, so the allocation cannot simply be optimised away.
  EXPECT_EXIT(
      {
        starve();
        std::vector<char> block(size_t(1) << 30);
        printf("%d", block[0]);
      },
      testing::ExitedWithCode(1), "\nError: Not enough memory to go on.$");
}

}  // namespace
}  // namespace Quendral
#endif

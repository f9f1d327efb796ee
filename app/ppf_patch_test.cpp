/*
 * Compares the header, records and trailer with their expected bytes, position by position, so a
 * shifted or resized field fails.
 */
#include "app/ppf_patch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Quendral;

// The range must lie within the bytes; the header and record tests assert the size before they
// slice.
std::string text(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::string(bytes.begin() + from, bytes.begin() + from + count);
}

TEST(PpfPatchTest, Header) {
  std::vector<uint8_t> out;
  ppfHeader("a patch", nullptr, false, out);
  ASSERT_EQ(60u, out.size());
  EXPECT_EQ("PPF30", text(out, 0, 5));
  EXPECT_EQ(2, out[5]);
  // Seven characters and 43 spaces make up the 50 of the field.
  EXPECT_EQ("a patch" + std::string(43, ' '), text(out, 6, 50));
  EXPECT_EQ(0, out[PpfLayout::imageType]);
  EXPECT_EQ(0, out[PpfLayout::blockCheck]);
  EXPECT_EQ(0, out[PpfLayout::undoData]);
  uint8_t block[1024];
  for (int i = 0; i < 1024; i++)
    block[i] = uint8_t(i);
  out.clear();
  ppfHeader(std::string(80, 'd'), block, true, out);
  ASSERT_EQ(60u + 1024u, out.size());
  EXPECT_EQ(std::string(50, 'd'), text(out, 6, 50));
  EXPECT_EQ(1, out[PpfLayout::blockCheck]);
  EXPECT_EQ(1, out[PpfLayout::undoData]);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 1024),
            std::vector<uint8_t>(out.begin() + 60, out.end()));
}

// Records of at most 255 bytes, the offset in 64 bits, the old bytes
// after the new ones when undo data is kept.
TEST(PpfPatchTest, RecordsAreCutAt255Bytes) {
  // Different letters for new and old bytes show up a swap of the two.
  std::string now(300, 'n'), before(300, 'b');
  for (bool undo : {false, true}) {
    std::vector<uint8_t> out;
    // An offset above 4 GiB fails if it is ever narrowed to 32 bits.
    ppfRecords((1ull << 32) + 7, reinterpret_cast<const uint8_t*>(now.data()),
               undo ? reinterpret_cast<const uint8_t*>(before.data()) : nullptr, 300, out);
    // Nine bytes of offset and length, then the data once or twice: the second record starts at
    // 264, or at 519 with undo data.
    size_t first = 9 + 255 * (undo ? 2 : 1);
    ASSERT_EQ(first + 9 + 45 * (undo ? 2 : 1), out.size());
    EXPECT_EQ(std::string("\x07\x00\x00\x00\x01\x00\x00\x00\xff", 9), text(out, 0, 9));
    EXPECT_EQ(std::string(255, 'n'), text(out, 9, 255));
    if (undo) {
      EXPECT_EQ(std::string(255, 'b'), text(out, 9 + 255, 255));
    }
    // The second offset is 7 + 255 = 262, or 0x106, above the 4 GiB, and the length is the
    // remaining 45, or 0x2d.
    EXPECT_EQ(std::string("\x06\x01\x00\x00\x01\x00\x00\x00\x2d", 9), text(out, first, 9));
  }
}

TEST(PpfPatchTest, Trailer) {
  std::vector<uint8_t> out;
  ppfTrailer("hello", out);
  // 18 + 5 + 16 + 2 = 41 bytes; the count is given because the last one is zero, where a plain
  // literal would end early.
  EXPECT_EQ(std::string("@BEGIN_FILE_ID.DIZhello@END_FILE_ID.DIZ\x05\x00", 41),
            text(out, 0, out.size()));
}

}  // namespace

/*
 * Checks the checksum against known values and against itself with the input cut in two.
 */
#include "core/crc32.h"

#include <string>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

uint32_t crcOf(const std::string& text) {
  Crc32 crc;
  crc.update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return crc.value();
}

TEST(Crc32Test, KnownVectors) {
  struct Case {
    std::string text;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"abc", 0x352441C2},
      {"123456789", 0xCBF43926},
      {"Wikipedia", 0xADAAC02E},
      {std::string(1000000, 'a'), 0xDC25BFBC},
  };
  for (const Case& c : cases)
    EXPECT_EQ(crcOf(c.text), c.crc) << c.text.size() << " bytes";
}

// The eight-byte fold and the byte loop meet wherever the pieces are cut.
TEST(Crc32Test, PiecesGiveTheCrcOfTheWhole) {
  std::string text;
  // The factor 37 is odd, so the 100 bytes all differ and a byte folded in the wrong place changes
  // the result.
  for (int i = 0; i < 100; i++)
    text.push_back(char(i * 37 + 11));
  uint32_t whole = crcOf(text);
  // Both ends are included, so each piece is empty once. A cut at 3 leaves 97 bytes: twelve folds
  // and one byte over.
  for (size_t cut = 0; cut <= text.size(); cut++) {
    Crc32 crc;
    crc.update(reinterpret_cast<const uint8_t*>(text.data()), cut);
    crc.update(reinterpret_cast<const uint8_t*>(text.data()) + cut, text.size() - cut);
    EXPECT_EQ(crc.value(), whole) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace Quendral

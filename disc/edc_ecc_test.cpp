#include "disc/edc_ecc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

std::string fixture(const std::string& name) {
  return TestSupport::rawFixture(name);
}

struct ImageCase {
  const char* name;
  SectorForm form;
};

const ImageCase images[] = {{"game-mode1.bin", rawMode1},
                            {"game-mode2.bin", rawMode2},
                            {"game-mode1-patched.bin", rawMode1},
                            {"game-mode2-patched.bin", rawMode2}};

// Every sector of the reference images, its EDC and ECC wiped, comes back
// byte for byte.
TEST(EdcEccTest, RegeneratesEverySectorOfTheReferenceImages) {
  for (const ImageCase& image : images) {
    SCOPED_TRACE(image.name);
    std::string bytes = fixture(image.name);
    ASSERT_EQ(0u, bytes.size() % RawSector::size);
    ASSERT_GT(bytes.size(), 0u);
    uint32_t edcAt = image.form == rawMode1 ? RawSector::mode1Edc : RawSector::form1Edc;
    for (size_t at = 0; at < bytes.size(); at += RawSector::size) {
      SCOPED_TRACE(at / RawSector::size);
      uint8_t sector[RawSector::size];
      memcpy(sector, bytes.data() + at, sizeof sector);
      memset(sector + edcAt, 0x5A, RawSector::edcLength);
      memset(sector + RawSector::eccP, 0xA5, RawSector::eccPLength + RawSector::eccQLength);
      regenerateSector(sector, image.form);
      ASSERT_EQ(0, memcmp(bytes.data() + at, sector, sizeof sector));
    }
  }
}

// The CRC one bit at a time, as the polynomial defines it.
uint32_t edcBitByBit(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
  }
  return crc;
}

// Lengths around the folding's steps (16-byte blocks, four at a time) and
// the sectors' own, over bytes of every value, from every alignment.
TEST(EdcEccTest, EdcMatchesTheBitByBitCrcAtEveryLength) {
  const uint32_t lengths[] = {0,  1,   15,  16,  17,  63,   64,   65,  79,
                              80, 127, 128, 129, 200, 2056, 2064, 4099};
  uint8_t bytes[4200];
  uint32_t state = 12345;
  for (uint8_t& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  for (uint32_t length : lengths) {
    for (uint32_t start : {0u, 1u, 7u}) {
      SCOPED_TRACE(testing::Message() << "length " << length << " from " << start);
      uint32_t expected = edcBitByBit(bytes + start, length);
      EXPECT_EQ(expected, computeEdc(bytes + start, length));
      EXPECT_EQ(expected, computeEdcByTables(bytes + start, length));
    }
  }
  uint8_t ones[2064];
  memset(ones, 0xFF, sizeof ones);
  EXPECT_EQ(edcBitByBit(ones, sizeof ones), computeEdc(ones, sizeof ones));
}

}  // namespace

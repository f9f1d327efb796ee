#include "disc/sector_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disc/edc_ecc.h"
#include "disc/raw_sector.h"
#include "disc/sector_reader.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

// The disc of tests/fixtures/raw in each form, made outside the program, and
// where that form keeps a sector's EDC and the bytes the EDC covers (edcAt 0:
// no EDC).
struct FormCase {
  SectorForm form;
  const char* image;
  uint32_t edcFrom;
  uint32_t edcAt;
  bool eccSkipsHeader;  // the ECC takes the header as zeros
};

const FormCase forms[] = {
    {plainSectors, "game.iso", 0, 0, false},
    {rawMode1, "game-mode1.bin", RawSector::sync, RawSector::mode1Edc, false},
    {rawMode2, "game-mode2.bin", RawSector::subheader, RawSector::form1Edc, true},
};

const uint64_t discSectors = 83;

// The layout finds the reference disc's 2048-byte sectors in every form:
// the file holds whole sectors of its size, each with the plain image's
// sector at its user data offset, and a framed one begins with the sync
// pattern and the mode byte that tells its layout.
TEST(SectorLayoutTest, FindsTheUserBytesOfTheReferenceDiscInEachForm) {
  const std::string iso = TestSupport::rawFixture("game.iso");
  ASSERT_EQ(discSectors * logicalSectorSize, iso.size());
  for (const FormCase& c : forms) {
    SCOPED_TRACE(c.image);
    const SectorLayout& layout = layoutOf(c.form);
    EXPECT_EQ(c.form, layout.form);
    ASSERT_EQ(logicalSectorSize, layout.userDataSize);
    ASSERT_LE(layout.userDataOffset + layout.userDataSize, layout.physicalSize);
    const std::string bytes = TestSupport::rawFixture(c.image);
    ASSERT_EQ(discSectors * layout.physicalSize, bytes.size());
    for (uint64_t n = 0; n < discSectors; ++n) {
      SCOPED_TRACE(n);
      const char* sector = bytes.data() + n * layout.physicalSize;
      ASSERT_EQ(0, memcmp(iso.data() + n * logicalSectorSize, sector + layout.userDataOffset,
                          layout.userDataSize));
      if (layout.framed) {
        ASSERT_EQ(0, memcmp(RawSector::syncPattern, sector, RawSector::syncLength));
        ASSERT_EQ(&layout, layoutOfMode(static_cast<uint8_t>(sector[RawSector::mode])));
        ASSERT_EQ(std::string(layout.zerosLength, '\0'),
                  std::string(sector + layout.zerosAt, layout.zerosLength));
      }
    }
    EXPECT_EQ(layout.framed, !layout.copiesWhole);
  }
  EXPECT_EQ(nullptr, layoutOfMode(0));
  EXPECT_EQ(nullptr, layoutOfMode(3));
}

// New user bytes written into a sector of each form read back, and its
// regeneration gives the EDC and ECC that the checks of disc/edc_ecc compute
// over the sector, changing nothing else.
TEST(SectorLayoutTest, ASectorOfNewUserBytesReadsBackWithItsEdcAndEcc) {
  uint8_t data[logicalSectorSize];
  for (uint32_t i = 0; i < sizeof data; ++i) {
    data[i] = static_cast<uint8_t>(i * 31 + i / 256);
  }
  const uint64_t sectorsTried[] = {16, 20, discSectors - 1};
  for (const FormCase& c : forms) {
    const SectorLayout& layout = layoutOf(c.form);
    const std::string bytes = TestSupport::rawFixture(c.image);
    for (uint64_t n : sectorsTried) {
      SCOPED_TRACE(std::string(c.image) + " sector " + std::to_string(n));
      const uint8_t* before =
          reinterpret_cast<const uint8_t*>(bytes.data()) + n * layout.physicalSize;
      uint8_t sector[RawSector::size];
      ASSERT_LE(layout.physicalSize, sizeof sector);
      memcpy(sector, before, layout.physicalSize);
      // Unchanged, the sector regenerates as it is.
      layout.regenerate(sector);
      ASSERT_EQ(0, memcmp(before, sector, layout.physicalSize));

      memcpy(sector + layout.userDataOffset, data, sizeof data);
      uint8_t expected[RawSector::size];
      memcpy(expected, sector, layout.physicalSize);
      layout.regenerate(sector);
      EXPECT_EQ(0, memcmp(data, sector + layout.userDataOffset, sizeof data));
      if (c.edcAt == 0) {
        EXPECT_EQ(0, memcmp(expected, sector, layout.physicalSize));
        continue;
      }
      // Every byte but the EDC and the ECC as written.
      EXPECT_EQ(0, memcmp(expected, sector, c.edcAt));
      EXPECT_EQ(0, memcmp(expected + c.edcAt + RawSector::edcLength,
                          sector + c.edcAt + RawSector::edcLength,
                          RawSector::eccP - c.edcAt - RawSector::edcLength));
      uint32_t edc = computeEdc(sector + c.edcFrom, c.edcAt - c.edcFrom);
      for (uint32_t i = 0; i < RawSector::edcLength; ++i) {
        EXPECT_EQ(static_cast<uint8_t>(edc >> (8 * i)), sector[c.edcAt + i]) << i;
      }
      uint8_t parity[RawSector::size];
      memcpy(parity, sector, sizeof parity);
      if (c.eccSkipsHeader) {
        memset(parity + RawSector::header, 0, RawSector::headerLength);
      }
      computeEccP(parity);
      computeEccQ(parity);
      EXPECT_EQ(0, memcmp(parity + RawSector::eccP, sector + RawSector::eccP,
                          RawSector::size - RawSector::eccP));
      EXPECT_NE(0, memcmp(before + RawSector::eccP, sector + RawSector::eccP,
                          RawSector::size - RawSector::eccP));
      // regenerateSector does what the form's layout does.
      memcpy(parity, expected, sizeof parity);
      regenerateSector(parity, c.form);
      EXPECT_EQ(0, memcmp(sector, parity, sizeof parity));
    }
  }
}

}  // namespace

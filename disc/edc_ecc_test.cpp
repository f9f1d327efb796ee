#include "disc/edc_ecc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

std::string fixture(const char* name) {
  return TestSupport::readFile(std::string(DISCGRAFT_SOURCE_DIR "/../shared/fixtures/raw/") + name);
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

}  // namespace

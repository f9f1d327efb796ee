#include "disc/sector_layout.h"

#include "disc/edc_ecc.h"
#include "disc/raw_sector.h"
#include "disc/sector_reader.h"

namespace Quendral {

namespace {

void keepEveryByte(uint8_t*) {}

}  // namespace

const SectorLayout sectorLayouts[sectorFormCount] = {
    {plainSectors, logicalSectorSize, 0, logicalSectorSize, true, false, 0, false, nullptr,
     &keepEveryByte},
    {rawMode1, RawSector::size, RawSector::mode1UserData, RawSector::userDataLength, false, true, 1,
     false, "MODE1/2352", &regenerateMode1Sector},
    {rawMode2, RawSector::size, RawSector::form1UserData, RawSector::userDataLength, false, true, 2,
     true, "MODE2/2352", &regenerateForm1Sector},
};

const SectorLayout* layoutOfMode(uint8_t mode) {
  for (const SectorLayout& layout : sectorLayouts) {
    if (layout.framed && layout.mode == mode) {
      return &layout;
    }
  }
  return nullptr;
}

}  // namespace Quendral

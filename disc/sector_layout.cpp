/*
 * Describes each sector form as a row of constants plus the function that rewrites its check
 * bytes, so code can go by the row instead of branching on the form. layoutOfMode() finds the row
 * for a mode byte. The rows last for the whole program, so pointers to them need no owner.
 */
#include "disc/sector_layout.h"

#include "disc/edc_ecc.h"
#include "disc/raw_sector.h"
#include "disc/sector_reader.h"

namespace Quendral {

namespace {

// Gives the plain row a function to call, so regenerate is not null in any row.
void keepEveryByte(uint8_t*) {}

}  // namespace

// The values are positional and must follow the order of SectorLayout's fields. In Mode 1 the user
// data ends at 16 + 2048 = 2064, the EDC at 2068 and the zeros at 2076, where P starts. In Mode 2
// the EDC lies at 24 + 2048 = 2072 and itself ends at 2076, leaving no room for zeros.
const SectorLayout sectorLayouts[sectorFormCount] = {
    {
        plainSectors,       // form
        logicalSectorSize,  // physicalSize
        0,                  // userDataOffset
        logicalSectorSize,  // userDataSize
        true,               // copiesWhole
        false,              // framed
        0,                  // mode
        false,              // subheader
        0,                  // zerosAt
        0,                  // zerosLength
        nullptr,            // cueTrackType
        &keepEveryByte,     // regenerate
    },
    {
        rawMode1,                     // form
        RawSector::size,              // physicalSize
        RawSector::mode1UserData,     // userDataOffset
        RawSector::userDataLength,    // userDataSize
        false,                        // copiesWhole
        true,                         // framed
        1,                            // mode
        false,                        // subheader
        RawSector::mode1Zeros,        // zerosAt
        RawSector::mode1ZerosLength,  // zerosLength
        "MODE1/2352",                 // cueTrackType
        &regenerateMode1Sector,       // regenerate
    },
    {
        rawMode2,                   // form
        RawSector::size,            // physicalSize
        RawSector::form1UserData,   // userDataOffset
        RawSector::userDataLength,  // userDataSize
        false,                      // copiesWhole
        true,                       // framed
        2,                          // mode
        true,                       // subheader
        0,                          // zerosAt
        0,                          // zerosLength
        "MODE2/2352",               // cueTrackType
        &regenerateForm1Sector,     // regenerate
    },
};

const SectorLayout* layoutOfMode(uint8_t mode) {
  for (const SectorLayout& layout : sectorLayouts) {
    // The plain row has mode 0, so without the framed test a mode byte of 0 would match it instead
    // of giving null.
    if (layout.framed && layout.mode == mode) {
      return &layout;
    }
  }
  return nullptr;
}

}  // namespace Quendral

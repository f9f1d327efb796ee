// Where the fields of a raw 2352-byte CD sector lie, as byte offsets from
// the start of the sector.
#ifndef DISCGRAFT_DISC_RAW_SECTOR_H
#define DISCGRAFT_DISC_RAW_SECTOR_H

#include <cstdint>

namespace Quendral {

namespace RawSector {

const uint32_t size = 2352;

const uint32_t sync = 0;
const uint32_t syncLength = 12;
// The address (minutes, seconds, frames in BCD) and the mode byte.
const uint32_t header = 12;
const uint32_t headerLength = 4;
const uint32_t mode = 15;

// Mode 2: the subheader, its four bytes given twice (file number, channel,
// submode, coding information).
const uint32_t subheader = 16;
const uint32_t subheaderLength = 8;
const uint32_t submode = 18;
const uint32_t submodeCopy = 22;
const uint8_t submodeForm2 = 0x20;

const uint32_t userDataLength = 2048;
const uint32_t mode1UserData = 16;
const uint32_t form1UserData = 24;

// The EDC, little-endian, right after the user bytes; in Mode 1 eight zero
// bytes follow it.
const uint32_t edcLength = 4;
const uint32_t mode1Edc = 2064;
const uint32_t form1Edc = 2072;
const uint32_t mode1Zeros = 2068;
const uint32_t mode1ZerosLength = 8;

// The Reed-Solomon parity bytes: P over bytes 12-2075, then Q over bytes
// 12-2247.
const uint32_t eccP = 2076;
const uint32_t eccPLength = 172;
const uint32_t eccQ = 2248;
const uint32_t eccQLength = 104;

// 00, ten FF, 00.
const uint8_t syncPattern[syncLength] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

}  // namespace RawSector

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_RAW_SECTOR_H

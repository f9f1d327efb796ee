// The error detection and correction bytes of raw data sectors: the EDC, a
// CRC-32, and the ECC, the Reed-Solomon product code of the P and Q parity
// bytes.
#ifndef DISCGRAFT_DISC_EDC_ECC_H
#define DISCGRAFT_DISC_EDC_ECC_H

#include <cstdint>

#include "disc/raw_sector.h"
#include "disc/sector_layout.h"

namespace Quendral {

// The CRC-32 of the bytes with the reflected polynomial 0xD8018001, starting
// from 0, without a final inversion.
// On x86-64 processors with carry-less multiplication the bytes are folded
// by it; computeEdcByTables is the table code of every other processor.
uint32_t computeEdc(const uint8_t* bytes, uint32_t length);
uint32_t computeEdcByTables(const uint8_t* bytes, uint32_t length);

// The P parity of a raw sector (RawSector::eccP) from its bytes 12-2075, and
// its Q parity (RawSector::eccQ) from bytes 12-2247: compute P first.
void computeEccP(uint8_t* sector);
void computeEccQ(uint8_t* sector);

// Rewrite the EDC and ECC of a Mode 1 sector, or of a Mode 2 Form 1 sector,
// from its other bytes (in Mode 2 the header counts as zero for the ECC and
// keeps its bytes). Nothing else of the sector changes.
void regenerateMode1Sector(uint8_t* sector);
void regenerateForm1Sector(uint8_t* sector);
// The same for a sector of the form, as its layout does it: a plain form
// does nothing.
void regenerateSector(uint8_t* sector, SectorForm form);

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_EDC_ECC_H

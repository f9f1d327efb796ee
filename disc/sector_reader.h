// The logical sectors of a disc image as the on-disc structures count them:
// 2048 user bytes each, whatever the image file's own sector form.
#ifndef DISCGRAFT_DISC_SECTOR_READER_H
#define DISCGRAFT_DISC_SECTOR_READER_H

#include <cstdint>

namespace Quendral {

const uint32_t logicalSectorSize = 2048;

class SectorReader {
 public:
  virtual ~SectorReader() {}
  // Reads `count` logical sectors from `sector` into `out` (count x 2048
  // bytes); false when the read fails or runs past the last sector.
  virtual bool readSectors(uint64_t sector, uint32_t count, uint8_t* out) = 0;
  // The number of logical sectors the image holds.
  virtual uint64_t sectorCount() const = 0;
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_SECTOR_READER_H

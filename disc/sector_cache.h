// Logical sectors read through a window that follows the reads: directories
// laid out one after another come in large reads, directories far apart in
// reads of their own size. The window never holds more than 1 MiB, so the
// memory of a scan does not depend on where the directories lie.
#ifndef DISCGRAFT_DISC_SECTOR_CACHE_H
#define DISCGRAFT_DISC_SECTOR_CACHE_H

#include <cstdint>
#include <vector>

#include "disc/sector_reader.h"

namespace Quendral {

class SectorCache {
 public:
  // The most sectors one read takes: 1 MiB.
  static const uint32_t windowSectors = 512;

  explicit SectorCache(SectorReader& reader);

  // The 2048 bytes of a logical sector, valid until the next call; null when
  // the sector lies past the image's end (nothing recorded) or cannot be read
  // (the reader has recorded why). `wanted`: how many sectors from this one the caller is
  // about to read (at least this one is read).
  const uint8_t* sector(uint64_t number, uint32_t wanted);

  uint64_t sectorCount() const { return reader.sectorCount(); }
  // How many reads the cache has made.
  uint32_t reads() const { return readCount; }

 private:
  SectorCache(const SectorCache&);
  SectorCache& operator=(const SectorCache&);

  SectorReader& reader;
  std::vector<uint8_t> window;
  uint64_t first;      // the window's first sector
  uint32_t count;      // the sectors it holds
  uint32_t readAhead;  // sectors read past the wanted ones; grows while reads run forward
  uint32_t readCount;
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_SECTOR_CACHE_H

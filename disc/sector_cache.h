// Logical sectors read through a few windows that follow the reads:
// directories laid out one after another come in large reads, directories
// far apart in reads of their own size. A walk that goes back to a parent
// directory after its children finds the parent's window still there. Each
// window holds at most 1 MiB, so the memory of a scan does not depend on
// where the directories lie.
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
  // The windows kept; the one used longest ago is read anew.
  static const uint32_t windowCount = 8;

  explicit SectorCache(SectorReader& reader);

  // The 2048 bytes of a logical sector, valid until the next call; null when
  // the sector lies past the image's end (nothing recorded) or cannot be read
  // (the reader has recorded why). `wanted`: how many sectors from this one
  // the caller is about to read (at least this one is read).
  const uint8_t* sector(uint64_t number, uint32_t wanted);

  uint64_t sectorCount() const { return reader.sectorCount(); }
  // How many reads the cache has made.
  uint32_t reads() const { return readCount; }

 private:
  SectorCache(const SectorCache&);
  SectorCache& operator=(const SectorCache&);

  struct Window {
    Window() : first(0), count(0), used(0) {}
    std::vector<uint8_t> bytes;
    uint64_t first;  // the window's first sector
    uint32_t count;  // the sectors it holds
    uint64_t used;   // when it last gave a sector
  };
  // The sectors to read for a miss at `number`.
  uint32_t readLength(uint64_t number, uint32_t wanted);

  SectorReader& reader;
  Window windows[windowCount];
  uint32_t last;       // the window read last
  uint32_t readAhead;  // sectors read past the wanted ones; grows while reads run forward
  uint64_t clock;
  uint32_t readCount;
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_SECTOR_CACHE_H

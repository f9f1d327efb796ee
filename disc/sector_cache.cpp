#include "disc/sector_cache.h"

namespace Quendral {

namespace {

const uint32_t firstReadAhead = 16;

}  // namespace

SectorCache::SectorCache(SectorReader& reader)
    : reader(reader), first(0), count(0), readAhead(0), readCount(0) {}

const uint8_t* SectorCache::sector(uint64_t number, uint32_t wanted) {
  if (number >= first && number - first < count) {
    return &window[(number - first) * logicalSectorSize];
  }
  uint64_t total = reader.sectorCount();
  if (number >= total) {
    return nullptr;
  }
  // A read that lands just ahead of the window continues a run: read more.
  bool forward = count != 0 && number >= first && number - first <= uint64_t(count) + windowSectors;
  if (forward) {
    readAhead = readAhead == 0 ? firstReadAhead : readAhead * 2;
    if (readAhead > windowSectors) {
      readAhead = windowSectors;
    }
  } else {
    readAhead = 0;
  }
  uint64_t length = wanted > readAhead ? wanted : readAhead;
  if (length == 0) {
    length = 1;
  }
  if (length > windowSectors) {
    length = windowSectors;
  }
  if (length > total - number) {
    length = total - number;
  }
  window.resize(length * logicalSectorSize);
  ++readCount;
  if (!reader.readSectors(number, uint32_t(length), window.data())) {
    count = 0;
    return nullptr;
  }
  first = number;
  count = uint32_t(length);
  return window.data();
}

}  // namespace Quendral

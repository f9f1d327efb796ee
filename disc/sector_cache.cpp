/*
 * Serves sectors from a few buffers and reads on a miss. sector() searches the windows and notes
 * the least recently used one on the way; on a miss readLength() sizes the read by where the last
 * one fell. Each call advances clock, which stamps the window that serves it.
 */
#include "disc/sector_cache.h"

#include <cstddef>

namespace Quendral {

namespace {

const uint32_t firstReadAhead = 16;

}  // namespace

SectorCache::SectorCache(SectorReader& reader)
    : reader(reader), last(0), readAhead(0), clock(0), readCount(0) {}

uint32_t SectorCache::readLength(uint64_t number, uint32_t wanted) {
  // A read that lands just ahead of the last one continues a run: read more.
  const Window& before = windows[last];
  bool forward = before.count != 0 && number >= before.first &&
                 number - before.first <= uint64_t(before.count) + windowSectors;
  if (forward) {
    // Misses at 20, 21 and 37, each wanting 1, read 1, 16 and 32 sectors; the doubling stops at
    // 512.
    readAhead = readAhead == 0 ? firstReadAhead : readAhead * 2;
    if (readAhead > windowSectors)
      readAhead = windowSectors;
  } else {
    readAhead = 0;
  }
  uint64_t length = wanted > readAhead ? wanted : readAhead;
  if (length == 0)
    length = 1;
  if (length > windowSectors)
    length = windowSectors;
  // The number must lie before the end, which sector() checks first, or this would wrap.
  uint64_t left = reader.sectorCount() - number;
  return uint32_t(length < left ? length : left);
}

const uint8_t* SectorCache::sector(uint64_t number, uint32_t wanted) {
  ++clock;
  uint32_t oldest = 0;
  for (uint32_t i = 0; i < windowCount; i++) {
    Window& window = windows[i];
    if (window.count != 0 && number >= window.first && number - window.first < window.count) {
      window.used = clock;
      return &window.bytes[(number - window.first) * logicalSectorSize];
    }
    if (window.used < windows[oldest].used)
      oldest = i;
  }
  if (number >= reader.sectorCount())
    return nullptr;
  uint32_t length = readLength(number, wanted);
  Window& window = windows[oldest];
  window.bytes.resize(size_t(length) * logicalSectorSize);
  ++readCount;
  last = oldest;
  if (!reader.readSectors(number, length, window.bytes.data())) {
    window.count = 0;
    // The oldest possible stamp, so the window is reused early; count 0 keeps it from matching
    // until then.
    window.used = 0;
    return nullptr;
  }
  window.first = number;
  window.count = length;
  window.used = clock;
  return window.bytes.data();
}

}  // namespace Quendral

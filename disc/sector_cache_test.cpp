/*
 * Runs SectorCache over a reader that makes up its sectors and tallies how many it gave. The tests
 * ask for sectors in different orders and check what comes back. Where the cost matters, they also
 * bound the reads made or the sectors read, with some slack.
 */
#include "disc/sector_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quendral {
namespace {

// Sectors whose first byte is their number; counts the sectors read.
class CountingReader : public SectorReader {
 public:
  explicit CountingReader(uint64_t sectors) : sectors(sectors) {}
  bool readSectors(uint64_t sector, uint32_t count, uint8_t* out) override {
    if (sector + count > sectors) {
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      out[i * logicalSectorSize] = uint8_t(sector + i);
    }
    read += count;
    return true;
  }
  uint64_t sectorCount() const override { return sectors; }
  uint64_t sectors;
  uint64_t read = 0;
};

TEST(SectorCacheTest, GivesEverySectorAndNothingPastTheEnd) {
  CountingReader reader(3000);
  SectorCache cache(reader);
  // 5 lies just ahead of 0, so its miss reads 5 to 20, and 7 is later found there.
  for (uint64_t s : {0u, 5u, 2999u, 1000u, 1001u, 7u}) {
    const uint8_t* bytes = cache.sector(s, 1);
    ASSERT_NE(nullptr, bytes) << s;
    EXPECT_EQ(uint8_t(s), bytes[0]);
  }
  EXPECT_EQ(nullptr, cache.sector(3000, 1));
  EXPECT_EQ(nullptr, cache.sector(UINT64_MAX, 1));
}

TEST(SectorCacheTest, ARunForwardComesInFewReadsAndScatteredSectorsInSmallOnes) {
  CountingReader dense(100000);
  SectorCache forward(dense);
  for (uint64_t s = 20; s < 20 + 20000; ++s) {
    ASSERT_NE(nullptr, forward.sector(s, 1));
  }
  // The reads take 1, 16, 32, 64, 128 and 256 sectors, then 39 times 512: 45 in all.
  EXPECT_LT(forward.reads(), 60u);
  EXPECT_LT(dense.read, 20000u + 2 * SectorCache::windowSectors);

  CountingReader sparse(2000000);
  SectorCache scattered(sparse);
  for (uint64_t s = 0; s < 1000; ++s) {
    // Successive values of s land about 500000 sectors apart, so no read continues the last and
    // each takes 1 sector.
    ASSERT_NE(nullptr, scattered.sector(s * 997 % 1000000 + (s % 2) * 500000, 1));
  }
  EXPECT_LT(sparse.read, 1000u * 20) << "far reads take what they need, not a window";
}

TEST(SectorCacheTest, AParentStaysWhileItsChildrenAreRead) {
  // A directory's records at sector 10, its 2000 subdirectories one sector
  // each far after it, read as a walk does: the parent between the children.
  CountingReader reader(100000);
  SectorCache cache(reader);
  for (uint64_t child = 0; child < 2000; ++child) {
    // Each hit renews the stamp of the parent's window, so the reads for the children replace
    // others.
    ASSERT_NE(nullptr, cache.sector(10 + child / 500, 4 - child / 500));
    ASSERT_NE(nullptr, cache.sector(50000 + child, 1));
  }
  EXPECT_LT(cache.reads(), 30u);
}

TEST(SectorCacheTest, AFailedReadIsNoSector) {
  CountingReader reader(10);
  reader.sectors = 10;
  SectorCache cache(reader);
  ASSERT_NE(nullptr, cache.sector(9, 1));
  reader.sectors = 2;  // the image shrank under the reader
  // The end is asked of the reader anew on a miss, so 3 is refused before any read.
  EXPECT_EQ(nullptr, cache.sector(3, 1)) << "past the end now";
}

}  // namespace
}  // namespace Quendral

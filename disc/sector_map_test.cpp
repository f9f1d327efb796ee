#include "disc/sector_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Quendral;

// A map of two volumes, [0, 100) and [100, 160), with claims that overlap:
// the system area, a file claimed twice (a hard link), a directory inside
// that file's run, and runs that touch.
SectorMap exampleMap() {
  SectorMap map;
  map.addVolume(0, 100);
  map.addVolume(100, 160);
  map.claimLabelled(0, 16, ownerSystemArea, SectorMap::noLabel);
  map.claimLabelled(16, 3, ownerVolumeDescriptors, SectorMap::noLabel);
  map.claimFile(30, 5, 7);
  map.claimFile(30, 5, 8);  // the same extent through a second record
  uint32_t label = map.addLabel(String("DATA\\"));
  map.claimLabelled(33, 4, ownerDirectory, label);  // reaches 2 sectors past the file
  map.claimFile(40, 2, 9);
  map.claimFile(42, 1, 10);
  map.claimFile(98, 4, 11);  // across the layer end
  return map;
}

TEST(SectorMapTest, OwnersOfSectors) {
  SectorMap map = exampleMap();
  struct Case {
    uint64_t sector;
    bool owned;
    SectorOwnerKind kind;
    uint32_t id;
  } cases[] = {
      {0, true, ownerSystemArea, SectorMap::noLabel},
      {15, true, ownerSystemArea, SectorMap::noLabel},
      {16, true, ownerVolumeDescriptors, SectorMap::noLabel},
      {19, false, ownerFile, 0},
      {29, false, ownerFile, 0},
      {30, true, ownerFile, 7},  // the first claim of the run keeps it
      {34, true, ownerFile, 7},
      {35, true, ownerDirectory, 0},  // only the sectors the file left
      {36, true, ownerDirectory, 0},
      {37, false, ownerFile, 0},
      {41, true, ownerFile, 9},
      {42, true, ownerFile, 10},
      {99, true, ownerFile, 11},
      {100, true, ownerFile, 11},
      {102, false, ownerFile, 0},
      {160, false, ownerFile, 0},  // outside every volume
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    const SectorOwner* owner = map.ownerOf(c.sector);
    ASSERT_EQ(owner != nullptr, c.owned);
    if (owner != nullptr) {
      EXPECT_EQ(owner->kind, c.kind);
      if (c.kind != ownerDirectory) {
        EXPECT_EQ(owner->id, c.id);
      }
    }
  }
  EXPECT_EQ(map.label(map.ownerOf(35)->id), String("DATA\\"));
}

// The run that holds a sector, from its first sector to its end, for a walk
// that goes by runs rather than by sectors.
TEST(SectorMapTest, TheRunThatHoldsASector) {
  SectorMap map = exampleMap();
  struct Case {
    uint64_t sector, first, end;  // end 0: no run
  } cases[] = {
      {31, 30, 35}, {35, 35, 37}, {15, 0, 16}, {37, 0, 0}, {100, 98, 102}, {160, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    const SectorSpan* span = map.spanAt(c.sector);
    ASSERT_EQ(span != nullptr, c.end != 0);
    if (span != nullptr) {
      EXPECT_EQ(span->first, c.first);
      EXPECT_EQ(span->end, c.end);
    }
  }
}

TEST(SectorMapTest, FreeRunsEndAtClaimsAndVolumeEnds) {
  SectorMap map = exampleMap();
  struct Case {
    uint64_t sector;
    uint64_t firstClaimed;
    uint64_t freeCount;
  } cases[] = {
      {19, 30, 11},
      {30, 30, 0},
      {37, 40, 3},
      {43, 98, 55},
      {102, SectorMap::none, 58},  // up to the second volume's end
      {159, SectorMap::none, 1},
      {160, SectorMap::none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    EXPECT_EQ(map.firstClaimedFrom(c.sector), c.firstClaimed);
    EXPECT_EQ(map.freeRunAt(c.sector).count, c.freeCount);
  }
  std::vector<SectorRun> runs = map.freeRuns();
  std::vector<std::pair<uint64_t, uint64_t>> found,
      expected = {{19, 11}, {37, 3}, {43, 55}, {102, 58}};
  for (const SectorRun& run : runs)
    found.push_back({run.first, run.count});
  EXPECT_EQ(found, expected);
  EXPECT_EQ(map.volumeOf(99), 0);
  EXPECT_EQ(map.volumeOf(100), 1);
  EXPECT_EQ(map.volumeOf(200), -1);
}

TEST(SectorMapTest, ReleasedSectorsAreFreeAndClaimsAfterThemSeeThem) {
  SectorMap map = exampleMap();
  map.release(32, 4);  // the end of file 7 and the start of the directory
  EXPECT_EQ(map.ownerOf(31)->id, 7u);
  EXPECT_EQ(map.ownerOf(32), nullptr);
  EXPECT_EQ(map.ownerOf(35), nullptr);
  EXPECT_EQ(map.ownerOf(36)->kind, ownerDirectory);
  EXPECT_EQ(map.freeRunAt(32).count, 4u);
  map.claimFile(32, 10, 12);  // fills the gaps it meets, around what is claimed
  EXPECT_EQ(map.ownerOf(32)->id, 12u);
  EXPECT_EQ(map.ownerOf(36)->kind, ownerDirectory);
  EXPECT_EQ(map.ownerOf(37)->id, 12u);
  EXPECT_EQ(map.ownerOf(41)->id, 9u);
  EXPECT_EQ(map.freeRunAt(43).count, 55u);
  std::vector<SectorSpan> spans = map.spans();
  for (size_t i = 1; i < spans.size(); i++)
    EXPECT_LE(spans[i - 1].end, spans[i].first);
}

// Claims in a series, in and out of the order of their sectors, overlapping
// and touching: claimed in turn or one by one, each sector belongs to the
// first claim that covers it, in one span per claim and gap.
TEST(SectorMapTest, ClaimsInTurnGiveTheSpansOfClaimsOneByOne) {
  struct Run {
    uint64_t first, count;
  };
  const std::vector<std::vector<Run>> series = {
      {{20, 2}, {22, 3}, {25, 1}, {40, 4}},           // ascending, touching
      {{40, 4}, {30, 2}, {32, 2}, {20, 5}, {25, 5}},  // ascending within descending
      {{20, 10}, {22, 2}, {25, 10}, {18, 4}},         // inside, across the end and the start
      {{30, 2}, {20, 20}, {34, 2}, {10, 40}},         // a run over several, twice
      {{20, 0}, {20, 2}, {21, 0}, {21, 3}},           // empty runs
      {{50, 3}, {47, 3}, {44, 3}, {60, 1}, {56, 2}},  // descending, then beyond
      {{30, 5}, {30, 5}, {31, 2}, {40, 3}, {40, 3}},  // second records, a run inside one
      {{31, 2}, {30, 5}, {30, 5}, {33, 4}},           // the run inside first, one past the end
  };
  for (size_t s = 0; s < series.size(); s++) {
    SCOPED_TRACE(s);
    SectorMap inTurn, oneByOne;
    for (SectorMap* map : {&inTurn, &oneByOne}) {
      map->addVolume(0, 100);
      map->claimLabelled(26, 3, ownerDirectory, SectorMap::noLabel);  // claimed before
    }
    std::vector<SectorClaim> claims;
    for (size_t i = 0; i < series[s].size(); i++) {
      const Run& run = series[s][i];
      claims.push_back(
          SectorClaim{run.first, run.count, {ownerFile, namedByCatalogue, uint32_t(i)}});
      oneByOne.claimFile(run.first, run.count, uint32_t(i));
    }
    inTurn.claimInTurn(claims);
    // Each sector's first claim, and the spans that gives.
    std::vector<std::vector<uint64_t>> expected;
    int64_t owner = -2;
    for (uint64_t sector = 0; sector < 100; sector++) {
      int64_t first = sector >= 26 && sector < 29 ? -1 : -2;
      for (size_t i = 0; i < series[s].size() && first == -2; i++) {
        if (sector >= series[s][i].first && sector < series[s][i].first + series[s][i].count)
          first = int64_t(i);
      }
      if (first != owner && first != -2)
        expected.push_back({sector, sector + 1, uint64_t(first + 1)});
      else if (first != -2)
        expected.back()[1] = sector + 1;
      owner = first;
    }
    for (SectorMap* map : {&inTurn, &oneByOne}) {
      std::vector<std::vector<uint64_t>> found;
      for (const SectorSpan& span : map->spans())
        found.push_back(
            {span.first, span.end, span.owner.kind == ownerFile ? uint64_t(span.owner.id) + 1 : 0});
      EXPECT_EQ(found, expected);
    }
  }
}

}  // namespace

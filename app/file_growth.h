// Room for a host file longer than its image file's sectors, without moving
// anything the run was not asked to move: the free, all-zero sectors right
// after the file's last one (with --update-sizes), or, when asked, a run of
// free sectors elsewhere in its volume, or the zero sectors at the end of a
// donor file (--relocate, --donor).
#ifndef DISCGRAFT_APP_FILE_GROWTH_H
#define DISCGRAFT_APP_FILE_GROWTH_H

#include <cstdint>
#include <vector>

#include "core/string.h"

namespace Quendral {

// Where one image file of the plan gets its room when its sectors are not
// enough: sectors of the image, the file's whole data before and after.
struct TargetMove {
  TargetMove()
      : grows(false),
        relocated(false),
        fromDonor(false),
        oldSector(0),
        oldSectors(0),
        newSector(0),
        newSectors(0),
        recordBase(0) {}
  bool grows;      // it takes the free sectors after its last one
  bool relocated;  // its data goes to newSector
  bool fromDonor;  // those sectors were the donor file's end
  uint64_t oldSector;
  uint64_t oldSectors;
  uint64_t newSector;
  uint64_t newSectors;
  uint64_t recordBase;  // the sector its volume's records count their extents from
};

// What the options ask of growth.
struct GrowthOptions {
  GrowthOptions() : relocateAll(false) {}
  bool relocateAll;                   // --relocate: every host file that does not fit its room
  std::vector<String> relocatePaths;  // --relocate=PATH, as given
  String donorPath;                   // --donor=PATH; empty when none
  String mapPath;                     // --map FILE.svg; empty when none
  String reportName;                  // --report=NAME; empty: relocations.txt
};

// What the plan decided besides the files' own moves, for the writes.
struct GrowthPlan {
  GrowthPlan()
      : donorEntry(-1),
        donorFirst(0),
        donorEnd(0),
        donorTaken(0),
        donorOldSize(0),
        udfPartitionEnd(0) {}
  int32_t donorEntry;   // the donor's catalogue entry, or -1
  uint64_t donorFirst;  // its sectors [donorFirst, donorEnd)
  uint64_t donorEnd;
  uint64_t donorTaken;  // sectors taken from its end
  uint64_t donorOldSize;
  // One past the last sector that a file of the UDF partition takes when
  // that lies past the partition's end; 0 when the partition stays.
  uint64_t udfPartitionEnd;
  // The sectors that files take anew: a raw image gives them their headers,
  // from the file's sector `model`.
  struct NewSectors {
    uint64_t first;
    uint64_t count;
    uint64_t model;
  };
  std::vector<NewSectors> newSectors;
  // The report's lines, one per file grown or moved.
  std::vector<String> reportLines;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_FILE_GROWTH_H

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
        newSectors(0) {}
  bool grows;      // it takes the free sectors after its last one
  bool relocated;  // its data goes to newSector
  bool fromDonor;  // those sectors were the donor file's end
  uint64_t oldSector;
  uint64_t oldSectors;
  uint64_t newSector;
  uint64_t newSectors;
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

}  // namespace Quendral

#endif  // DISCGRAFT_APP_FILE_GROWTH_H

// The plan's search for room: for a host file longer than its image file's
// sectors, the free, all-zero sectors that follow the file (growth), or,
// when the options allow it, the first free run of its volume or the end
// of the donor file (relocation). What it grants is claimed in the run's
// sector map at once, so that the next file does not take it too.
#ifndef DISCGRAFT_APP_ROOM_FINDER_H
#define DISCGRAFT_APP_ROOM_FINDER_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/file_growth.h"
#include "app/iso_file_table.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "app/size_update.h"
#include "core/string.h"

namespace Quendral {

// What the search found for one image file.
struct RoomCheck {
  RoomCheck() : room(0), found(false) {}
  uint64_t room;  // the bytes it can take: its own sectors and those it may take
  bool found;     // move names the sectors it takes
  TargetMove move;
  String verdict;  // for the check: where the room comes from
  String why;      // when not found: the sentence of why, ending in a line end
};

// The report's line of a grown or moved file: its path, old LBA and sectors
// -> new ones, in decimal sectors and hex bytes.
String moveLine(const String& path, const TargetMove& move);

class RoomFinder {
 public:
  RoomFinder(RunObjects& run, const IsoFileTable& table, const SizeRecords& records);

  // The problems of the options before the walk (a donor that is not in
  // the image...), each the sentence of why, without "Error: " (the check's
  // verdict says it as it stands); empty when there is none.
  std::vector<String> optionProblems();
  // Looks for the room of `hostSize` bytes for the image file of `path`
  // (the host file's path below the host root). False when the image cannot
  // be read (ErrorState tells).
  bool find(const ImageFileExtents& extents, const String& path, uint64_t hostSize,
            RoomCheck& check);
  // After the walk: the donor's line for the report, when it gave sectors.
  void finish();
  // The --relocate=PATH that named no host file of the plan, after the walk.
  std::vector<String> unusedRelocations() const;

 private:
  RoomFinder(const RoomFinder&);
  RoomFinder& operator=(const RoomFinder&);

  bool mayRelocate(const String& key);
  // Counts the usable sectors from `first` on, up to `wanted`: free in the
  // map, in the volume, all-zero, Form 1 in a raw image. *stop names what
  // ended the run when it is shorter.
  bool usableRun(uint64_t first, uint64_t wanted, uint64_t* count, String* stop);
  bool sectorUsable(uint64_t sector, bool* usable);
  // The first run of `wanted` usable sectors of the volume from `lowest` on.
  bool firstFit(int32_t volume, uint64_t lowest, uint64_t wanted, bool spareGrowth, uint64_t* first,
                uint64_t* longest);
  // The sectors of the free run at `sector` that the file before it, which
  // the run replaces, would grow into.
  uint64_t growthOf(uint64_t sector);
  bool fromDonor(int32_t volume, uint64_t lowest, uint64_t wanted, uint64_t* first);
  std::vector<const UdfFile*> udfFilesAt(uint64_t sector) const;
  void notePartitionEnd(bool udfFile, uint64_t end);
  String ownerText(uint64_t sector) const;

  RunObjects& run;
  const IsoFileTable& table;
  const SizeRecords& records;
  std::vector<String> relocateKeys;
  std::vector<bool> relocateUsed;
  std::unordered_map<uint32_t, uint64_t> growing;  // by catalogue entry
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_ROOM_FINDER_H

// Who owns each sector of an image: the runs of sectors that its structures
// claim (volume descriptors, path tables, directories, files, the UDF
// bridge's descriptors and entries), each with its owner, inside the volumes
// the image holds. A sector of a volume that nothing claims is free; a
// sector outside every volume is neither free nor anyone's.
//
// The map is made once per run from what the scans found; a run that gives
// a file new sectors or frees some of them changes it as it goes, so that a
// later file of the same run sees them.
#ifndef DISCGRAFT_DISC_SECTOR_MAP_H
#define DISCGRAFT_DISC_SECTOR_MAP_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/string.h"

namespace Quendral {

// What a run of sectors belongs to.
enum SectorOwnerKind : uint8_t {
  ownerSystemArea,         // sectors 0-15 of the image
  ownerVolumeDescriptors,  // a volume's descriptor set (with UDF's recognition sequence)
  ownerPathTable,
  ownerDirectory,     // a directory of the primary or a Joliet tree
  ownerContinuation,  // a continuation area of records' system use fields
  ownerFile,          // a file's data
  ownerUdfAnchor,
  ownerUdfDescriptors,  // a UDF volume descriptor sequence
  ownerUdfIntegrity,    // the UDF logical volume integrity sequence
  ownerUdfFileSet,
  ownerUdfEntry,      // a UDF File Entry, of a file or of a directory
  ownerUdfDirectory,  // a UDF directory's identifiers
};

struct SectorRun {
  uint64_t first;
  uint64_t count;
};

// What the id of an owner counts.
enum SectorOwnerSource : uint8_t {
  namedByLabel,         // a label of the map (SectorMap::noLabel: none)
  namedByCatalogue,     // an entry of the catalogue's file table
  namedByUdfFile,       // a file of the UDF scan
  namedByUdfDirectory,  // a directory of the UDF scan
};

struct SectorOwner {
  SectorOwnerKind kind;
  SectorOwnerSource source;
  uint32_t id;
};

// A run of sectors to claim for an owner.
struct SectorClaim {
  uint64_t first;
  uint64_t count;
  SectorOwner owner;
};

// A claimed run of sectors: [first, end).
struct SectorSpan {
  uint64_t first;
  uint64_t end;
  SectorOwner owner;
};

class SectorMap {
 public:
  static const uint32_t noLabel = 0xFFFFFFFF;
  static const uint64_t none = ~uint64_t(0);

  // A volume: the sectors [first, end). Volumes are added in order and do
  // not overlap.
  void addVolume(uint64_t first, uint64_t end);
  // Keeps the name of an owner that is not a catalogued file (a directory's
  // path); gives its id.
  uint32_t addLabel(const String& text);
  // Claims the run for the owner. Sectors claimed already keep their owner:
  // a file claimed through each of its records is counted once.
  void claim(uint64_t first, uint64_t count, const SectorOwner& owner);
  // Claims each run in turn, as claim() does, in one sweep of the map: for
  // the many runs of a scan, which come in no particular order.
  void claimInTurn(const std::vector<SectorClaim>& claims);
  // A file of the catalogue, by its entry's index.
  void claimFile(uint64_t first, uint64_t count, uint32_t entry);
  void claimLabelled(uint64_t first, uint64_t count, SectorOwnerKind kind, uint32_t label);
  // Makes the run free again (inside its volume).
  void release(uint64_t first, uint64_t count);

  // The owner of the sector; null when it is free or outside every volume.
  // Good until the map changes.
  const SectorOwner* ownerOf(uint64_t sector) const;
  // The claimed run that holds the sector, as ownerOf() finds it; null when
  // the sector is free or outside every volume. Good until the map changes.
  const SectorSpan* spanAt(uint64_t sector) const;
  // The first claimed sector at or after `sector`, or `none`.
  uint64_t firstClaimedFrom(uint64_t sector) const;
  // The index of the volume that holds the sector, or -1.
  int32_t volumeOf(uint64_t sector) const;
  const SectorRun& volume(uint32_t index) const { return volumes[index]; }
  uint32_t volumeCount() const { return uint32_t(volumes.size()); }
  // The free sectors from `sector` on, up to the next claimed one or the end
  // of its volume; a count of 0 when the sector is claimed or outside.
  SectorRun freeRunAt(uint64_t sector) const;
  // Every free run of the volumes, in order.
  std::vector<SectorRun> freeRuns() const;
  // Every claimed run, in order.
  std::vector<SectorSpan> spans() const;
  uint32_t spanCount() const { return uint32_t(byFirst.size()); }
  // The text of a label; empty for noLabel.
  const String& label(uint32_t id) const;

 private:
  // The index of the first span that starts after the sector.
  size_t spanAfter(uint64_t sector) const;

  std::vector<SectorSpan> byFirst;  // disjoint runs in the order of their sectors
  std::vector<SectorRun> volumes;
  std::deque<String> labels;  // not copied again as they grow
  String noText;
};

// A name for a kind of owner, such as "path table", for the sentences and
// the map's titles.
String sectorOwnerName(SectorOwnerKind kind);

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_SECTOR_MAP_H

#ifndef DISCGRAFT_APP_ISO_FILE_TABLE_H
#define DISCGRAFT_APP_ISO_FILE_TABLE_H

#include <cstdint>
#include <vector>

#include "files/dir.h"

namespace Quendral {

// One file of the image. The fields go from the widest to the narrowest:
// 40 bytes an entry, 50,000 entries 2 MB.
struct IsoFileEntry {
  Dir* path;        // the file's path in the image, such as DATA\A.BIN; owned
  uint64_t offset;  // byte offset of the file's data: its extent sector x 2048
  uint64_t record;  // logical byte offset of the file's directory record in the image
  uint32_t size;    // the record's data length
  // Set by the table's index (IsoFileTable::nextOfPath reads them up to date).
  int32_t nextSamePath;  // the next entry of the same path, or -1
  int32_t lastSamePath;  // on the first entry of a path: the last one of its chain
  uint8_t replaced;      // 1 once the file has been overwritten in this run
  uint8_t volume;        // 0: the image's volume; 1: the second volume of a dual-layer disc
  uint8_t moreExtents;   // 1 when the file goes on in the next record's extent
};

// Every file of the image in the order the catalogue walk met them. The
// array grows by 1000 entries at a time; an index by path text finds the
// first entry of a path without comparing it with every entry. The index is
// made at the first lookup, as large as the entries need, and takes the
// entries added since at each later one: a walk of 50,000 files makes it
// once, a run that looks nothing up (an empty host folder) never.
class IsoFileTable {
 public:
  static const uint32_t growth = 1000;

  IsoFileTable();
  ~IsoFileTable();

  // Makes room for the first entries; false when the memory cannot be had.
  bool create();
  // Appends an entry for the path (copied); false when the table cannot grow.
  bool add(const Dir& path, uint64_t offset, uint32_t size);
  // The same with a path made on the heap, which the table takes over (and
  // deletes when the entry cannot be added).
  bool adopt(Dir* path, uint64_t offset, uint32_t size);
  // The first entry whose path text is `pathText`, or null.
  IsoFileEntry* find(const char* pathText);
  // The position of that entry, or -1; the others of the same path follow
  // it through nextOfPath.
  int32_t indexOf(const char* pathText) const;
  // The entry of the same path after the entry at `index`, or -1.
  int32_t nextOfPath(int32_t index) const;
  // Destroys every entry's path and frees the array.
  void release();

  uint32_t getCount() const { return count; }
  IsoFileEntry& entry(uint32_t index) { return entries[index]; }
  const IsoFileEntry& entry(uint32_t index) const { return entries[index]; }

 private:
  IsoFileTable(const IsoFileTable&);
  IsoFileTable& operator=(const IsoFileTable&);
  bool grow(uint32_t newCapacity);
  uint32_t slotOf(const char* pathText, uint32_t hash) const;
  // Indexes the entries added since the last lookup.
  void catchUp() const;
  void rebuildIndex(uint32_t slotCount) const;

  IsoFileEntry* entries;
  uint32_t count;
  uint32_t capacity;
  // The index: open addressing over a power-of-two number of slots, each
  // free (held 0) or the first entry of a path (its position + 1) with the
  // hash of that path, which a probe compares before it reads the text.
  struct Slot {
    uint32_t held;
    uint32_t hash;
  };
  // The index, kept up to date by the lookups: the entries before `indexed`
  // are in it.
  mutable std::vector<Slot> slots;
  mutable uint32_t indexed;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_ISO_FILE_TABLE_H

#ifndef DISCGRAFT_APP_SIZE_UPDATE_H
#define DISCGRAFT_APP_SIZE_UPDATE_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/catalogue.h"
#include "app/iso_file_table.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "disc/udf_reader.h"

namespace Quendral {

// Where the image records its files' sizes besides the primary tree's
// records, which the catalogue holds: the records of the Joliet trees and the
// File Entries of the UDF bridge.
struct SizeRecords {
  SizeRecords() : hasUdf(false) {}
  std::vector<RecordPlace> joliet;
  bool hasUdf;
  UdfScan udf;
  // The UDF files by the sector of their first extent (hard links share one).
  std::unordered_multimap<uint64_t, uint32_t> udfByExtent;
  // The records by the data they point at: the table's entries, and the
  // positions in `joliet` (indexRecords makes them).
  std::unordered_multimap<uint64_t, uint32_t> primaryByData;
  std::unordered_multimap<uint64_t, uint32_t> jolietByData;
};

// Makes the records' indexes by data, once the catalogue is read.
void indexRecords(const IsoFileTable& table, SizeRecords& records);

// One write of a file's new size: a record's both-endian Data Length (the
// record at `place`, its new `size`, and the table entry whose size follows,
// or -1) or the sector of a UDF File Entry (`udf`, at `place`).
// A file that grows past its last sector or moves (TargetMove) gets a new
// extent in its UDF entries too, and one that moves its new Location of
// Extent (`extent`, as the record counts it) in every record.
struct SizeWrite {
  SizeWrite(uint64_t place, uint32_t size, int32_t entry, const UdfFile* udf)
      : place(place), size(size), entry(entry), udf(udf), newExtent(false), extent(0) {}
  uint64_t place;
  uint32_t size;
  int32_t entry;
  const UdfFile* udf;
  bool newExtent;
  uint32_t extent;  // a record's new extent, or a UDF entry's new block
};

// Every write that gives the image file its new length, in the order the
// run makes them. A record is the file's when it starts at the file's extent
// and records its size before the run or the new one (a run killed part-way
// through left it so); one that holds the new size already is left out.
std::vector<SizeWrite> sizeWritesOf(const IsoFileTable& table, const SizeRecords& records,
                                    const ImageFileExtents& extents, uint64_t length,
                                    const TargetMove* move = nullptr);

// Reads the UDF bridge, when the image has one. False after showing why its
// sizes could not be kept in step (a bridge that cannot be read whole).
bool readUdfRecords(RunObjects& run, SizeRecords& records);

// What an image file can take when its size may follow the host file: its
// extents, the last one up to the end of its last sector (an empty file owns
// no sector) and at most 4294967295 bytes, the most a record's size holds.
uint64_t growthRoom(const IsoFileTable& table, const ImageFileExtents& extents);

// The bytes of every extent of the image file but the last, which keep
// their sizes when the sizes follow the host file: the least it may hold.
uint64_t earlierExtentsLength(const IsoFileTable& table, const ImageFileExtents& extents);

// Whether the UDF File Entries of the image file (one per hard link), when it
// has any, can record `length`. False also when one cannot be read
// (ErrorState tells).
bool udfTakesLength(RunObjects& run, const SizeRecords& records, const IsoFileTable& table,
                    const ImageFileExtents& extents, uint64_t length, bool* takes);

// After the copy: for each planned file, zeros from the new end to the end of
// each extent's last sector, its new size in every record of it (the primary
// tree's, hard links included, the Joliet trees', the UDF File Entries) and in
// the table. A record is the file's when it starts at the file's extent and
// records its size before the run or the new one: a run killed part-way
// through, run again, gives the image of one run. False after showing why a
// write failed.
bool updateSizes(RunObjects& run, IsoFileTable& table, const ReplacementPlan& plan,
                 const SizeRecords& records);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_SIZE_UPDATE_H

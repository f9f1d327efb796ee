#include "app/size_update.h"

#include <cstring>
#include <unordered_map>

#include "app/iso9660.h"
#include "core/console.h"
#include "disc/byte_order.h"
#include "disc/udf.h"
#include "error/error_state.h"

namespace Quendral {

namespace {

const uint32_t sectorSize = Iso9660::sectorSize;

uint64_t roundUpToSector(uint64_t length) {
  return (length + sectorSize - 1) / sectorSize * sectorSize;
}

// The new size of each extent: the earlier ones as full as they were, the
// last one the rest.
std::vector<uint64_t> extentSizes(const IsoFileTable& table, const ImageFileExtents& extents,
                                  uint64_t length) {
  std::vector<uint64_t> sizes;
  uint64_t left = length;
  for (size_t i = 0; i < extents.size(); i++) {
    uint64_t old = table.entry(extents[i]).size;
    uint64_t size = i + 1 == extents.size() || left < old ? left : old;
    sizes.push_back(size);
    left -= size;
  }
  return sizes;
}

// The UDF File Entries of the image file: every entry whose first extent is
// the file's (hard links have one each).
std::vector<const UdfFile*> udfFilesOf(const SizeRecords& records, const IsoFileTable& table,
                                       const ImageFileExtents& extents,
                                       const TargetMove* move = nullptr) {
  std::vector<const UdfFile*> files;
  const IsoFileEntry& first = table.entry(extents[0]);
  uint64_t sector = move != nullptr ? move->oldSector : first.offset / sectorSize;
  if (!records.hasUdf || (first.size == 0 && move == nullptr))
    return files;  // an empty file has no UDF extent to be matched by
  auto same = records.udfByExtent.equal_range(sector);
  for (auto at = same.first; at != same.second; ++at)
    files.push_back(&records.udf.files[at->second]);
  return files;
}

// The sector of a UDF File Entry read into `sector` and made to record
// `length`: *takes false when the entry cannot take it. False when the
// sector cannot be read (ErrorState tells).
bool udfEntryWithLength(DiscImage& image, const UdfFile& udf, uint64_t length, uint8_t* sector,
                        bool* takes) {
  if (!image.read(udf.entrySector * sectorSize, sectorSize, sector))
    return false;
  *takes = setUdfFileLength(sector, length);
  return true;
}

// The both-endian Data Length of the record at `record`.
bool writeDataLength(DiscImage& image, uint64_t record, uint32_t length) {
  uint8_t both[8];
  writeBothEndian32(both, length);
  return image.write(record + Iso9660::DirectoryRecord::dataLength, both, sizeof both);
}

bool writeZeros(DiscImage& image, uint64_t from, uint64_t to) {
  static const uint8_t zeros[sectorSize] = {0};
  while (from < to) {
    uint32_t length = to - from < sectorSize ? uint32_t(to - from) : sectorSize;
    if (!image.write(from, zeros, length))
      return false;
    from += length;
  }
  return true;
}

// Every record of the image, by the data it points at.
typedef std::unordered_multimap<uint64_t, uint64_t> RecordsByData;  // offset -> record place

struct RecordIndex {
  RecordsByData primary;  // entry index by offset
  RecordsByData joliet;   // position in records.joliet by offset
};

// The both-endian Location of Extent of the record at `record`.
bool writeExtent(DiscImage& image, uint64_t record, uint64_t offset, uint64_t base) {
  uint8_t both[8];
  writeBothEndian32(both, uint32_t(offset / sectorSize - base));
  return image.write(record + Iso9660::DirectoryRecord::extent, both, sizeof both);
}

// The new size of the file in every record of it; with a move that
// relocates it (a file of one extent, whose table entry names its new
// place already), its new extent too, and no zeros over its old sectors.
bool updateFile(RunObjects& run, IsoFileTable& table, const RecordIndex& index,
                const SizeRecords& records, const ImageFileExtents& extents, uint64_t length,
                const TargetMove* move) {
  bool relocated = move != nullptr && move->relocated;
  std::vector<uint64_t> sizes = extentSizes(table, extents, length);
  std::vector<const UdfFile*> udfFiles = udfFilesOf(records, table, extents, move);
  for (size_t i = 0; i < extents.size(); i++) {
    IsoFileEntry& entry = table.entry(extents[i]);
    uint32_t old = entry.size;
    uint64_t recorded = relocated ? move->oldSector * sectorSize : entry.offset;
    uint64_t base = 0;  // the sector the record's volume counts from
    if (relocated) {
      uint8_t extent[4];
      if (!run.image.read(entry.record + Iso9660::DirectoryRecord::extent, 4, extent))
        return false;
      base = recorded / sectorSize - readLittle32(extent);
    }
    if (!relocated &&
        !writeZeros(run.image, entry.offset + sizes[i], entry.offset + roundUpToSector(old)))
      return false;
    if (!relocated && (old == 0 || sizes[i] == old))
      continue;  // an empty record names another file's extent; an equal one stays
    // Every record of the same extent and size is this file's: hard links too.
    auto same = index.primary.equal_range(recorded);
    for (auto at = same.first; at != same.second; ++at) {
      IsoFileEntry& link = table.entry(uint32_t(at->second));
      if (link.size == old && &link != &entry) {
        if (!writeDataLength(run.image, link.record, uint32_t(sizes[i])) ||
            (relocated && !writeExtent(run.image, link.record, entry.offset, base)))
          return false;
        link.size = uint32_t(sizes[i]);
        link.offset = entry.offset;
      }
    }
    if (!writeDataLength(run.image, entry.record, uint32_t(sizes[i])) ||
        (relocated && !writeExtent(run.image, entry.record, entry.offset, base)))
      return false;
    auto joliet = index.joliet.equal_range(recorded);
    for (auto at = joliet.first; at != joliet.second; ++at) {
      const RecordPlace& place = records.joliet[at->second];
      if (place.size == old &&
          (!writeDataLength(run.image, place.record, uint32_t(sizes[i])) ||
           (relocated && !writeExtent(run.image, place.record, entry.offset, base))))
        return false;
    }
    entry.size = uint32_t(sizes[i]);
  }
  for (const UdfFile* udf : udfFiles) {
    if (udf->informationLength == length && move == nullptr)
      continue;
    uint8_t sector[sectorSize];
    bool takes;
    if (move != nullptr) {
      uint64_t block = table.entry(extents[0]).offset / sectorSize - records.udf.partitionStart;
      if (!run.image.read(udf->entrySector * sectorSize, sectorSize, sector))
        return false;
      takes = setUdfFileExtent(sector, length, uint32_t(block));
    } else if (!udfEntryWithLength(run.image, *udf, length, sector, &takes)) {
      return false;
    }
    if (!takes) {
      setFileError(513, run.image.path().text());  // checked by the plan: the entry changed since
      return false;
    }
    if (!run.image.write(udf->entrySector * sectorSize, sector, sectorSize))
      return false;
  }
  return true;
}

}  // namespace

bool readUdfRecords(RunObjects& run, SizeRecords& records) {
  if (!hasUdfBridge(run.image))
    return true;
  scanUdf(run.image, records.udf);
  if (records.udf.result == udfComplete) {
    records.hasUdf = true;
    for (uint32_t i = 0; i < records.udf.files.size(); i++) {
      if (records.udf.files[i].firstExtentSector != 0)
        records.udfByExtent.emplace(records.udf.files[i].firstExtentSector, i);
    }
    return true;
  }
  print(beginLine(emptyString, "File      ")->append(run.imagePath.pathText()).append("\n"));
  print(beginLine(emptyString, "Error: The UDF file system of the ISO file ")
            ->append(run.imagePath.fileName().pathText())
            .append(" cannot be read (")
            .append(records.udf.problem)
            .append("): its sizes cannot be kept in step."));
  waitForKey();
  return false;
}

uint64_t growthRoom(const IsoFileTable& table, const ImageFileExtents& extents) {
  uint64_t room = 0;
  for (size_t i = 0; i < extents.size(); i++) {
    uint64_t size = table.entry(extents[i]).size;
    room += i + 1 == extents.size() ? roundUpToSector(size) : size;
  }
  return room;
}

bool udfTakesLength(RunObjects& run, const SizeRecords& records, const IsoFileTable& table,
                    const ImageFileExtents& extents, uint64_t length, bool* takes) {
  *takes = true;
  for (const UdfFile* udf : udfFilesOf(records, table, extents)) {
    if (udf->informationLength == length)
      continue;
    uint8_t sector[sectorSize];
    if (!udfEntryWithLength(run.image, *udf, length, sector, takes))
      return false;
    if (!*takes)
      return true;
  }
  return true;
}

bool updateSizes(RunObjects& run, IsoFileTable& table, const ReplacementPlan& plan,
                 const SizeRecords& records) {
  RecordIndex index;
  for (uint32_t i = 0; i < table.getCount(); i++)
    index.primary.emplace(table.entry(i).offset, i);
  // A moved file's entry names its new place already: its records are found by its old one.
  for (const PlannedFile& planned : plan) {
    for (size_t t = 0; t < planned.moves.size(); t++) {
      if (planned.moves[t].relocated)
        index.primary.emplace(planned.moves[t].oldSector * sectorSize, planned.targets[t][0]);
    }
  }
  for (size_t i = 0; i < records.joliet.size(); i++)
    index.joliet.emplace(records.joliet[i].offset, i);
  for (const PlannedFile& planned : plan) {
    for (size_t t = 0; t < planned.targets.size(); t++) {
      const TargetMove* move =
          t < planned.moves.size() && (planned.moves[t].grows || planned.moves[t].relocated)
              ? &planned.moves[t]
              : nullptr;
      if (!updateFile(run, table, index, records, planned.targets[t], planned.size, move))
        return checkError();
    }
  }
  return true;
}

}  // namespace Quendral

#include "app/size_update.h"

#include <cstring>
#include <unordered_map>

#include "app/iso9660.h"
#include "core/console.h"
#include "core/shown_path.h"
#include "disc/byte_order.h"
#include "disc/udf.h"
#include "error/error_state.h"
#include "error/messages.h"

namespace Quendral {

namespace {

const uint32_t sectorSize = Iso9660::sectorSize;

uint64_t roundUpToSector(uint64_t length) {
  return (length + sectorSize - 1) / sectorSize * sectorSize;
}

// The new size of each extent: every one but the last as it is recorded (a
// reader counts the earlier sections in whole sectors, so they keep theirs),
// the last one the rest. The plan checks that the host file reaches the last
// extent.
std::vector<uint64_t> extentSizes(const IsoFileTable& table, const ImageFileExtents& extents,
                                  uint64_t length) {
  std::vector<uint64_t> sizes;
  uint64_t left = length;
  for (size_t i = 0; i + 1 < extents.size(); i++) {
    uint64_t old = table.entry(extents[i]).size;
    sizes.push_back(old);
    left -= old;
  }
  sizes.push_back(left);
  return sizes;
}

// Whether a record of `size` at a file's extent is one of the file's: it
// holds the size the file records now, or the new one (a run killed part-way
// through the sizes left it so). Another file that starts at the same sector
// with another length (a container and its first member) is not.
bool isTheFiles(uint64_t size, uint64_t old, uint64_t fresh) {
  return size == old || size == fresh;
}

// The UDF File Entries of the image file: every entry whose first extent is
// the file's and whose length is the file's, as it is recorded or as it
// becomes (hard links have one each).
std::vector<const UdfFile*> udfFilesOf(const SizeRecords& records, const IsoFileTable& table,
                                       const ImageFileExtents& extents, uint64_t length,
                                       const TargetMove* move = nullptr) {
  std::vector<const UdfFile*> files;
  const IsoFileEntry& first = table.entry(extents[0]);
  if (!records.hasUdf || first.size == 0)
    return files;  // an empty file has no UDF extent to be matched by
  uint64_t recorded = 0;
  for (uint32_t index : extents)
    recorded += table.entry(index).size;
  // A moved file's entry names its new place already; its UDF entries the old one.
  uint64_t sector = move != nullptr ? move->oldSector : first.offset / sectorSize;
  auto same = records.udfByExtent.equal_range(sector);
  for (auto at = same.first; at != same.second; ++at) {
    const UdfFile& udf = records.udf.files[at->second];
    if (isTheFiles(udf.informationLength, recorded, length))
      files.push_back(&udf);
  }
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

// Zeros over [from, to), as far as the image goes: a plain image may end
// part-way through a file's last sector.
bool writeZeros(DiscImage& image, uint64_t from, uint64_t to) {
  static const uint8_t zeros[sectorSize] = {0};
  to = to < image.logicalLength() ? to : image.logicalLength();
  while (from < to) {
    uint32_t length = to - from < sectorSize ? uint32_t(to - from) : sectorSize;
    if (!image.write(from, zeros, length))
      return false;
    from += length;
  }
  return true;
}

// The both-endian Location of Extent of the record at `record`.
bool writeExtent(DiscImage& image, uint64_t record, uint32_t extent) {
  uint8_t both[8];
  writeBothEndian32(both, extent);
  return image.write(record + Iso9660::DirectoryRecord::extent, both, sizeof both);
}

}  // namespace

void indexRecords(const IsoFileTable& table, SizeRecords& records) {
  records.primaryByData.clear();
  records.jolietByData.clear();
  for (uint32_t i = 0; i < table.getCount(); i++)
    records.primaryByData.emplace(table.entry(i).offset, i);
  for (uint32_t i = 0; i < records.joliet.size(); i++)
    records.jolietByData.emplace(records.joliet[i].offset, i);
}

// In an order that a killed run can be run again from: the UDF File
// Entries, the Joliet records, the primary tree's other names, and last the
// records the table holds, by which the next run finds the file's old size.
std::vector<SizeWrite> sizeWritesOf(const IsoFileTable& table, const SizeRecords& records,
                                    const ImageFileExtents& extents, uint64_t length,
                                    const TargetMove* move) {
  std::vector<SizeWrite> writes;
  std::vector<uint64_t> sizes = extentSizes(table, extents, length);
  // A moved file (of one extent) is found by its old place, and every record
  // of it takes the new one.
  bool moved = move != nullptr && move->relocated;
  auto add = [&](uint64_t place, uint64_t size, int32_t entry) {
    writes.push_back(SizeWrite(place, uint32_t(size), entry, nullptr));
    writes.back().newExtent = moved;
    writes.back().extent = moved ? uint32_t(move->newSector - move->recordBase) : 0;
  };
  for (const UdfFile* udf : udfFilesOf(records, table, extents, length, move)) {
    if (udf->informationLength != length || move != nullptr) {
      writes.push_back(SizeWrite(udf->entrySector * sectorSize, 0, -1, udf));
      writes.back().newExtent = move != nullptr;
      writes.back().extent =
          move != nullptr ? uint32_t(move->newSector - records.udf.partitionStart) : 0;
    }
  }
  for (size_t i = 0; i < extents.size(); i++) {
    const IsoFileEntry& entry = table.entry(extents[i]);
    if (entry.size == 0)
      continue;  // an empty record names another file's extent
    auto joliet =
        records.jolietByData.equal_range(moved ? move->oldSector * sectorSize : entry.offset);
    for (auto at = joliet.first; at != joliet.second; ++at) {
      const RecordPlace& place = records.joliet[at->second];
      if ((place.size != sizes[i] || moved) && isTheFiles(place.size, entry.size, sizes[i]))
        add(place.record, sizes[i], -1);
    }
  }
  for (size_t i = 0; i < extents.size(); i++) {
    const IsoFileEntry& entry = table.entry(extents[i]);
    if (entry.size == 0)
      continue;
    // Every record of the same extent and size is this file's: hard links too.
    auto same =
        records.primaryByData.equal_range(moved ? move->oldSector * sectorSize : entry.offset);
    for (auto at = same.first; at != same.second; ++at) {
      const IsoFileEntry& link = table.entry(at->second);
      if (at->second != extents[i] && (link.size != sizes[i] || moved) &&
          isTheFiles(link.size, entry.size, sizes[i]))
        add(link.record, sizes[i], int32_t(at->second));
    }
  }
  for (size_t i = 0; i < extents.size(); i++) {
    const IsoFileEntry& entry = table.entry(extents[i]);
    if (entry.size != 0 && (entry.size != sizes[i] || moved))
      add(entry.record, sizes[i], int32_t(extents[i]));
  }
  return writes;
}

namespace {

// The zero tails, then the size writes in their order.
// A moved file keeps its old sectors as they are: the game's own tables may
// still read them.
bool updateFile(RunObjects& run, IsoFileTable& table, const SizeRecords& records,
                const ImageFileExtents& extents, uint64_t length, const TargetMove* move) {
  std::vector<uint64_t> sizes = extentSizes(table, extents, length);
  for (size_t i = 0; i < extents.size() && (move == nullptr || !move->relocated); i++) {
    const IsoFileEntry& entry = table.entry(extents[i]);
    if (!writeZeros(run.image, entry.offset + sizes[i], entry.offset + roundUpToSector(entry.size)))
      return false;
  }
  for (const SizeWrite& write : sizeWritesOf(table, records, extents, length, move)) {
    if (write.udf != nullptr) {
      uint8_t sector[sectorSize];
      bool takes;
      if (write.newExtent) {
        if (!run.image.read(write.place, sectorSize, sector))
          return false;
        takes = setUdfFileExtent(sector, length, write.extent);
      } else if (!udfEntryWithLength(run.image, *write.udf, length, sector, &takes)) {
        return false;
      }
      if (!takes) {
        setFileError(FileError::cannotWrite,
                     run.image.path().text());  // checked by the plan: the entry changed
        return false;
      }
      if (!run.image.write(write.place, sector, sectorSize))
        return false;
      continue;
    }
    if (!writeDataLength(run.image, write.place, write.size) ||
        (write.newExtent && !writeExtent(run.image, write.place, write.extent)))
      return false;
    if (write.entry >= 0)
      table.entry(uint32_t(write.entry)).size = write.size;
    if (write.entry >= 0 && write.newExtent)
      table.entry(uint32_t(write.entry)).offset = table.entry(extents[0]).offset;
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
  print(sentence(Message::fileLine, shownPath(run.imagePath.pathText())));
  print(sentence(Message::udfUnreadable, run.imagePath.fileName().pathText(), records.udf.problem));
  waitForKey();
  return false;
}

uint64_t growthRoom(const IsoFileTable& table, const ImageFileExtents& extents) {
  uint64_t room = earlierExtentsLength(table, extents);
  uint64_t last = roundUpToSector(table.entry(extents.back()).size);
  return room + (last < UINT32_MAX ? last : UINT32_MAX);  // a record's size has 32 bits
}

uint64_t earlierExtentsLength(const IsoFileTable& table, const ImageFileExtents& extents) {
  uint64_t length = 0;
  for (size_t i = 0; i + 1 < extents.size(); i++)
    length += table.entry(extents[i]).size;
  return length;
}

bool udfTakesLength(RunObjects& run, const SizeRecords& records, const IsoFileTable& table,
                    const ImageFileExtents& extents, uint64_t length, bool* takes) {
  *takes = true;
  for (const UdfFile* udf : udfFilesOf(records, table, extents, length)) {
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
  for (const PlannedFile& planned : plan) {
    for (size_t t = 0; t < planned.targets.size(); t++) {
      const TargetMove* move =
          t < planned.moves.size() && (planned.moves[t].grows || planned.moves[t].relocated)
              ? &planned.moves[t]
              : nullptr;
      if (!updateFile(run, table, records, planned.targets[t], planned.size, move))
        return checkError();
    }
  }
  return true;
}

}  // namespace Quendral

#include "app/file_moves.h"

#include "app/iso9660.h"
#include "app/output_file.h"
#include "app/room_finder.h"
#include "core/console.h"
#include "disc/byte_order.h"
#include "disc/udf.h"
#include "error/error_state.h"
#include "error/messages.h"

namespace Quendral {

namespace {

const uint32_t sectorSize = Iso9660::sectorSize;

// Gives the UDF partition the length that reaches `end` in every
// Partition Descriptor of it (the main and the reserve sequence) and in the
// Logical Volume Integrity Descriptor's size table. With `write` false only
// looks whether it can be done. False when it cannot (ErrorState tells of a
// failed read or write; code 0: a descriptor was not found).
bool raisePartition(RunObjects& run, const SizeRecords& sizes, uint64_t end, bool write) {
  const UdfScan& udf = sizes.udf;
  uint64_t length = end - udf.partitionStart;
  uint32_t partitions = 0, integrity = 0;
  ErrorState.code = 0;
  for (const UdfArea& area : udf.areas) {
    if (area.kind == udfAnchorArea &&
        area.first + area.count > uint64_t(udf.partitionStart) + udf.partitionLength &&
        area.first < end) {
      return false;  // the partition would reach over an anchor
    }
    if (area.kind != udfSequenceArea && area.kind != udfIntegrityArea)
      continue;
    for (uint64_t at = area.first; at < area.first + area.count; at++) {
      uint8_t sector[sectorSize];
      if (!run.image.read(at * sectorSize, sectorSize, sector))
        return false;
      uint16_t id = readLittle16(sector + Udf::Tag::identifier);
      if (!udfTagIntact(sector, sectorSize))
        continue;
      if (id == Udf::TagId::partition &&
          readLittle32(sector + Udf::PartitionDescriptor::startingLocation) == udf.partitionStart) {
        writeLittle32(sector + Udf::PartitionDescriptor::length, uint32_t(length));
        partitions++;
      } else if (id == Udf::TagId::logicalVolumeIntegrity) {
        uint32_t count = readLittle32(sector + Udf::IntegrityDescriptor::partitionCount);
        uint64_t sizeAt = Udf::IntegrityDescriptor::freeSpaceTable + uint64_t(count) * 4;
        if (count == 0 || sizeAt + 4 > sectorSize)
          return false;
        writeLittle32(sector + sizeAt, uint32_t(length));
        integrity++;
      } else {
        continue;
      }
      udfSealTag(sector);
      if (write && !run.image.write(at * sectorSize, sector, sectorSize))
        return false;
    }
  }
  return partitions > 0 && integrity > 0;
}

// relocations.txt (or the name --report gives) in the log's folder: the
// line of each grown or moved file, for the game's own tables of sectors.
// Its file is made ready with the plan's other checks.
bool prepareReport(RunObjects& run) {
  if (run.growthPlan.reportLines.empty())
    return true;
  return prepareOutput(run.reportPlace, reportPath(run).pathText());
}

}  // namespace

Dir reportPath(const RunObjects& run) {
  Dir report(run.logFolder);
  const String& name = run.options.growth.reportName;
  report.setFileName(name.getSize() != 0 ? name.text() : "relocations.txt");
  return report;
}

bool mayWriteReport(const RunObjects& run) {
  return run.options.updateSizes || run.options.growth.reportName.getSize() != 0;
}

bool checkMoves(RunObjects& run, const SizeRecords& sizes) {
  uint64_t end = run.growthPlan.udfPartitionEnd;
  if (end == 0 || !sizes.hasUdf || raisePartition(run, sizes, end, false))
    return prepareReport(run);
  if (ErrorState.code != 0)
    return checkError();
  print(sentence(Message::fileLine, run.imagePath.pathText()));
  print(sentence(Message::udfPartitionCannotReach, run.imagePath.fileName().pathText(),
                 decimal(end - 1)));
  waitForKey();
  return false;
}

bool prepareMoves(RunObjects& run, IsoFileTable& table, const ReplacementPlan& plan,
                  const SizeRecords& sizes) {
  GrowthPlan& growth = run.growthPlan;
  for (const PlannedFile& planned : plan) {
    for (size_t t = 0; t < planned.moves.size(); t++) {
      if (planned.moves[t].relocated)
        table.entry(planned.targets[t][0]).offset = planned.moves[t].newSector * sectorSize;
    }
  }
  for (const GrowthPlan::NewSectors& taken : growth.newSectors) {
    if (!run.image.formatSectors(taken.first, taken.count, taken.model))
      return checkError();
  }
  if (growth.donorEntry < 0 || growth.donorTaken == 0)
    return true;
  // The donor keeps the sectors before those it gave.
  ReplacementPlan donor(1);
  donor[0].targets.push_back(ImageFileExtents(1, uint32_t(growth.donorEntry)));
  uint64_t kept = (growth.donorEnd - growth.donorTaken - growth.donorFirst) * sectorSize;
  donor[0].size = kept < growth.donorOldSize ? kept : growth.donorOldSize;
  return updateSizes(run, table, donor, sizes);
}

bool finishMoves(RunObjects& run, const SizeRecords& sizes) {
  uint64_t end = run.growthPlan.udfPartitionEnd;
  if (end != 0 && sizes.hasUdf && !raisePartition(run, sizes, end, true)) {
    if (ErrorState.code == 0)
      setFileError(FileError::cannotWrite, run.image.path().text());
    return checkError();
  }
  printMoves(run);
  return true;
}

bool writeReport(RunObjects& run) {
  const std::vector<String>& lines = run.growthPlan.reportLines;
  if (lines.empty())
    return true;
  String text("#Files of ");
  text.append(run.imagePath.fileName().pathText());
  text.append(" grown or moved: old place -> new place (LBA, sectors; bytes in hex)");
  text.appendNewline().appendNewline();
  for (const String& line : lines)
    text.append(line).appendNewline();
  return saveOutput(run.reportPlace, text.text(), text.getSize());
}

void printMoves(const RunObjects& run) {
  const std::vector<String>& lines = run.growthPlan.reportLines;
  if (lines.empty())
    return;
  print(sentence(Message::movesHeading));
  for (const String& line : lines)
    print(sentence(Message::moveListed, line));
}

}  // namespace Quendral

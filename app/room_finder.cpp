/*
 * Decides where the data of a host file that outgrows its image file will go, and books each
 * decision in run.sectorMap and run.growthPlan, where the searches for later files see it.
 * optionProblems comes first, since it records the donor that find may draw on; find then runs per
 * file, and finish and unusedRelocations report what those searches used. find tries the sectors
 * behind the file, then a free run through firstFit, then the donor's tail through fromDonor. In
 * these searching methods a false return means that the image could not be read; a lack of room
 * returns true and is told through the output parameters.
 */
#include "app/room_finder.h"

#include <cstdio>

#include "app/image_sector_map.h"
#include "app/iso9660.h"
#include "disc/byte_order.h"
#include "disc/udf.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

const uint32_t sectorSize = Iso9660::sectorSize;
// The largest data length a directory record holds.
const uint64_t largestRecordedSize = 0xFFFFFFFFu;

// Rounds up to whole sectors: with 2048-byte sectors, 2049 bytes take 2, 2048 take 1 and an empty
// file takes none.
uint64_t sectorsOf(uint64_t length) {
  return (length + sectorSize - 1) / sectorSize;
}

// "LBA 300 (0x00096000), 3 sectors (0x1800 B)"
String place(uint64_t sector, uint64_t sectors) {
  return sentence(sectors == 1 ? Message::placeOfOneSector : Message::placeOfSectors,
                  decimal(sector), String(HexSpec(sector * sectorSize, 2, 8)), decimal(sectors),
                  String(HexSpec(sectors * sectorSize, 2, 1)));
}

// The key of an image path as an option gives it: DATA/A.BIN, \DATA\a.bin...
String keyOf(const String& path) {
  String key;
  for (uint32_t i = 0; i < path.getSize(); i++) {
    char c = path.charAt(i);
    if (c == '/')
      c = '\\';
    // Separators are dropped only while the key is still empty, so /data/a.bin becomes DATA\A.BIN.
    // Those further in stay, one for one.
    if (c == '\\' && key.getSize() == 0)
      continue;
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
    char one[2] = {c, 0};
    key.append(one);
  }
  return key;
}

}  // namespace

RoomFinder::RoomFinder(RunObjects& run, const IsoFileTable& table, const SizeRecords& records)
    : run(run), table(table), records(records) {
  for (const String& path : run.options.growth.relocatePaths) {
    // relocateKeys, relocateUsed and the option's path list share one index; unusedRelocations
    // depends on it to give back a path as it was typed.
    relocateKeys.push_back(keyOf(path));
    relocateUsed.push_back(false);
  }
}

std::vector<String> RoomFinder::optionProblems() {
  std::vector<String> problems;
  const String& donorPath = run.options.growth.donorPath;
  // Without a donor path nothing is recorded in the plan, and that is no problem to report.
  if (donorPath.getSize() == 0)
    return problems;
  String key = keyOf(donorPath);
  int32_t index = table.indexOf(key.text());
  if (index < 0) {
    problems.push_back(sentence(Message::donorNotInImage, key));
    return problems;
  }
  const IsoFileEntry& entry = table.entry(uint32_t(index));
  // The donor gives sectors from the end of one contiguous range, and the range below is worked
  // out from this single entry.
  if (entry.moreExtents != 0) {
    problems.push_back(sentence(Message::donorInExtents, key));
    return problems;
  }
  Dir host(run.hostRoot);
  host.append(key);
  // A donor that the host tree also holds would be written by the run while its tail belongs to
  // another file. Anything found at the path counts, a folder too.
  if (Platform::pathType(host.pathText().text()) != Platform::pathMissing) {
    problems.push_back(sentence(Message::donorReplaced, key));
    return problems;
  }
  // Recorded only after every check has passed. donorEnd is exclusive: a donor of 5000 bytes at
  // sector 300 takes 3 sectors, so donorEnd is 303.
  GrowthPlan& plan = run.growthPlan;
  plan.donorEntry = index;
  plan.donorFirst = entry.offset / sectorSize;
  plan.donorEnd = plan.donorFirst + sectorsOf(entry.size);
  plan.donorOldSize = entry.size;
  return problems;
}

void RoomFinder::finish() {
  GrowthPlan& plan = run.growthPlan;
  // A donor that was named but gave nothing gets no line in the report.
  if (plan.donorEntry < 0 || plan.donorTaken == 0)
    return;
  TargetMove given;
  given.oldSector = plan.donorFirst;
  given.oldSectors = plan.donorEnd - plan.donorFirst;
  given.newSector = plan.donorFirst;
  // Sectors are taken from the donor's end, so its start stays put and only its count shrinks.
  given.newSectors = given.oldSectors - plan.donorTaken;
  String line =
      sentence(Message::donorFileName, table.entry(uint32_t(plan.donorEntry)).path->pathText());
  plan.reportLines.push_back(moveLine(line, given));
}

std::vector<String> RoomFinder::unusedRelocations() const {
  std::vector<String> unused;
  for (size_t i = 0; i < relocateKeys.size(); i++) {
    if (!relocateUsed[i])
      unused.push_back(run.options.growth.relocatePaths[i]);
  }
  return unused;
}

bool RoomFinder::mayRelocate(const String& key) {
  bool allowed = run.options.growth.relocateAll;
  // The loop runs on after a match, and even when relocateAll already allows the move, so that a
  // path given twice has both its options marked as used.
  for (size_t i = 0; i < relocateKeys.size(); i++) {
    if (relocateKeys[i] == key) {
      relocateUsed[i] = true;
      allowed = true;
    }
  }
  return allowed;
}

std::vector<const UdfFile*> RoomFinder::udfFilesAt(uint64_t sector) const {
  std::vector<const UdfFile*> files;
  if (!records.hasUdf)
    return files;
  // Several UDF entries may share one data extent, and a change of that extent concerns each of
  // them. The pointers lead into records.udf.files and live no longer than it does.
  auto same = records.udfByExtent.equal_range(sector);
  for (auto at = same.first; at != same.second; ++at)
    files.push_back(&records.udf.files[at->second]);
  return files;
}

String RoomFinder::ownerText(uint64_t sector) const {
  return describeSectorOwner(run.sectorMap, sector, table, records.hasUdf ? &records.udf : nullptr);
}

// The return value tells whether the image could be read, *usable what was found. A non-zero byte
// settles the matter before the sector's form is asked for.
bool RoomFinder::sectorUsable(uint64_t sector, bool* usable) {
  uint8_t bytes[sectorSize];
  *usable = false;
  if (!run.image.read(sector * sectorSize, sectorSize, bytes))
    return false;
  for (uint32_t i = 0; i < sectorSize; i++) {
    if (bytes[i] != 0)
      return true;
  }
  bool form2;
  if (!run.image.touchesForm2(sector * sectorSize, sectorSize, &form2))
    return false;
  *usable = !form2;
  return true;
}

bool RoomFinder::usableRun(uint64_t first, uint64_t wanted, uint64_t* count, String* stop) {
  const SectorMap& map = run.sectorMap;
  SectorRun free = map.freeRunAt(first);
  // Never looks past the map's free run nor past what is wanted; a shorter count is an answer, not
  // a failure.
  uint64_t limit = free.count < wanted ? free.count : wanted;
  for (*count = 0; *count < limit; ++*count) {
    bool usable;
    if (!sectorUsable(first + *count, &usable))
      return false;
    if (!usable) {
      if (stop != nullptr) {
        *stop = sentence(Message::stopAtUnclaimedBytes, decimal(first + *count));
      }
      return true;
    }
  }
  // Getting here means that each sector looked at was usable, so a short count comes from the end
  // of the map's free run: either the volume ends there or another owner begins.
  if (stop != nullptr && *count < wanted) {
    uint64_t at = first + *count;
    if (map.volumeOf(at) < 0 || map.volumeOf(at) != map.volumeOf(first))
      *stop = sentence(Message::stopAtVolumeEnd, decimal(at));
    else
      *stop = sentence(Message::stopAtOwner, decimal(at), ownerText(at));
  }
  return true;
}

uint64_t RoomFinder::growthOf(uint64_t sector) {
  const SectorOwner* before = sector == 0 ? nullptr : run.sectorMap.ownerOf(sector - 1);
  // The owner's id is an index into the table only when the catalogue named it, so other owners
  // must leave before the lookup.
  if (before == nullptr || before->source != namedByCatalogue)
    return 0;
  auto known = growing.find(before->id);
  if (known != growing.end())
    return known->second;
  // A file whose host file is longer than its sectors grows into the next ones.
  const IsoFileEntry& entry = table.entry(before->id);
  Dir host(run.hostRoot);
  host.append(entry.path->pathText());
  uint64_t grows = 0, size;
  Platform::Handle file = Platform::openFile(host.pathText().text(), Platform::openReadShared);
  if (file != Platform::invalidHandle) {
    // An entry of 5000 bytes fills 3 sectors, 6144 bytes; a host file of 9000 bytes needs 5, so 2
    // are spared for it. A host file that cannot be opened or measured spares none.
    if (Platform::fileSize(file, &size) && size > sectorsOf(entry.size) * sectorSize)
      grows = sectorsOf(size) - sectorsOf(entry.size);
    Platform::closeFile(file);
  }
  // Zero is remembered as well, so each neighbour's host file is opened at most once however many
  // searches pass it.
  growing[before->id] = grows;
  return grows;
}

// Sets *first to SectorMap::none when nothing fits; *longest then holds the longest usable stretch
// seen, for the message of find.
bool RoomFinder::firstFit(int32_t volume, uint64_t lowest, uint64_t wanted, bool spareGrowth,
                          uint64_t* first, uint64_t* longest) {
  const SectorMap& map = run.sectorMap;
  *longest = 0;
  for (const SectorRun& free : map.freeRuns()) {
    if (map.volumeOf(free.first) != volume || free.first + free.count <= lowest)
      continue;
    uint64_t at = free.first < lowest ? lowest : free.first;
    // This may carry the start past the end of the run, in which case the loop below does not
    // execute and the run is passed over.
    if (spareGrowth)
      at += growthOf(free.first);
    uint64_t end = free.first + free.count;
    uint64_t start = at, length = 0;
    for (; at < end; at++) {
      bool usable;
      if (!sectorUsable(at, &usable))
        return false;
      if (!usable) {
        // An unusable sector splits the run. With 4 wanted in free sectors 100 to 109 and data in
        // 102, counting restarts at 103 and succeeds at 106, giving 103.
        start = at + 1;
        length = 0;
        continue;
      }
      length++;
      if (length > *longest)
        *longest = length;
      if (length == wanted) {
        *first = start;
        return true;
      }
    }
  }
  *first = SectorMap::none;
  return true;
}

bool RoomFinder::fromDonor(int32_t volume, uint64_t lowest, uint64_t wanted, uint64_t* first) {
  GrowthPlan& plan = run.growthPlan;
  *first = SectorMap::none;
  if (plan.donorEntry < 0 || run.sectorMap.volumeOf(plan.donorFirst) != volume)
    return true;
  // keep is the exclusive end of what the donor still has. For a donor at 300 to 399 that gave 10
  // sectors, keep is 390, and a request for 20 takes 370 to 389.
  uint64_t keep = plan.donorEnd - plan.donorTaken;
  // The first test must stay first: it keeps the unsigned keep - wanted from wrapping below zero.
  // Equality passes, so a donor may give all its sectors.
  if (keep < plan.donorFirst + wanted || keep - wanted < lowest)
    return true;
  for (uint64_t at = keep - wanted; at < keep; at++) {
    bool usable;
    if (!sectorUsable(at, &usable))
      return false;
    if (!usable)
      return true;
  }
  *first = keep - wanted;
  plan.donorTaken += wanted;
  // The sectors are still claimed for the donor; they are freed here so that find can claim them
  // for the moved file.
  run.sectorMap.release(*first, wanted);
  return true;
}

void RoomFinder::notePartitionEnd(bool udfFile, uint64_t end) {
  uint64_t partitionEnd = uint64_t(records.udf.partitionStart) + records.udf.partitionLength;
  GrowthPlan& plan = run.growthPlan;
  // Keeps the furthest end of all the files placed, and only when it lies beyond the present
  // partition.
  if (udfFile && end > partitionEnd && end > plan.udfPartitionEnd)
    plan.udfPartitionEnd = end;
}

String moveLine(const String& path, const TargetMove& move) {
  // relocated is tested before grows, and a move with neither flag is the donor's own line from
  // finish.
  Message line = move.relocated ? (move.fromDonor ? Message::movedIntoDonor : Message::moved)
                 : move.grows   ? Message::grown
                                : Message::gaveItsEnd;
  return sentence(line, path, place(move.oldSector, move.oldSectors),
                  place(move.newSector, move.newSectors));
}

bool RoomFinder::find(const ImageFileExtents& extents, const String& path, uint64_t hostSize,
                      RoomCheck& check) {
  SectorMap& map = run.sectorMap;
  GrowthPlan& plan = run.growthPlan;
  const IsoFileEntry& firstEntry = table.entry(extents.front());
  const IsoFileEntry& last = table.entry(extents.back());
  uint64_t own = growthRoom(table, extents);
  uint64_t firstSector = firstEntry.offset / sectorSize;
  uint64_t lastEnd = last.offset / sectorSize + sectorsOf(last.size);
  uint64_t oldSectors = 0;
  for (uint32_t index : extents)
    oldSectors += sectorsOf(table.entry(index).size);
  check.room = own;
  check.move.oldSector = firstSector;
  check.move.oldSectors = oldSectors;
  // The UDF entries must be able to take the new extent: one descriptor each.
  std::vector<const UdfFile*> udf = udfFilesAt(firstSector);
  bool udfSingle = true;
  for (const UdfFile* file : udf) {
    uint8_t entry[sectorSize];
    uint32_t block;
    if (!run.image.read(file->entrySector * sectorSize, sectorSize, entry))
      return false;
    // One unsuitable entry rules out growth and moving alike, since all of them describe the same
    // data. With no UDF entries the flag stays true.
    udfSingle = udfSingle && udfSingleExtentBlock(entry, &block);
  }
  bool udfFits = udfSingle && (udf.empty() || hostSize <= Udf::AdLength::lengthMask);
  uint64_t lastBefore = own - sectorsOf(last.size) * sectorSize;  // bytes of the earlier extents
  // Growth lengthens the last extent alone, so only the bytes beyond the earlier extents must fit
  // its record's length field.
  bool recordFits = hostSize - lastBefore <= largestRecordedSize;
  uint64_t extra = sectorsOf(hostSize - own);
  String stop;
  if (last.size != 0 && udfFits && recordFits) {
    uint64_t count;
    if (!usableRun(lastEnd, extra, &count, &stop))
      return false;
    // Set even when the run is too short, so the caller learns how much would have fitted.
    check.room = own + count * sectorSize;
    if (count == extra) {
      check.found = true;
      check.move.grows = true;
      check.move.newSector = firstSector;
      check.move.newSectors = oldSectors + extra;
      map.claimFile(lastEnd, extra, extents.back());
      plan.newSectors.push_back(GrowthPlan::NewSectors{lastEnd, extra, firstSector});
      notePartitionEnd(!udf.empty(), lastEnd + extra);
      check.verdict =
          sentence(extra == 1 ? Message::verdictGrowsIntoOne : Message::verdictGrowsInto,
                   decimal(extra), decimal(lastEnd), decimal(lastEnd + extra - 1));
    }
  }
  // The reasons follow the order of the conditions above; stop has text only in the last case,
  // where usableRun was called.
  if (!check.found) {
    if (last.size == 0)
      check.why = sentence(Message::afterEmptyFile);
    else if (!udfFits)
      check.why = sentence(Message::afterUdfRecord);
    else if (!recordFits)
      check.why = sentence(Message::afterRecordSize);
    else
      check.why =
          sentence(Message::afterFreeSectors, decimal((check.room - own) / sectorSize), stop);
  }
  if (check.found)
    return true;
  if (!mayRelocate(keyOf(path))) {
    check.why.append(sentence(Message::relocateHint));
    return true;
  }
  // A move needs sectors for the whole file, not just for the excess that growth asks for.
  uint64_t wanted = sectorsOf(hostSize);
  if (last.size == 0) {
    // Its record names another file's sector, often the next file's.
    check.why.append(sentence(Message::cannotMoveEmptyFile));
    return true;
  }
  if (extents.size() > 1 || !udfSingle || hostSize > largestRecordedSize ||
      (!udf.empty() && hostSize > Udf::AdLength::lengthMask)) {
    check.why.append(sentence(Message::cannotMoveExtents));
    return true;
  }
  int32_t volume = map.volumeOf(firstSector);
  // A file of the UDF partition stays in it: at or after the partition's start.
  uint64_t lowest = udf.empty() ? 0 : records.udf.partitionStart;
  uint64_t first, longest;
  // The free sectors right after a file that grows into them are its, when
  // another run will do.
  if (!firstFit(volume, lowest, wanted, true, &first, &longest))
    return false;
  // The second pass ignores neighbours' growth and overwrites longest, so a refusal reports the
  // figure without that sparing.
  if (first == SectorMap::none && !firstFit(volume, lowest, wanted, false, &first, &longest))
    return false;
  bool donated = false;
  if (first == SectorMap::none) {
    if (!fromDonor(volume, lowest, wanted, &first))
      return false;
    donated = first != SectorMap::none;
  }
  if (first == SectorMap::none) {
    check.why.append(
        sentence(plan.donorEntry >= 0 ? Message::cannotMoveNoRunNorDonor : Message::cannotMoveNoRun,
                 decimal(wanted), decimal(wanted * sectorSize), decimal(longest)));
    return true;
  }
  uint8_t extent[4];
  if (!run.image.read(firstEntry.record + Iso9660::DirectoryRecord::extent, sizeof extent, extent))
    return false;
  // Keeps the distance between the sector's place in the image and the number in the record: image
  // sector 5100 recorded as 100 gives 5000. The new place is in the same volume.
  check.move.recordBase = firstSector - readLittle32(extent);
  check.found = true;
  check.room = wanted * sectorSize;
  check.move.relocated = true;
  check.move.fromDonor = donated;
  check.move.newSector = first;
  check.move.newSectors = wanted;
  // The old sectors stay as they were, still claimed: the game's own tables
  // may read them.
  String former("former place of ");
  former.append(last.path->pathText());
  uint32_t label = map.addLabel(former);
  // Released and claimed again at once: the owner changes from the file to the label, and no later
  // search finds these sectors free.
  map.release(firstSector, oldSectors);
  map.claimLabelled(firstSector, oldSectors, ownerFile, label);
  map.claimFile(first, wanted, extents.front());
  plan.newSectors.push_back(GrowthPlan::NewSectors{first, wanted, firstSector});
  notePartitionEnd(!udf.empty(), first + wanted);
  check.verdict = sentence(donated ? Message::verdictMovesFromDonor : Message::verdictMovesTo,
                           place(first, wanted));
  return true;
}

}  // namespace Quendral

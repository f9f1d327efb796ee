#include "app/replacement_plan.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>

#include "app/extractor_names.h"
#include "app/hints.h"
#include "app/image_sector_map.h"
#include "app/insertion_log.h"
#include "app/iso9660.h"
#include "app/own_files.h"
#include "app/room_finder.h"
#include "app/size_update.h"
#include "core/console.h"
#include "core/shown_path.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "files/path_parts.h"
#include "files/walker.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// What a verdict on an image file tells of its sizes.
struct TargetSizes {
  uint64_t address;
  uint64_t recorded;
  uint64_t host;
  uint64_t room;
};

// The problems of the plan, shown one after the other as the walk meets
// them; in a check, only counted, each host file's verdict being shown at
// the end instead.
class ProblemList {
 public:
  explicit ProblemList(bool quiet) : count(0), lineOpen(false), quiet(quiet) {}

  // Starts a problem: the line that ends the previous one, then the "File"
  // line of what it is about.
  void begin(const String& subject) {
    count++;
    if (quiet)
      return;
    if (lineOpen)
      print("\n");
    print(Quendral::sentence(Message::fileLine, shownPath(subject)));
  }
  // The sentence of the problem, which leaves its line open.
  void sentence(const String& text) {
    if (quiet)
      return;
    print(text);
    lineOpen = true;
  }
  // A report of ErrorState's Files error on the subject it names.
  void fileError() {
    count++;
    if (quiet)
      return;
    if (lineOpen)
      print("\n");
    printFileReport();
    lineOpen = true;
  }
  // Lines that end with their line end.
  void closedLines(const String& text) {
    if (quiet)
      return;
    print(text);
    lineOpen = false;
  }
  // Lines that tell more of the problem, each ending with its line end: in
  // a check, shown after its verdict.
  void details(const String& text) {
    if (!quiet)
      closedLines(text);
    else if (!verdicts.empty())
      verdicts.back().details.append(text);
  }
  // A line of its own that is no problem.
  void aside(const String& text) {
    if (quiet)
      return;
    print(lineOpen ? "\n" : "");
    print(text);
    lineOpen = false;
  }
  uint32_t getCount() const { return count; }
  // A hint's line after the problem it helps (in a check, after its
  // verdict); nothing for the empty text.
  void hint(const String& text) {
    if (text.getSize() == 0)
      return;
    if (quiet) {
      if (!verdicts.empty())
        verdicts.back().hint = text;
    } else if (lineOpen) {
      print(beginLine(emptyString, "\n")->append(text));
    } else {
      print(beginLine(emptyString, "")->append(text).append("\n"));
    }
  }

  // The verdict on one host file (or a folder or name the walk passed over).
  void verdict(const String& shown, const String& text) {
    verdicts.push_back(Verdict());
    verdicts.back().shown = shown;
    verdicts.back().shown.append(nameNote);
    verdicts.back().text.assign(text);
  }
  void verdict(const String& shown, Message text) { verdict(shown, Quendral::sentence(text)); }
  // Said after the path of the host file's verdicts: by which other name
  // it names its image file; empty for its ISO 9660 name.
  String nameNote;
  void verdictWithSizes(const String& shown, const String& text, const TargetSizes& sizes) {
    verdict(shown, text);
    verdicts.back().sizes = true;
    verdicts.back().targetSizes = sizes;
  }
  // A problem of the host file: its verdict, then its "File" line and sentence.
  void refuse(const String& shown, Message verdictText, const String& subject, const String& text) {
    verdict(shown, verdictText);
    begin(subject);
    sentence(text);
  }
  // The same for one image file of the host file, whose verdict shows the sizes.
  void refuseTarget(const String& shown, Message verdictText, const TargetSizes& sizes,
                    const String& subject, const String& text) {
    verdictWithSizes(shown, Quendral::sentence(verdictText), sizes);
    begin(subject);
    sentence(text);
  }
  // The image could not be read: its verdict and the report of ErrorState.
  void imageUnreadable(const String& shown) {
    verdict(shown, Message::verdictImageUnreadable);
    fileError();
  }
  // Shows every verdict and the summary.
  void showVerdicts(const String& image, uint32_t planned) const;

 private:
  struct Verdict {
    Verdict() : sizes(false), targetSizes() {}
    String shown;
    String text;
    String details;
    String hint;
    bool sizes;
    TargetSizes targetSizes;
  };
  uint32_t count;
  bool lineOpen;
  bool quiet;
  std::vector<Verdict> verdicts;
};

void ProblemList::showVerdicts(const String& image, uint32_t planned) const {
  print(Quendral::sentence(Message::checkHeading, image));
  for (const Verdict& v : verdicts) {
    String sizes;
    if (v.sizes) {
      const TargetSizes& t = v.targetSizes;
      sizes = Quendral::sentence(Message::verdictSizes, String(HexSpec(t.address, 2, 8)),
                                 decimal(t.recorded), decimal(t.host), decimal(t.room));
    }
    print(Quendral::sentence(Message::verdictLine, v.shown, sizes, v.text));
    if (v.details.getSize() != 0)
      print(v.details);
    if (v.hint.getSize() != 0)
      print(beginLine(emptyString, "")->append(v.hint).append("\n"));
  }
  String summary("\n");
  if (count == 0) {
    summary.append(Quendral::sentence(Message::allWouldBeInserted, String(planned), image));
  } else {
    summary.append(Quendral::sentence(
        planned == 1 ? Message::oneWouldBeInserted : Message::someWouldBeInserted, String(planned),
        String(count)));
  }
  print(summary);
}

// The sentence, then the system's reason on a line of its own when it gave one.
String withReason(String text, const String& reason) {
  if (reason.getSize() != 0)
    text.append(sentence(Message::fileReason, reason));
  return text;
}

void reportSkip(ProblemList& problems, const WalkState& walk) {
  const String& skipped = walk.skippedText();
  const String& name = walk.skippedName();
  problems.begin(skipped);
  switch (walk.lastSkip()) {
    case skipUnreadableFolder:
      problems.verdict(skipped, Message::verdictFolderUnreadable);
      problems.sentence(
          withReason(sentence(Message::folderUnreadable, name), walk.skippedReason()));
      break;
    case skipFolderTooDeep:
      problems.verdict(skipped, Message::verdictFolderTooDeep);
      problems.sentence(sentence(Message::folderTooDeep, name));
      break;
    default:
      problems.verdict(skipped, Message::verdictNameNotAComponent);
      problems.sentence(sentence(Message::nameNotAComponent, name));
      break;
  }
}

// What the check of a host file found.
enum HostCheck {
  hostReadable,
  hostRefused,   // its problem shown
  hostHeldByRun  // a new file of the run's own: passed over silently
};

// A host file that names an image file but has the place of an output the
// run writes at its end, which would replace it: refused.
HostCheck refuseOwnPlace(ProblemList& problems, OwnFiles::Kind kind, const String& hostPath,
                         const String& shown) {
  if (kind == OwnFiles::heldFile)
    return hostHeldByRun;
  String why = OwnFiles::reasonOf(kind);
  problems.verdict(shown, sentence(Message::verdictReplacedByOutput, why));
  problems.begin(hostPath);
  problems.sentence(sentence(Message::hostFileIsOutput, shown, why));
  return hostRefused;
}

// Opens the host file as the copy will and tells its length; a problem
// after showing why it cannot be read, or is one of the run's own.
HostCheck checkHostFile(ProblemList& problems, const OwnFiles& own, const String& hostPath,
                        const String& shown, uint64_t* size) {
  Platform::Handle file = Platform::openFile(hostPath.text(), Platform::openReadShared);
  // A FIFO is never opened: it could hold the run forever.
  bool device = file == Platform::invalidHandle && Platform::namesDevice(hostPath.text());
  if (!device) {
    // A new file of the run may be held unshared: then its path is asked.
    Platform::DirectoryId id;
    bool opened = file != Platform::invalidHandle && Platform::handleId(file, &id);
    OwnFiles::Kind kind = own.kindOf(hostPath, opened ? &id : nullptr);
    if (kind != OwnFiles::notOwn) {
      Platform::closeFile(file);
      return refuseOwnPlace(problems, kind, hostPath, shown);
    }
  }
  if (file == Platform::invalidHandle && !device) {
    if (Platform::pathType(hostPath.text()) == Platform::pathMissing) {
      problems.refuse(shown, Message::verdictLinkToNothing, hostPath,
                      sentence(Message::linkToNothing, lastName(hostPath)));
    } else {
      problems.verdict(shown, Message::verdictCannotBeOpened);
      setFileError(FileError::cannotOpen, hostPath.text());
      problems.fileError();
    }
    return hostRefused;
  }
  bool ordinary = !device && Platform::isOrdinaryFile(file);
  bool known = !device && Platform::fileSize(file, size);
  if (!device)
    Platform::closeFile(file);
  if (!ordinary) {
    problems.refuse(shown, Message::verdictDevice, hostPath,
                    sentence(Message::deviceNotFile, lastName(hostPath)));
    return hostRefused;
  }
  if (!known) {
    problems.verdict(shown, Message::verdictCannotBeRead);
    setFileError(FileError::cannotRead, hostPath.text());
    problems.fileError();
    return hostRefused;
  }
  return hostReadable;
}

}  // namespace

void makeImageKey(const Dir& relativePath, String& key) {
  key.assign(relativePath.toString());
  for (uint32_t i = 0; i < key.getSize(); i++) {
    char c = key.charAt(i);
    if (c >= 'a' && c <= 'z')
      key.setCharAt(char(c - 32), i);
  }
}

namespace {

// The image files of a path: in each volume the first file of the path, with
// the extents that follow it.
std::vector<ImageFileExtents> imageFilesOf(const IsoFileTable& table, int32_t first) {
  std::vector<ImageFileExtents> files;
  bool volumeTaken[2] = {false, false};
  for (int32_t i = first; i >= 0; i = table.nextOfPath(i)) {
    uint8_t volume = table.entry(i).volume;
    if (volumeTaken[volume])
      continue;
    volumeTaken[volume] = true;
    ImageFileExtents extents(1, uint32_t(i));
    for (uint32_t j = uint32_t(i);
         table.entry(j).moreExtents != 0 && j + 1 < table.getCount() &&
         table.entry(j + 1).volume == volume &&
         table.entry(j + 1).path->pathText() == table.entry(j).path->pathText();
         j++) {
      extents.push_back(j + 1);
    }
    files.push_back(extents);
  }
  return files;
}

uint64_t roomOf(const IsoFileTable& table, const ImageFileExtents& extents) {
  uint64_t room = 0;
  for (uint32_t index : extents)
    room += table.entry(index).size;
  return room;
}

// Whether the data of every extent lies in the image. A record of length 0
// owns no sector: wherever its extent points (a relocated directory's
// placeholder points past any image), it has nothing that could lie outside.
bool liesInImage(const IsoFileTable& table, const ImageFileExtents& extents, uint64_t imageBytes) {
  for (uint32_t index : extents) {
    const IsoFileEntry& entry = table.entry(index);
    if (entry.size == 0)
      continue;
    if (entry.offset > imageBytes || entry.size > imageBytes - entry.offset)
      return false;
  }
  return true;
}

// The logical bytes that the run writes for the image file, one range an
// extent: the host bytes that fall in it and, when the sizes follow the host
// file, zeros to the end of its last sector (as far as the image goes).
std::vector<std::pair<uint64_t, uint64_t>> writtenData(const IsoFileTable& table,
                                                       const ImageFileExtents& extents,
                                                       uint64_t hostSize, bool updating,
                                                       uint64_t imageBytes) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  uint64_t left = hostSize;
  for (size_t i = 0; i < extents.size(); i++) {
    const IsoFileEntry& entry = table.entry(extents[i]);
    bool last = i + 1 == extents.size();
    uint64_t part = last || left < entry.size ? left : entry.size;
    uint64_t end = entry.offset + part;
    if (updating && entry.size != 0) {
      uint64_t tail = entry.offset + (uint64_t(entry.size) + Iso9660::sectorSize - 1) /
                                         Iso9660::sectorSize * Iso9660::sectorSize;
      tail = tail < imageBytes ? tail : imageBytes;
      end = end > tail ? end : tail;
    }
    if (end > entry.offset)
      ranges.push_back(std::make_pair(entry.offset, end - entry.offset));
    left -= part;
  }
  return ranges;
}

// The first sector of the ranges that the run must not write; false when
// the image cannot be read.
bool firstUnwritable(DiscImage& image, const std::vector<std::pair<uint64_t, uint64_t>>& ranges,
                     DiscImage::SectorFault* fault, uint64_t* sector) {
  *fault = DiscImage::sectorWritable;
  for (const std::pair<uint64_t, uint64_t>& range : ranges) {
    if (!image.checkWritable(range.first, range.second, fault, sector))
      return false;
    if (*fault != DiscImage::sectorWritable)
      return true;
  }
  return true;
}

// Whether a structure of the image (volume descriptors, a path table, a
// directory, a continuation area, the UDF bridge's descriptors and entries)
// claims a sector of the ranges: the first one in *sector. The records that
// -u gives a new size are written where they stand, never through these
// ranges.
bool firstStructureSector(const RunObjects& run,
                          const std::vector<std::pair<uint64_t, uint64_t>>& ranges,
                          uint64_t* sector) {
  if (!run.sectorMapMade)
    return false;
  for (const std::pair<uint64_t, uint64_t>& range : ranges) {
    uint64_t first = range.first / Iso9660::sectorSize;
    uint64_t end = (range.first + range.second + Iso9660::sectorSize - 1) / Iso9660::sectorSize;
    for (uint64_t at = first; at < end; at++) {
      const SectorSpan* span = run.sectorMap.spanAt(at);
      if (span != nullptr && span->owner.kind != ownerFile && span->owner.kind != ownerSystemArea) {
        *sector = at;
        return true;
      }
      if (span != nullptr) {
        at = span->end - 1;  // the rest of the span is the same owner's
        continue;
      }
      uint64_t next = run.sectorMap.firstClaimedFrom(at + 1);
      if (next == SectorMap::none)
        break;        // free to the end
      at = next - 1;  // free sectors up to the next claimed one
    }
  }
  return false;
}

// What is wrong with a sector that a write must not touch.
String faultText(DiscImage::SectorFault fault) {
  switch (fault) {
    case DiscImage::sectorNoSync:
      return sentence(Message::faultNoSync);
    case DiscImage::sectorOtherMode:
      return sentence(Message::faultOtherMode);
    default:
      return sentence(Message::faultForm2);
  }
}

// Each image file of the host file can take it: it fits, what the run writes
// of it lies in the image, every raw sector written is a data sector of the
// track (the host bytes, and with `sizes` the zero tails and the records and
// UDF entries that take the new size), and its UDF entries can take the
// size. False after showing the first that cannot.
bool checkTargets(RunObjects& run, ProblemList& problems, const IsoFileTable& table,
                  const SizeRecords* sizes, const std::vector<ImageFileExtents>& targets,
                  const String& hostPath, uint64_t hostSize, uint64_t imageBytes, RoomFinder* rooms,
                  std::vector<TargetMove>& moves) {
  const String& shown = run.currentPath.pathText();
  for (const ImageFileExtents& extents : targets) {
    uint64_t recorded = roomOf(table, extents);
    uint64_t room = sizes != nullptr ? growthRoom(table, extents) : recorded;
    uint64_t address = table.entry(extents[0]).offset;
    RoomCheck found;  // growth or a move, when the file's sectors are not enough
    if (rooms != nullptr && hostSize > room) {
      if (!rooms->find(extents, shown, hostSize, found)) {
        problems.imageUnreadable(shown);
        return false;
      }
      room = found.room;
    }
    moves.push_back(found.move);
    const TargetMove* move = found.found ? &found.move : nullptr;
    TargetSizes shownSizes = {address, recorded, hostSize, room};
    const String image = imageName(run);
    if (hostSize > room && !found.found) {
      problems.verdictWithSizes(shown, sentence(Message::verdictTooBig), shownSizes);
      problems.begin(hostPath);
      problems.closedLines(sentence(Message::fileTooBig, shown, image));
      problems.closedLines(sentence(Message::fileSizeLine, decimal(hostSize)));
      problems.closedLines(sentence(Message::isoSpaceLine, decimal(room)));
      if (found.why.getSize() != 0)
        problems.details(found.why);
      if (sizes == nullptr)
        problems.hint(updateSizesHint(growthRoom(table, extents), hostSize));
      return false;
    }
    uint64_t earlier = sizes != nullptr ? earlierExtentsLength(table, extents) : 0;
    if (hostSize < earlier) {
      problems.verdictWithSizes(shown, sentence(Message::verdictShorterThanExtents), shownSizes);
      problems.begin(hostPath);
      problems.closedLines(
          sentence(Message::shorterThanExtents, shown, image, String(uint32_t(extents.size()))));
      problems.closedLines(sentence(Message::fileSizeLine, decimal(hostSize)));
      problems.details(sentence(Message::extentsBeforeLastLine, decimal(earlier)));
      return false;
    }
    // The sectors a file grows into or moves to were found free and all-zero,
    // and are made whole data sectors before the copy: only its own are looked at.
    uint64_t ownBytes = move != nullptr ? growthRoom(table, extents) : hostSize;
    std::vector<std::pair<uint64_t, uint64_t>> written = writtenData(
        table, extents, hostSize < ownBytes ? hostSize : ownBytes, sizes != nullptr, imageBytes);
    if (move != nullptr && move->relocated)
      written.clear();
    bool pastTheEnd = false;
    for (const std::pair<uint64_t, uint64_t>& range : written)
      pastTheEnd = pastTheEnd || range.second > imageBytes - std::min(range.first, imageBytes);
    if (!liesInImage(table, extents, imageBytes) || pastTheEnd) {
      problems.refuseTarget(shown, Message::verdictPastImageEnd, shownSizes, hostPath,
                            sentence(Message::dataPastImageEnd, shown, image));
      return false;
    }
    DiscImage::SectorFault fault;
    uint64_t sector;
    if (!firstUnwritable(run.image, written, &fault, &sector)) {
      problems.imageUnreadable(shown);
      return false;
    }
    if (fault != DiscImage::sectorWritable && fault != DiscImage::sectorForm2) {
      problems.refuseTarget(
          shown, Message::verdictUnwritableSectors, shownSizes, hostPath,
          sentence(Message::sectorNotWritable, shown, image, decimal(sector), faultText(fault)));
      return false;
    }
    if (fault == DiscImage::sectorForm2) {
      problems.refuseTarget(shown, Message::verdictForm2Sectors, shownSizes, hostPath,
                            sentence(Message::inForm2Sectors, shown, image));
      return false;
    }
    uint64_t structureSector;
    if (firstStructureSector(run, written, &structureSector)) {
      String owner = describeSectorOwner(run.sectorMap, structureSector, table,
                                         sizes != nullptr && sizes->hasUdf ? &sizes->udf : nullptr);
      problems.refuseTarget(
          shown, Message::verdictOverStructure, shownSizes, hostPath,
          sentence(Message::sectorNotWritable, shown, image, decimal(structureSector),
                   sentence(Message::sectorOfStructure, owner)));
      return false;
    }
    bool takes = true;
    if (sizes != nullptr && move == nullptr &&
        !udfTakesLength(run, *sizes, table, extents, hostSize, &takes)) {
      problems.imageUnreadable(shown);
      return false;
    }
    if (!takes) {
      problems.refuseTarget(shown, Message::verdictUdfCannotTakeSize, shownSizes, hostPath,
                            sentence(Message::udfCannotTakeSize, shown, image));
      return false;
    }
    if (sizes != nullptr) {
      std::vector<std::pair<uint64_t, uint64_t>> records;
      for (const SizeWrite& write : sizeWritesOf(table, *sizes, extents, hostSize, move)) {
        if (write.udf != nullptr)
          records.push_back(std::make_pair(write.place, uint64_t(Iso9660::sectorSize)));
        else
          records.push_back(std::make_pair(write.place + Iso9660::DirectoryRecord::dataLength, 8));
      }
      if (!firstUnwritable(run.image, records, &fault, &sector)) {
        problems.imageUnreadable(shown);
        return false;
      }
      if (fault != DiscImage::sectorWritable) {
        problems.refuseTarget(shown, Message::verdictSizeUnwritable, shownSizes, hostPath,
                              sentence(Message::sizeInUnwritableSector, shown, image,
                                       decimal(sector), faultText(fault)));
        return false;
      }
    }
    String verdict = sentence(hostSize == recorded  ? Message::verdictSameSize
                              : hostSize < recorded ? Message::verdictShrinks
                                                    : Message::verdictGrows);
    if (hostSize < recorded && sizes == nullptr)
      verdict.append(" ").append(keptSizeNote(recorded));
    problems.verdictWithSizes(shown, move != nullptr ? found.verdict : verdict, shownSizes);
  }
  return true;
}

// " (UDF name of DATA\EVENT_SC.BIN)" for a file named by another name than
// its ISO 9660 one.
String nameNoteOf(const IsoFileTable& table, const NameMatch& match) {
  if (match.kind == isoName)
    return String();
  return sentence(Message::otherNameNote, String(nameKindText(match.kind)),
                  table.entry(uint32_t(match.entry)).path->pathText());
}

// A host path that names two image files, each by one of its names.
void reportTwoFiles(const RunObjects& run, ProblemList& problems, const IsoFileTable& table,
                    const std::vector<NameMatch>& matches, const String& hostPath) {
  problems.nameNote = String();
  const NameMatch& first = matches[0];
  const NameMatch& second = matches[1];
  problems.refuse(run.currentPath.pathText(), Message::verdictNamesTwoFiles, hostPath,
                  sentence(Message::namesTwoFiles, run.currentPath.pathText(), imageName(run),
                           table.entry(uint32_t(first.entry)).path->pathText(),
                           String(nameKindText(first.kind)),
                           table.entry(uint32_t(second.entry)).path->pathText(),
                           String(nameKindText(second.kind))));
}

// The moves of a planned file's targets, kept when one grows or moves, and
// their lines for the report.
void noteMoves(RunObjects& run, PlannedFile& planned, const std::vector<TargetMove>& moves) {
  bool any = false;
  for (const TargetMove& move : moves) {
    if (move.grows || move.relocated) {
      any = true;
      run.growthPlan.reportLines.push_back(moveLine(planned.shownPath.pathText(), move));
    }
  }
  if (any)
    planned.moves = moves;
}

// Problems of the growth options: why the donor cannot give sectors (the
// check's verdict, and the run's error), or the --relocate=PATH that no host
// file met.
void reportOptionProblems(ProblemList& problems, const String& subject,
                          const std::vector<String>& found, bool relocations) {
  for (const String& text : found) {
    problems.begin(subject);
    if (!relocations) {
      problems.verdict(String("--donor"), text);
      problems.sentence(sentence(Message::donorRefused, text));
      continue;
    }
    problems.verdict(text, Message::verdictRelocateUnused);
    problems.sentence(sentence(Message::relocateUnused, text));
  }
}

// A host file that is no problem, left out with a line (in a check, its
// verdict) that says why.
void leaveOut(const RunObjects& run, ProblemList& problems, const String& why) {
  problems.verdict(run.currentPath.pathText(), sentence(Message::verdictLeftOut, why));
  String shown(run.hostRoot.pathText());
  shown.append(run.currentPath.pathText());
  problems.aside(sentence(Message::leftOutLine, shownPath(shown), why));
}

// Explorer leaves Thumbs.db and desktop.ini in the folders it shows, and
// macOS's copies bring .DS_Store: the user never sees them, so one that names
// no image file is left out with a line, never a problem.
bool leaveOutSystemFile(const RunObjects& run, ProblemList& problems) {
  static const char* const names[] = {"THUMBS.DB", "DESKTOP.INI", ".DS_STORE"};
  String name = lastName(run.keyText);
  bool known = false;
  for (const char* systemName : names)
    known = known || name.equals(systemName);
  if (known)
    leaveOut(run, problems, sentence(Message::systemFileReason));
  return known;
}

// The run's own files, which name no image file: its new files pass
// silently; the log or the report an earlier run left where this one writes
// its own are left out with a line.
bool leaveOutOwnFile(const RunObjects& run, ProblemList& problems, const OwnFiles& own,
                     const String& hostPath) {
  OwnFiles::Kind kind = own.kindOf(hostPath, nullptr);
  if (kind != OwnFiles::heldFile && kind != OwnFiles::notOwn)
    leaveOut(run, problems, OwnFiles::reasonOf(kind));
  return kind != OwnFiles::notOwn;
}

// The image data that the planned host files reach, [first byte, end) by
// its first byte, with the plan's index of the host file. Records of any
// tree whose data overlap are one piece of data, which one host file writes
// (a record of length 0 reaches none): the ranges of different host files
// never overlap, and those of one host file are merged.
class DataClaims {
 public:
  // The planned host file whose data overlaps the image files', or -1.
  int32_t claimant(const IsoFileTable& table, const std::vector<ImageFileExtents>& targets) const {
    for (const ImageFileExtents& extents : targets) {
      for (uint32_t index : extents) {
        const IsoFileEntry& entry = table.entry(index);
        if (entry.size == 0)
          continue;
        auto after = ranges.lower_bound(entry.offset + entry.size);
        if (after != ranges.begin() && std::prev(after)->second.first > entry.offset)
          return std::prev(after)->second.second;
      }
    }
    return -1;
  }
  void claim(const IsoFileTable& table, const std::vector<ImageFileExtents>& targets,
             int32_t planned) {
    for (const ImageFileExtents& extents : targets) {
      for (uint32_t index : extents) {
        const IsoFileEntry& entry = table.entry(index);
        if (entry.size != 0)
          add(entry.offset, entry.offset + entry.size, planned);
      }
    }
  }

 private:
  void add(uint64_t start, uint64_t end, int32_t planned) {
    // Only the host file's own ranges can overlap the new one: those merge.
    auto at = ranges.upper_bound(start);
    if (at != ranges.begin() && std::prev(at)->second.first > start)
      at = std::prev(at);
    while (at != ranges.end() && at->first < end) {
      start = std::min(start, at->first);
      end = std::max(end, at->second.first);
      at = ranges.erase(at);
    }
    ranges[start] = std::make_pair(end, planned);
  }

  std::map<uint64_t, std::pair<uint64_t, int32_t>> ranges;
};

// The log's place made ready before anything is written: a run that could
// not write its log must not touch the image. A check only looks, leaving
// nothing behind.
void checkLogPlace(RunObjects& run, const IsoFileTable& table, ProblemList& problems) {
  TemporaryFile::Outcome outcome =
      run.logPlace.createInCurrentFolder(logName, insertionLogRoom(table));
  if (run.options.checkOnly)
    run.logPlace.discard();
  if (outcome == TemporaryFile::ready)
    return;
  Dir logFile = logPath(run);
  const String& logText = logFile.pathText();
  const String shown(logName);
  if (outcome == TemporaryFile::nameIsFolder) {
    problems.refuse(shown, Message::verdictLogIsFolder, logText,
                    sentence(Message::logIsFolder, shown));
  } else if (outcome == TemporaryFile::noRoom) {
    problems.verdict(shown, Message::verdictNoRoomForLog);
    setFileError(FileError::cannotWrite, logText.text());
    problems.fileError();
    problems.sentence(sentence(Message::logDiskFull));
  } else if (outcome == TemporaryFile::nameHeld) {
    problems.verdict(shown, Message::verdictLogHeld);
    setFileError(FileError::cannotWrite, logText.text());
    problems.fileError();
    problems.sentence(sentence(Message::logHeld));
  } else {
    problems.verdict(shown, Message::verdictLogNotCreated);
    setFileError(FileError::cannotOpen, logText.text());
    problems.fileError();
    problems.sentence(sentence(Message::logFolderNotWritable));
  }
  ErrorState.code = noError;
}

}  // namespace

bool planReplacement(RunObjects& run, const IsoFileTable& table, const SizeRecords* sizes,
                     const ExtractorNames& names, ReplacementPlan& plan) {
  ProblemList problems(run.options.checkOnly);
  // With sizes that follow the host files, a file may take the free sectors after it.
  std::unique_ptr<RoomFinder> rooms;
  if (sizes != nullptr && run.sectorMapMade) {
    rooms.reset(new RoomFinder(run, table, *sizes));
    reportOptionProblems(problems, run.hostRoot.pathText(), rooms->optionProblems(), false);
  }
  std::vector<int32_t> plannedAs(table.getCount(), -1);
  DataClaims claims;
  uint64_t imageBytes = run.image.logicalLength();
  WalkState& walk = run.hostFile.walkState();
  walk.setStrict(true);
  String root = run.hostRoot.toString();
  PlanHints hints(run, table);
  checkLogPlace(run, table, problems);
  OwnFiles own(run);
  for (;;) {
    bool found = run.hostFile.nextFile("*", Absolute, root.text(), &run.currentPath, 0);
    if (!checkError())
      return false;
    if (!found)
      break;
    problems.nameNote = String();
    if (walk.lastSkip() != skipNone) {
      reportSkip(problems, walk);
      continue;
    }
    String hostPath = run.hostFile.pathText();
    makeImageKey(run.currentPath, run.keyText);
    std::vector<NameMatch> matches = names.lookup(table, run.keyText.text());
    if (matches.size() > 1) {
      reportTwoFiles(run, problems, table, matches, hostPath);
      continue;
    }
    int32_t index = matches.empty() ? -1 : matches[0].entry;
    problems.nameNote = matches.empty() ? String() : nameNoteOf(table, matches[0]);
    if (index < 0 &&
        (leaveOutOwnFile(run, problems, own, hostPath) || leaveOutSystemFile(run, problems)))
      continue;
    if (index < 0) {
      problems.refuse(
          run.currentPath.pathText(), Message::verdictNotInImage, hostPath,
          sentence(Message::fileNotInImage, run.currentPath.pathText(), imageName(run)));
      problems.hint(hints.noteMissing(run.currentPath.pathText(), hostPath));
      continue;
    }
    hints.noteFound();
    uint64_t hostSize;
    if (checkHostFile(problems, own, hostPath, run.currentPath.pathText(), &hostSize) !=
        hostReadable)
      continue;
    if (plannedAs[index] >= 0) {
      problems.refuse(run.currentPath.pathText(), Message::verdictReplacedAlready, hostPath,
                      sentence(Message::replacedAlready, run.currentPath.pathText(), imageName(run),
                               shownPath(plan[plannedAs[index]].hostPath)));
      continue;
    }
    std::vector<ImageFileExtents> targets = imageFilesOf(table, index);
    std::vector<TargetMove> moves;
    if (!checkTargets(run, problems, table, sizes, targets, hostPath, hostSize, imageBytes,
                      rooms.get(), moves))
      continue;
    int32_t sharing = claims.claimant(table, targets);
    if (sharing >= 0) {
      problems.refuse(run.currentPath.pathText(), Message::verdictSharesData, hostPath,
                      sentence(Message::sharesData, run.currentPath.pathText(), imageName(run),
                               plan[sharing].shownPath.pathText(), plan[sharing].hostPath));
      continue;
    }
    claims.claim(table, targets, int32_t(plan.size()));
    plannedAs[index] = int32_t(plan.size());
    plan.push_back(PlannedFile());
    PlannedFile& planned = plan.back();
    planned.hostPath = hostPath;
    planned.shownPath = run.currentPath;
    planned.targets.swap(targets);
    planned.size = hostSize;
    noteMoves(run, planned, moves);
  }
  if (rooms != nullptr) {
    reportOptionProblems(problems, run.hostRoot.pathText(), rooms->unusedRelocations(), true);
    rooms->finish();
  }
  String folderHint = hints.folderHint(run);
  if (run.options.checkOnly) {
    problems.showVerdicts(imageName(run), uint32_t(plan.size()));
    if (folderHint.getSize() != 0)
      print(beginLine(emptyString, "\n")->append(folderHint));
  } else {
    problems.hint(folderHint);
  }
  if (problems.getCount() == 0)
    return true;
  waitForKey();
  return false;
}

}  // namespace Quendral

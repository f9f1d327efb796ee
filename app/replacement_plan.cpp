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
#include "app/room_finder.h"
#include "app/size_update.h"
#include "core/console.h"
#include "core/shown_path.h"
#include "error/error_state.h"
#include "files/walker.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// The last component of a path text.
String lastName(const String& path) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < path.getSize(); i++) {
    if (path.charAt(i) == '\\')
      start = i + 1;
  }
  return String(path.text() + start);
}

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
    print(beginLine(emptyString, "File      ")->append(shownPath(subject)).append("\n"));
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
  void verdict(const String& shown, const char* text) {
    verdicts.push_back(Verdict());
    verdicts.back().shown = shown;
    verdicts.back().shown.append(nameNote);
    verdicts.back().text.assign(text);
  }
  // Said after the path of the host file's verdicts: by which other name
  // it names its image file; empty for its ISO 9660 name.
  String nameNote;
  void verdictWithSizes(const String& shown, const char* text, uint64_t address, uint64_t recorded,
                        uint64_t host, uint64_t room) {
    verdict(shown, text);
    Verdict& added = verdicts.back();
    added.sizes = true;
    added.address = address;
    added.recorded = recorded;
    added.host = host;
    added.room = room;
  }
  // Shows every verdict and the summary.
  void showVerdicts(const String& image, uint32_t planned) const;

 private:
  struct Verdict {
    Verdict() : sizes(false), address(0), recorded(0), host(0), room(0) {}
    String shown;
    String text;
    String hint;
    bool sizes;
    uint64_t address;
    uint64_t recorded;
    uint64_t host;
    uint64_t room;
  };
  uint32_t count;
  bool lineOpen;
  bool quiet;
  std::vector<Verdict> verdicts;
};

void ProblemList::showVerdicts(const String& image, uint32_t planned) const {
  print(beginLine(emptyString, "Check of the ISO file ")
            ->append(image)
            .append(": nothing is written.\n\n"));
  for (const Verdict& v : verdicts) {
    StringRef line = beginLine(emptyString, "");
    line->append(v.shown).append(": ");
    if (v.sizes) {
      line->append("address ")
          .appendHex(HexSpec(v.address, 2, 8))
          .append(", ISO size ")
          .append(decimal(v.recorded))
          .append(" B, host size ")
          .append(decimal(v.host))
          .append(" B, room ")
          .append(decimal(v.room))
          .append(" B: ");
    }
    line->append(v.text).append("\n");
    print(line);
    if (v.hint.getSize() != 0)
      print(beginLine(emptyString, "")->append(v.hint).append("\n"));
  }
  StringRef summary = beginLine(emptyString, "\n");
  if (count == 0) {
    summary->append("All the files (")
        .appendUnsigned(planned)
        .append(") would be inserted into the ")
        .append(image)
        .append(" file.");
  } else {
    summary->appendUnsigned(planned)
        .append(planned == 1 ? " file would be inserted, " : " files would be inserted, ")
        .appendUnsigned(count)
        .append(count == 1 ? " cannot be: the run would fail." : " cannot be: the run would fail.");
  }
  print(summary);
}

void reportSkip(ProblemList& problems, const WalkState& walk) {
  const String& skipped = walk.skippedText();
  const String& name = walk.skippedName();
  problems.begin(skipped);
  switch (walk.lastSkip()) {
    case skipUnreadableFolder:
      problems.verdict(skipped, "a folder that cannot be read");
      problems.sentence(beginLine(emptyString, "Error: Impossible to read the folder ")
                            ->append(name)
                            .append("."));
      break;
    case skipFolderTooDeep:
      problems.verdict(skipped, "a folder deeper than a path can hold");
      problems.sentence(beginLine(emptyString, "Error: The folder ")
                            ->append(name)
                            .append(" lies deeper than a path can hold."));
      break;
    default:
      problems.verdict(skipped, "a name that cannot be one component of a path");
      problems.sentence(beginLine(emptyString, "Error: The name ")
                            ->append(name)
                            .append(" cannot be one component of a path."));
      break;
  }
}

// Opens the host file as the copy will and tells its length; false after
// showing why it cannot be read.
bool checkHostFile(ProblemList& problems, const String& hostPath, const String& shown,
                   uint64_t* size) {
  Platform::Handle file = Platform::openFile(hostPath.text(), Platform::openReadShared);
  // A FIFO is never opened: it could hold the run forever.
  bool device = file == Platform::invalidHandle && Platform::namesDevice(hostPath.text());
  if (file == Platform::invalidHandle && !device) {
    if (Platform::pathType(hostPath.text()) == Platform::pathMissing) {
      problems.verdict(shown, "a link that leads to no file");
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(lastName(hostPath))
                            .append(" is a link that leads to no file."));
    } else {
      problems.verdict(shown, "cannot be opened");
      setFileError(FileError::cannotOpen, hostPath.text());
      problems.fileError();
    }
    return false;
  }
  bool ordinary = !device && Platform::isOrdinaryFile(file);
  bool known = !device && Platform::fileSize(file, size);
  if (!device)
    Platform::closeFile(file);
  if (!ordinary) {
    problems.verdict(shown, "a device, not a file");
    problems.begin(hostPath);
    problems.sentence(beginLine(emptyString, "Error: The file ")
                          ->append(lastName(hostPath))
                          .append(" is a device, not a file."));
    return false;
  }
  if (!known) {
    problems.verdict(shown, "cannot be read");
    setFileError(FileError::cannotRead, hostPath.text());
    problems.fileError();
    return false;
  }
  return true;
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
  for (int32_t i = first; i >= 0; i = table.entry(i).nextSamePath) {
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
      const SectorOwner* owner = run.sectorMap.ownerOf(at);
      if (owner != nullptr && owner->kind != ownerFile && owner->kind != ownerSystemArea) {
        *sector = at;
        return true;
      }
      if (owner != nullptr)
        continue;
      uint64_t next = run.sectorMap.firstClaimedFrom(at + 1);
      if (next == SectorMap::none)
        break;        // free to the end
      at = next - 1;  // free sectors up to the next claimed one
    }
  }
  return false;
}

// What is wrong with a sector that a write must not touch.
const char* faultText(DiscImage::SectorFault fault) {
  switch (fault) {
    case DiscImage::sectorNoSync:
      return "it has no sync pattern: it is no data sector";
    case DiscImage::sectorOtherMode:
      return "its mode is not the data track's";
    default:
      return "it is a Mode 2 Form 2 sector (XA audio or video), whose user data is not 2048 "
             "bytes";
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
        problems.verdict(shown, "the image cannot be read");
        problems.fileError();
        return false;
      }
      room = found.room;
    }
    moves.push_back(found.move);
    const TargetMove* move = found.found ? &found.move : nullptr;
    if (hostSize > room && !found.found) {
      problems.verdictWithSizes(shown, "too big", address, recorded, hostSize, room);
      problems.begin(hostPath);
      problems.closedLines(beginLine(emptyString, "Error: The size of the file ")
                               ->append(run.currentPath.pathText())
                               .append(" is too big to fit in the ISO file ")
                               .append(imageName(run))
                               .append(".\n"));
      problems.closedLines(
          beginLine(emptyString, "File size: ")->append(decimal(hostSize)).append(" B\n"));
      problems.closedLines(
          beginLine(emptyString, "ISO space: ")->append(decimal(room)).append(" B\n"));
      if (found.why.getSize() != 0)
        problems.closedLines(found.why);
      if (sizes == nullptr)
        problems.hint(updateSizesHint(growthRoom(table, extents), hostSize));
      return false;
    }
    uint64_t earlier = sizes != nullptr ? earlierExtentsLength(table, extents) : 0;
    if (hostSize < earlier) {
      problems.verdictWithSizes(shown, "shorter than its extents before the last", address,
                                recorded, hostSize, room);
      problems.begin(hostPath);
      problems.closedLines(beginLine(emptyString, "Error: The file ")
                               ->append(shown)
                               .append(" of the ISO file ")
                               .append(imageName(run))
                               .append(" is recorded in ")
                               .appendUnsigned(uint32_t(extents.size()))
                               .append(" extents: with --update-sizes its host file must fill "
                                       "every extent but the last, which readers count whole.\n"));
      problems.closedLines(
          beginLine(emptyString, "File size: ")->append(decimal(hostSize)).append(" B\n"));
      problems.closedLines(beginLine(emptyString, "Extents before the last: ")
                               ->append(decimal(earlier))
                               .append(" B\n"));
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
      problems.verdictWithSizes(shown, "past the end of a damaged or truncated image", address,
                                recorded, hostSize, room);
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The data of the file ")
                            ->append(run.currentPath.pathText())
                            .append(" runs past the end of the ISO file ")
                            .append(imageName(run))
                            .append(": the image is damaged or truncated."));
      return false;
    }
    DiscImage::SectorFault fault;
    uint64_t sector;
    if (!firstUnwritable(run.image, written, &fault, &sector)) {
      problems.verdict(shown, "the image cannot be read");
      problems.fileError();
      return false;
    }
    if (fault != DiscImage::sectorWritable && fault != DiscImage::sectorForm2) {
      problems.verdictWithSizes(shown, "in sectors that cannot be written", address, recorded,
                                hostSize, room);
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(shown)
                            .append(" of the ISO file ")
                            .append(imageName(run))
                            .append(" would be written in sector ")
                            .append(decimal(sector))
                            .append(", which cannot be: ")
                            .append(faultText(fault))
                            .append("."));
      return false;
    }
    if (fault == DiscImage::sectorForm2) {
      problems.verdictWithSizes(shown, "in Mode 2 Form 2 sectors", address, recorded, hostSize,
                                room);
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(run.currentPath.pathText())
                            .append(" of the ISO file ")
                            .append(imageName(run))
                            .append(" lies in Mode 2 Form 2 sectors (XA audio or video), "
                                    "which cannot be written."));
      return false;
    }
    uint64_t structureSector;
    if (firstStructureSector(run, written, &structureSector)) {
      problems.verdictWithSizes(shown, "over a structure of the image", address, recorded, hostSize,
                                room);
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(shown)
                            .append(" of the ISO file ")
                            .append(imageName(run))
                            .append(" would be written in sector ")
                            .append(decimal(structureSector))
                            .append(", which cannot be: it belongs to ")
                            .append(describeSectorOwner(
                                run.sectorMap, structureSector, table,
                                sizes != nullptr && sizes->hasUdf ? &sizes->udf : nullptr))
                            .append(" (a damaged or crafted image)."));
      return false;
    }
    bool takes = true;
    if (sizes != nullptr && move == nullptr &&
        !udfTakesLength(run, *sizes, table, extents, hostSize, &takes)) {
      problems.verdict(shown, "the image cannot be read");
      problems.fileError();
      return false;
    }
    if (!takes) {
      problems.verdictWithSizes(shown, "its UDF record cannot take the size", address, recorded,
                                hostSize, room);
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The UDF record of the file ")
                            ->append(shown)
                            .append(" of the ISO file ")
                            .append(imageName(run))
                            .append(" cannot take its new size."));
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
        problems.verdict(shown, "the image cannot be read");
        problems.fileError();
        return false;
      }
      if (fault != DiscImage::sectorWritable) {
        problems.verdictWithSizes(shown, "its size recorded in a sector that cannot be written",
                                  address, recorded, hostSize, room);
        problems.begin(hostPath);
        problems.sentence(beginLine(emptyString, "Error: The size of the file ")
                              ->append(shown)
                              .append(" of the ISO file ")
                              .append(imageName(run))
                              .append(" is recorded in sector ")
                              .append(decimal(sector))
                              .append(", which cannot be written: ")
                              .append(faultText(fault))
                              .append("."));
        return false;
      }
    }
    String verdict(hostSize == recorded ? "same size" : hostSize < recorded ? "shrinks" : "grows");
    if (hostSize < recorded && sizes == nullptr)
      verdict.append(" ").append(keptSizeNote(recorded));
    problems.verdictWithSizes(shown, move != nullptr ? found.verdict.text() : verdict.text(),
                              address, recorded, hostSize, room);
  }
  return true;
}

// " (UDF name of DATA\EVENT_SC.BIN)" for a file named by another name than
// its ISO 9660 one.
String nameNoteOf(const IsoFileTable& table, const NameMatch& match) {
  if (match.kind == isoName)
    return String();
  String note(" (");
  note.append(nameKindText(match.kind))
      .append(" name of ")
      .append(table.entry(uint32_t(match.entry)).path->pathText())
      .append(")");
  return note;
}

// A host path that names two image files, each by one of its names.
void reportTwoFiles(const RunObjects& run, ProblemList& problems, const IsoFileTable& table,
                    const std::vector<NameMatch>& matches, const String& hostPath) {
  problems.nameNote = String();
  problems.verdict(run.currentPath.pathText(), "names two image files");
  problems.begin(hostPath);
  StringRef line = beginLine(emptyString, "Error: The file ");
  line->append(run.currentPath.pathText())
      .append(" names two files of the ISO file ")
      .append(imageName(run))
      .append(": ");
  for (size_t i = 0; i < 2; i++) {
    line->append(i == 0 ? "" : " and ")
        .append(table.entry(uint32_t(matches[i].entry)).path->pathText())
        .append(" by its ")
        .append(nameKindText(matches[i].kind))
        .append(" name");
  }
  line->append(".");
  problems.sentence(line);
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

// Problems of the growth options: sentences, or the --relocate=PATH that no
// host file met.
void reportOptionProblems(ProblemList& problems, const String& subject,
                          const std::vector<String>& found, bool relocations) {
  for (const String& text : found) {
    problems.begin(subject);
    if (!relocations) {
      problems.verdict(String("--donor"), text.text() + 7);  // without "Error: "
      problems.sentence(text);
      continue;
    }
    problems.verdict(text, "named by --relocate, but no host file replaces it");
    problems.sentence(beginLine(emptyString, "Error: --relocate=")
                          ->append(text)
                          .append(" names no file that a host file replaces."));
  }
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
  if (!known)
    return false;
  const char* why = "a file Windows or macOS makes for its own use";
  problems.verdict(run.currentPath.pathText(),
                   beginLine(emptyString, "left out: ")->append(why).text());
  String shown(run.hostRoot.pathText());
  shown.append(run.currentPath.pathText());
  problems.aside(beginLine(emptyString, "Left out: ")
                     ->append(shownPath(shown))
                     .append(" (")
                     .append(why)
                     .append(")\n"));
  return true;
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
  LogPlace::Outcome outcome = run.logPlace.prepare(insertionLogRoom(table));
  if (run.options.checkOnly)
    run.logPlace.release();
  if (outcome == LogPlace::ready)
    return;
  Dir logFile(run.logFolder);
  logFile.setFileName(LogPlace::logName);
  const String& logPath = logFile.pathText();
  const String shown(LogPlace::logName);
  if (outcome == LogPlace::logIsFolder) {
    problems.verdict(shown, "a folder, where the run writes its log");
    problems.begin(logPath);
    problems.sentence(beginLine(emptyString, "Error: ")
                          ->append(shown)
                          .append(" is a folder, not a file: the run could not write its log."));
  } else if (outcome == LogPlace::noRoom) {
    problems.verdict(shown, "no room on the disk for the log");
    setFileError(FileError::cannotWrite, logPath.text());
    problems.fileError();
    problems.sentence("\nThe disk of the current folder is full: make room for the log.");
  } else if (outcome == LogPlace::logHeld) {
    problems.verdict(shown, "read-only or held by another program: the log could not replace it");
    setFileError(FileError::cannotWrite, logPath.text());
    problems.fileError();
    problems.sentence(
        "\nThe old log.txt is read-only or held by another program: clear its read-only "
        "attribute, or close that program.");
  } else {
    problems.verdict(shown, "cannot be created in the current folder");
    setFileError(FileError::cannotOpen, logPath.text());
    problems.fileError();
    problems.sentence(
        "\nThe log is written in the folder the program starts in: start it from a folder "
        "you may write in.");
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
    if (index < 0 && leaveOutSystemFile(run, problems))
      continue;
    if (index < 0) {
      problems.verdict(run.currentPath.pathText(), "not in the image");
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(run.currentPath.pathText())
                            .append(" doesn't exist in the ISO file ")
                            .append(imageName(run))
                            .append("."));
      problems.hint(hints.noteMissing(run.currentPath.pathText(), hostPath));
      continue;
    }
    hints.noteFound();
    uint64_t hostSize;
    if (!checkHostFile(problems, hostPath, run.currentPath.pathText(), &hostSize))
      continue;
    if (plannedAs[index] >= 0) {
      problems.verdict(run.currentPath.pathText(), "replaced by another host file already");
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(run.currentPath.pathText())
                            .append(" of the ISO file ")
                            .append(imageName(run))
                            .append(" is replaced by ")
                            .append(shownPath(plan[plannedAs[index]].hostPath))
                            .append(" already."));
      continue;
    }
    std::vector<ImageFileExtents> targets = imageFilesOf(table, index);
    std::vector<TargetMove> moves;
    if (!checkTargets(run, problems, table, sizes, targets, hostPath, hostSize, imageBytes,
                      rooms.get(), moves))
      continue;
    int32_t sharing = claims.claimant(table, targets);
    if (sharing >= 0) {
      problems.verdict(run.currentPath.pathText(), "shares its data with another host file's");
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(run.currentPath.pathText())
                            .append(" of the ISO file ")
                            .append(imageName(run))
                            .append(" shares its data with ")
                            .append(plan[sharing].shownPath.pathText())
                            .append(", replaced by ")
                            .append(plan[sharing].hostPath)
                            .append(" already: only one host file can write it."));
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

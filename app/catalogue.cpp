#include "app/catalogue.h"

#include <new>
#include <unordered_set>

#include "app/iso9660.h"
#include "core/console.h"
#include "error/error_state.h"

namespace Quendral {

namespace {

namespace Record = Iso9660::DirectoryRecord;

// Prints the "File" line of the image and a sentence that ends with the
// image's file name, then waits for a key.
void refuseImage(const RunObjects& run, const char* lead, const char* tail) {
  print(beginLine(emptyString, "File      ")->append(run.imageFile.pathText()).append("\n"));
  print(beginLine(emptyString, lead)->append(run.imageFile.fileName().pathText()).append(tail));
  waitForKey();
}

bool isPlayStationImage(const FileBin& image) {
  String systemIdentifier(image, Iso9660::Descriptor::systemIdentifier, 11);
  return systemIdentifier.equals("PLAYSTATION");
}

// Where the directory area ends in the image: past the root and past the
// highest directory that the path table names, whose length comes from its
// own "." record. Reads the path table and that first record into the
// image's contents.
bool findAreaEnd(FileBin& image, uint64_t* areaEnd) {
  namespace Pvd = Iso9660::Descriptor;
  namespace PathRecord = Iso9660::PathTableRecord;
  uint32_t pathTableSize = image.getU32(Pvd::pathTableSize);
  uint64_t pathTableStart = uint64_t(image.getU32(Pvd::typeLPathTable)) * Iso9660::sectorSize;
  uint32_t rootSector = image.getU32(Pvd::rootDirectoryRecord + Record::extent);
  uint32_t rootLength = image.getU32(Pvd::rootDirectoryRecord + Record::dataLength);
  *areaEnd = uint64_t(rootSector) * Iso9660::sectorSize + rootLength;
  if (pathTableSize == 0)
    return true;

  image.readAt(pathTableStart, pathTableSize);
  if (!checkError())
    return false;
  uint32_t highest = rootSector;
  for (uint32_t pos = 0; pos < pathTableSize;) {
    uint8_t nameLength = image.getU8(pos + PathRecord::identifierLength);
    if (nameLength == 0)
      break;  // past the last record
    uint32_t sector = image.getU32(pos + PathRecord::extent);
    if (sector > highest)
      highest = sector;
    pos += PathRecord::identifier + nameLength + (nameLength & 1);
  }
  if (highest == rootSector)
    return true;

  uint64_t highestStart = uint64_t(highest) * Iso9660::sectorSize;
  image.readAt(highestStart, Iso9660::sectorSize);
  if (!checkError())
    return false;
  uint64_t highestEnd = highestStart + image.getU32(Record::dataLength);
  if (highestEnd > *areaEnd)
    *areaEnd = highestEnd;
  return true;
}

// The walk of the directory tree over the area in the image's contents.
class CatalogueWalk {
 public:
  CatalogueWalk(RunObjects& run, DirLevel* dirStack, IsoFileTable& table)
      : run(run), area(run.imageFile), dirStack(dirStack), table(table), depth(0) {}

  bool readArea();
  bool walk();

 private:
  bool step();
  void leaveDirectory();
  bool enterDirectory(uint32_t record, uint8_t length);
  bool addFile(uint32_t record, uint8_t length);
  String recordName(uint32_t record, uint8_t length) const;

  RunObjects& run;
  FileBin& area;
  DirLevel* dirStack;
  IsoFileTable& table;
  uint32_t depth;
  uint64_t areaStart;   // image byte of area position 0: the root's first byte
  uint64_t areaLength;  // bytes of the area's one read; directories outside are added after
  std::unordered_set<uint32_t> walked;  // extent sectors of the directories entered
};

bool CatalogueWalk::readArea() {
  namespace Pvd = Iso9660::Descriptor;
  uint32_t rootSector = area.getU32(Pvd::rootDirectoryRecord + Record::extent);
  uint32_t rootLength = area.getU32(Pvd::rootDirectoryRecord + Record::dataLength);
  uint64_t areaEnd;
  if (!findAreaEnd(area, &areaEnd))
    return false;

  areaStart = uint64_t(rootSector) * Iso9660::sectorSize;
  areaLength = areaEnd - areaStart;
  if (areaLength == 0) {
    area.resize(0);  // an empty root: nothing to read
  } else {
    area.readAt(areaStart, areaLength);
    if (!checkError())
      return false;
  }
  dirStack[0].start = 0;
  dirStack[0].position = 0;
  dirStack[0].end = rootLength;
  dirStack[0].components = run.currentPath.getComponentCount();
  walked.insert(rootSector);
  return true;
}

bool CatalogueWalk::walk() {
  if (!table.create()) {
    refuseImage(run, "Error: Not enough memory to list the files of the ISO file ", ".");
    return false;
  }
  for (;;) {
    DirLevel& level = dirStack[depth];
    if (level.position < level.end) {
      if (!step())
        return false;
    } else if (depth == 0) {
      return true;
    } else {
      leaveDirectory();
    }
  }
}

// Reads the record at the level's position and moves past it.
bool CatalogueWalk::step() {
  DirLevel& level = dirStack[depth];
  uint32_t record = level.position;
  uint8_t length = area.getU8(record + Record::length);
  if (length == 0) {
    // Records never cross a sector: the directory goes on in its next sector.
    uint32_t sectorsDone = (record - level.start) / Iso9660::sectorSize + 1;
    uint64_t next = uint64_t(level.start) + uint64_t(sectorsDone) * Iso9660::sectorSize;
    level.position = next < level.end ? uint32_t(next) : level.end;
    return true;
  }
  if (length <= Record::identifier || uint64_t(record) + length > level.end) {
    level.position = level.end;  // a broken record ends its directory
    return true;
  }
  level.position = record + length;

  uint8_t nameLength = area.getU8(record + Record::identifierLength);
  uint8_t first = area.getU8(record + Record::identifier);
  if (nameLength == 0 || first == 0x00 || first == 0x01)
    return true;  // ".", ".."
  if (area.getU8(record + Record::flags) & Record::directoryFlag) {
    return enterDirectory(record, length);
  }
  return addFile(record, length);
}

void CatalogueWalk::leaveDirectory() {
  uint8_t outside = dirStack[depth].components;
  while (run.currentPath.getComponentCount() > outside)
    run.currentPath.removeLast();
  depth--;
}

// The identifier, cut at its recorded length and at the record's end.
String CatalogueWalk::recordName(uint32_t record, uint8_t length) const {
  uint32_t count = area.getU8(record + Record::identifierLength);
  if (count > uint32_t(length) - Record::identifier)
    count = length - Record::identifier;
  return String(area, record + Record::identifier, count);
}

bool CatalogueWalk::enterDirectory(uint32_t record, uint8_t length) {
  uint32_t sector = area.getU32(record + Record::extent);
  uint32_t dataLength = area.getU32(record + Record::dataLength);
  if (walked.count(sector) != 0)
    return true;  // a directory met before: a loop or a second link
  if (depth + 1 > maxNesting) {
    refuseImage(run, "Error: The directories of the ISO file ", " are nested too deeply.");
    return false;
  }
  uint8_t outside = run.currentPath.getComponentCount();
  if (!run.currentPath.insertAt(recordName(record, length), outside, directory))
    return true;

  uint64_t imageStart = uint64_t(sector) * Iso9660::sectorSize;
  uint64_t start = imageStart - areaStart;
  bool inArea = imageStart >= areaStart && start + dataLength <= areaLength;
  if (!inArea) {
    // Outside the area: read by itself and added after what is loaded.
    start = area.getSize();
    if (dataLength != 0) {
      area.appendAt(imageStart, dataLength);
      if (!checkError())
        return false;
    }
  }
  walked.insert(sector);
  depth++;
  dirStack[depth].start = uint32_t(start);
  dirStack[depth].position = uint32_t(start);
  dirStack[depth].end = uint32_t(start + dataLength);
  dirStack[depth].components = outside;
  return true;
}

bool CatalogueWalk::addFile(uint32_t record, uint8_t length) {
  String& name = run.keyText;
  name.assign(recordName(record, length));
  // SYSTEM.CNF;1 is SYSTEM.CNF, README.;1 is README; a name without a version stays.
  for (uint32_t i = name.getSize(); i > 0; i--) {
    if (name.charAt(i - 1) == ';') {
      name.setLength(i - 1);
      break;
    }
  }
  if (name.getSize() > 0 && name.charAt(name.getSize() - 1) == '.') {
    name.setLength(name.getSize() - 1);
  }
  if (name.getSize() == 0)
    return true;  // no name left to match or list

  Dir* path = new (std::nothrow) Dir(run.currentPath);
  if (path == nullptr || !path->insertAt(name, path->getComponentCount(), file)) {
    delete path;
    return true;
  }
  uint64_t offset = uint64_t(area.getU32(record + Record::extent)) * Iso9660::sectorSize;
  if (!table.adopt(path, offset, area.getU32(record + Record::dataLength))) {
    refuseImage(run, "Error: Not enough memory to list the files of the ISO file ", ".");
    return false;
  }
  return true;
}

}  // namespace

bool scanCatalogue(RunObjects& run, DirLevel* dirStack, IsoFileTable& table) {
  FileBin& image = run.imageFile;
  image.readAt(Iso9660::Descriptor::imageOffset, Iso9660::Descriptor::readLength);
  if (!checkError())
    return false;
  if (!isPlayStationImage(image)) {
    refuseImage(run, "Error: The file ", " is not a valid PS2 ISO file.");
    return false;
  }
  CatalogueWalk walk(run, dirStack, table);
  return walk.readArea() && walk.walk();
}

}  // namespace Quendral

#include "app/catalogue.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "app/image_refusal.h"
#include "app/iso9660.h"
#include "core/console.h"
#include "core/shown_path.h"
#include "disc/byte_order.h"
#include "disc/sector_cache.h"
#include "disc/unicode_text.h"
#include "error/error_state.h"
#include "error/messages.h"

namespace Quendral {

namespace {

namespace Record = Iso9660::DirectoryRecord;
namespace Pvd = Iso9660::Descriptor;

const uint32_t sectorSize = Iso9660::sectorSize;

uint64_t sectorsOf(uint64_t length) {
  return (length + sectorSize - 1) / sectorSize;
}

// Prints the "File" line of the image and a sentence that names the image's
// file name (and the other arguments given), then waits for a key.
void refuseImage(const RunObjects& run, Message why, const String& detail = noArgument) {
  print(sentence(Message::fileLine, shownPath(run.imagePath.pathText())));
  print(sentence(why, run.imagePath.fileName().pathText(), detail));
  waitForKey();
}

// The walk of the directory tree, each directory read where it stands.
class CatalogueWalk {
 public:
  CatalogueWalk(RunObjects& run, DirLevel* dirStack, IsoFileTable& table)
      : run(run),
        cache(run.image),
        dirStack(dirStack),
        table(table),
        depth(0),
        base(0),
        volume(0),
        volumeSectors(0),
        collected(nullptr),
        layout(nullptr),
        silent(false),
        unnamedFrom(0) {}

  // Notes the volumes and directories met from now on.
  void noteLayout(CatalogueLayout* into) { layout = into; }

  bool readDescriptor();
  // Walks the Joliet trees of the volume walked last, collecting their file
  // records into `places`. False when the image cannot be read (shown).
  // Unless `required`, a tree that cannot be walked is left in silence.
  bool walkJolietTrees(std::vector<RecordPlace>* places, bool required);
  // Whether the image holds a second volume past the first one's end, as a
  // dual-layer disc's image does; when it does, the walk is made ready for
  // it. False when the image cannot be read (the reason has been shown).
  bool findSecondVolume(bool* found);
  bool walk();

 private:
  bool step();
  void leaveDirectory();
  bool enterDirectory(const uint8_t* record, uint8_t length);
  bool addFile(const uint8_t* record, uint8_t length, uint64_t place);
  Dir* filePath(const String& name);
  // The record at the level's position, whole, in `record`; its length in
  // *length (0: the sector's filler). False when a sector cannot be read.
  bool fetchRecord(const DirLevel& level, const uint8_t** record, uint8_t* length);
  // The record's identifier into `text` (room for 256 bytes), ended by a zero.
  void recordName(const uint8_t* record, uint8_t length, char* text) const;
  // A Joliet record's identifier as text, without its version.
  String jolietName(const uint8_t* record, uint8_t length) const;
  bool liesInImage(uint64_t sector, uint64_t length) const;
  void refuseDamaged();
  bool checkRead();

  bool startVolume(const uint8_t* descriptor);
  bool noteVolume(uint64_t first, const uint8_t* descriptor);
  void noteDirectory(uint64_t sector, uint32_t length);
  void noteContinuations(const uint8_t* record, uint8_t length);
  bool startTree(const uint8_t* rootRecord);

  RunObjects& run;
  SectorCache cache;
  DirLevel* dirStack;
  IsoFileTable& table;
  uint32_t depth;
  uint64_t base;           // the sector the walked volume's own sector numbers count from
  uint8_t volume;          // 0, or 1 for the second volume
  uint64_t volumeSectors;  // the first volume's Volume Space Size
  std::vector<RecordPlace>* collected;  // a tree whose file records are only collected
  CatalogueLayout* layout;
  bool silent;                          // a failure of the walk is not shown
  uint32_t unnamedFrom;                 // the depth of a Joliet directory without a path, or 0
  uint8_t scratch[256];                 // a record that crosses into the next sector
  std::unordered_set<uint64_t> walked;  // extent sectors of the directories entered
  String joined;                        // a file's path text being made
};

bool CatalogueWalk::liesInImage(uint64_t sector, uint64_t length) const {
  uint64_t total = cache.sectorCount();
  return sector < total && sectorsOf(length) <= total - sector;
}

void CatalogueWalk::refuseDamaged() {
  if (silent)
    return;
  String shown("\\");
  if (run.currentPath.getComponentCount() != 0) {
    shown.assign(run.currentPath.pathText());
    shown.setLength(shown.getSize() - 1);  // a directory without its last separator
  }
  refuseImage(run, Message::directoryPastImageEnd, shown);
}

// A sector that could not be had: the reader's report of the failed read,
// or the image's end.
bool CatalogueWalk::checkRead() {
  if (silent) {
    ErrorState.code = noError;
    return false;
  }
  if (ErrorState.code == noError) {
    refuseDamaged();
    return false;
  }
  return checkError();
}

bool CatalogueWalk::readDescriptor() {
  const uint32_t descriptorSector = uint32_t(Pvd::imageOffset / sectorSize);
  const uint8_t* pvd = nullptr;
  uint8_t cut[sectorSize];
  if (cache.sectorCount() > descriptorSector) {
    pvd = cache.sector(descriptorSector, 1);
    if (pvd == nullptr)
      return checkRead();
  } else if (run.image.logicalLength() >= Pvd::imageOffset + Pvd::readLength) {
    // The image ends part-way through the descriptor's sector: it is judged
    // by what it holds of the descriptor.
    std::memset(cut, 0, sizeof cut);
    uint64_t held = run.image.logicalLength() - Pvd::imageOffset;
    if (!run.image.read(Pvd::imageOffset, uint32_t(held), cut))
      return checkError();
    pvd = cut;
  } else {
    refuseNotPlayStation(run.imagePath, descriptorFinding(nullptr));
    return false;
  }
  if (std::memcmp(pvd + Pvd::systemIdentifier, "PLAYSTATION", 11) != 0) {
    refuseNotPlayStation(run.imagePath, descriptorFinding(pvd));
    return false;
  }
  volumeSectors = readLittle32(pvd + Pvd::volumeSpaceSize);
  return startVolume(pvd);
}

bool CatalogueWalk::findSecondVolume(bool* found) {
  // Layer 1's volume: its descriptor stands at the first volume's end, its
  // sector numbers count from 16 sectors before (its own sector 16).
  *found = false;
  uint64_t at = volumeSectors;
  if (at <= Pvd::sector || at >= cache.sectorCount())
    return true;
  const uint8_t* pvd = cache.sector(at, 1);
  if (pvd == nullptr)
    return checkRead();
  if (pvd[Pvd::type] != Pvd::primaryType ||
      std::memcmp(pvd + Pvd::standardIdentifier, "CD001", 5) != 0) {
    return true;
  }
  base = at - Pvd::sector;
  volume = 1;
  depth = 0;
  *found = true;
  return startVolume(pvd);
}

bool CatalogueWalk::startVolume(const uint8_t* pvd) {
  if (layout != nullptr && !noteVolume(volume == 0 ? 0 : base + Pvd::sector, pvd))
    return false;
  return startTree(pvd + Pvd::rootDirectoryRecord);
}

// A sector of the descriptor set, or of the UDF recognition sequence after it.
bool isVolumeStructure(const uint8_t* descriptor) {
  static const char* const identifiers[] = {"CD001", "BEA01", "NSR02", "NSR03",
                                            "TEA01", "BOOT2", "CDW02"};
  for (const char* identifier : identifiers) {
    if (std::memcmp(descriptor + Pvd::standardIdentifier, identifier, 5) == 0)
      return true;
  }
  return false;
}

// Notes the volume whose primary descriptor is `pvd`: its sectors, its
// descriptor set and its path tables.
bool CatalogueWalk::noteVolume(uint64_t first, const uint8_t* pvd) {
  VolumeLayout found;
  found.first = first;
  found.base = base;
  found.end = base + readLittle32(pvd + Pvd::volumeSpaceSize);
  uint64_t at = base + Pvd::sector;
  for (uint32_t read = 0; read < Pvd::setLimit && at < cache.sectorCount(); read++, at++) {
    const uint8_t* descriptor = cache.sector(at, 1);
    if (descriptor == nullptr)
      return checkRead();
    if (!isVolumeStructure(descriptor))
      break;
    uint8_t type = descriptor[Pvd::type];
    if (std::memcmp(descriptor + Pvd::standardIdentifier, "CD001", 5) != 0 ||
        (type != Pvd::primaryType && type != Pvd::supplementaryType)) {
      continue;
    }
    uint32_t size = readLittle32(descriptor + Pvd::pathTableSize);
    uint32_t tables[] = {readLittle32(descriptor + Pvd::typeLPathTable),
                         readLittle32(descriptor + Pvd::optionalTypeLPathTable),
                         readBig32(descriptor + Pvd::typeMPathTable),
                         readBig32(descriptor + Pvd::optionalTypeMPathTable)};
    for (uint32_t table : tables) {
      if (table != 0 && size != 0)
        found.pathTables.push_back(std::make_pair(base + table, size));
    }
  }
  found.descriptorsEnd = at;
  layout->volumes.push_back(found);
  return true;
}

void CatalogueWalk::noteContinuations(const uint8_t* record, uint8_t length) {
  namespace Entry = Iso9660::SystemUseEntry;
  uint32_t nameLength = record[Record::identifierLength];
  uint32_t at = Record::identifier + nameLength + (nameLength % 2 == 0 ? 1 : 0);
  while (at + Entry::headerSize <= length) {
    const uint8_t* entry = record + at;
    uint8_t entryLength = entry[Entry::length];
    if (entryLength < Entry::headerSize || at + entryLength > length)
      break;
    if (entry[Entry::signature] == 'C' && entry[Entry::signature + 1] == 'E' &&
        entryLength >= Entry::continuationSize) {
      uint64_t sector = base + readLittle32(entry + Entry::continuationBlock);
      uint64_t bytes = uint64_t(readLittle32(entry + Entry::continuationOffset)) +
                       readLittle32(entry + Entry::continuationLength);
      layout->continuations.push_back(
          std::make_pair(sector, uint32_t(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes)));
    }
    at += entryLength;
  }
}

void CatalogueWalk::noteDirectory(uint64_t sector, uint32_t length) {
  if (layout == nullptr)
    return;
  layout->directories.emplace_back();
  DirectoryPlace& place = layout->directories.back();
  place.sector = sector;
  place.length = length;
  place.volume = volume;
  place.joliet = collected != nullptr;
  if (!place.joliet)
    place.path = run.currentPath.pathText();
}

bool CatalogueWalk::walkJolietTrees(std::vector<RecordPlace>* places, bool required) {
  uint64_t first = base + Pvd::sector + 1;
  for (uint64_t at = first; at < first + Pvd::setLimit && at < cache.sectorCount(); at++) {
    const uint8_t* descriptor = cache.sector(at, 1);
    if (descriptor == nullptr)
      return checkRead();
    if (std::memcmp(descriptor + Pvd::standardIdentifier, "CD001", 5) != 0 ||
        descriptor[Pvd::type] == Pvd::terminatorType) {
      break;
    }
    const uint8_t* escape = descriptor + Pvd::escapeSequences;
    bool joliet = descriptor[Pvd::type] == Pvd::supplementaryType && escape[0] == '%' &&
                  escape[1] == '/' && (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E');
    if (!joliet)
      continue;
    uint8_t root[Pvd::rootRecordLength];
    std::memcpy(root, descriptor + Pvd::rootDirectoryRecord, sizeof root);
    collected = places;
    silent = !required;
    walked.clear();
    depth = 0;
    unnamedFrom = 0;
    uint8_t outside = run.currentPath.getComponentCount();
    bool done = startTree(root) && walk();
    collected = nullptr;
    silent = false;
    while (run.currentPath.getComponentCount() > outside)
      run.currentPath.removeLast();
    if (!done && required)
      return false;
  }
  return true;
}

bool CatalogueWalk::startTree(const uint8_t* rootRecord) {
  uint64_t rootSector = base + readLittle32(rootRecord + Record::extent);
  uint32_t rootLength = readLittle32(rootRecord + Record::dataLength);
  if (!liesInImage(rootSector, rootLength)) {
    refuseDamaged();
    return false;
  }
  dirStack[0].sector = rootSector;
  dirStack[0].position = 0;
  dirStack[0].end = rootLength;
  dirStack[0].components = run.currentPath.getComponentCount();
  walked.insert(rootSector);
  noteDirectory(rootSector, rootLength);
  return true;
}

bool CatalogueWalk::walk() {
  if (table.getCount() == 0 && !table.create()) {
    refuseImage(run, Message::noMemoryForCatalogue);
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

bool CatalogueWalk::fetchRecord(const DirLevel& level, const uint8_t** record, uint8_t* length) {
  uint64_t sector = level.sector + level.position / sectorSize;
  uint32_t within = level.position % sectorSize;
  uint32_t left = (level.end - level.position + within + sectorSize - 1) / sectorSize;
  const uint8_t* bytes = cache.sector(sector, left);
  if (bytes == nullptr)
    return false;
  *length = bytes[within + Record::length];
  *record = bytes + within;
  if (within + *length <= sectorSize)
    return true;
  // Records keep to one sector; one that does not is read across the two.
  uint32_t first = sectorSize - within;
  std::memcpy(scratch, bytes + within, first);
  const uint8_t* next = cache.sector(sector + 1, left - 1);
  if (next == nullptr)
    return false;
  std::memcpy(scratch + first, next, *length - first);
  *record = scratch;
  return true;
}

// Reads the record at the level's position and moves past it.
bool CatalogueWalk::step() {
  DirLevel& level = dirStack[depth];
  const uint8_t* record;
  uint8_t length;
  if (!fetchRecord(level, &record, &length))
    return checkRead();
  if (length == 0) {
    // Records never cross a sector: the directory goes on in its next sector.
    uint64_t next = (uint64_t(level.position) / sectorSize + 1) * sectorSize;
    level.position = next < level.end ? uint32_t(next) : level.end;
    return true;
  }
  if (length <= Record::identifier || uint64_t(level.position) + length > level.end) {
    level.position = level.end;  // a broken record ends its directory
    return true;
  }
  uint64_t place =
      (level.sector + level.position / sectorSize) * sectorSize + level.position % sectorSize;
  level.position += length;
  if (layout != nullptr)
    noteContinuations(record, length);

  uint8_t nameLength = record[Record::identifierLength];
  uint8_t first = record[Record::identifier];
  if (nameLength == 0 || (nameLength == 1 && (first == 0x00 || first == 0x01)))
    return true;  // ".", ".."
  if (record[Record::flags] & Record::directoryFlag)
    return enterDirectory(record, length);
  return addFile(record, length, place);
}

void CatalogueWalk::leaveDirectory() {
  if (depth == unnamedFrom)
    unnamedFrom = 0;
  uint8_t outside = dirStack[depth].components;
  while (run.currentPath.getComponentCount() > outside)
    run.currentPath.removeLast();
  depth--;
}

// The identifier, cut at its recorded length and at the record's end (and,
// as text, at a zero byte in it).
void CatalogueWalk::recordName(const uint8_t* record, uint8_t length, char* text) const {
  uint32_t count = record[Record::identifierLength];
  if (count > uint32_t(length) - Record::identifier)
    count = length - Record::identifier;
  std::memcpy(text, record + Record::identifier, count);
  text[count] = 0;
}

String CatalogueWalk::jolietName(const uint8_t* record, uint8_t length) const {
  uint32_t count = record[Record::identifierLength];
  if (count > uint32_t(length) - Record::identifier)
    count = length - Record::identifier;
  String name = utf16BigEndianText(record + Record::identifier, count);
  for (uint32_t i = name.getSize(); i > 0; i--) {
    if (name.charAt(i - 1) == ';') {
      name.setLength(i - 1);
      break;
    }
  }
  if (name.getSize() > 0 && name.charAt(name.getSize() - 1) == '.')
    name.setLength(name.getSize() - 1);
  return name;
}

bool CatalogueWalk::enterDirectory(const uint8_t* record, uint8_t length) {
  uint64_t sector = base + readLittle32(record + Record::extent);
  uint32_t dataLength = readLittle32(record + Record::dataLength);
  if (walked.count(sector) != 0)
    return true;  // a directory met before: a loop or a second link
  if (depth + 1 > maxNesting) {
    if (!silent)
      refuseImage(run, Message::directoriesTooDeep);
    return false;
  }
  uint8_t outside = run.currentPath.getComponentCount();
  char name[256];
  recordName(record, length, name);
  if (collected == nullptr && !run.currentPath.insertAt(name, outside, directory)) {
    return true;
  }
  // A Joliet directory is walked for its records whether or not it can be
  // named; its files then have no path.
  if (collected != nullptr && unnamedFrom == 0 &&
      !run.currentPath.insertAt(jolietName(record, length), outside, directory)) {
    unnamedFrom = depth + 1;
  }
  if (!liesInImage(sector, dataLength)) {
    refuseDamaged();
    return false;
  }
  walked.insert(sector);
  noteDirectory(sector, dataLength);
  depth++;
  dirStack[depth].sector = sector;
  dirStack[depth].position = 0;
  dirStack[depth].end = dataLength;
  dirStack[depth].components = outside;
  return true;
}

// The directory's path with the name as its file, made on the heap; null
// when it cannot be made. A name without separators is joined to the
// directory's text, which ends in one, and the path made from the whole
// text at once (the same path as the name inserted, with fewer copies).
Dir* CatalogueWalk::filePath(const String& name) {
  const String& directoryText = run.currentPath.pathText();
  uint32_t size = directoryText.getSize();
  bool endsInSeparator = size == 0 || directoryText.charAt(size - 1) == '\\';
  if (std::strpbrk(name.text(), "\\/") != nullptr || run.currentPath.getFileFlag() ||
      !endsInSeparator) {
    Dir* path = new (std::nothrow) Dir(run.currentPath);
    if (path == nullptr || !path->insertAt(name, path->getComponentCount(), file)) {
      delete path;
      return nullptr;
    }
    return path;
  }
  joined.assign(directoryText);
  joined.append(name);
  Dir* path = new (std::nothrow) Dir(joined, file);
  if (path != nullptr && path->getComponentCount() == 0) {
    delete path;  // too many components
    return nullptr;
  }
  return path;
}

bool CatalogueWalk::addFile(const uint8_t* record, uint8_t length, uint64_t place) {
  if (collected != nullptr) {
    RecordPlace found;
    found.offset = (base + readLittle32(record + Record::extent)) * sectorSize;
    found.size = readLittle32(record + Record::dataLength);
    found.record = place;
    String fileName = jolietName(record, length);
    if (unnamedFrom == 0 && fileName.getSize() != 0 &&
        std::strpbrk(fileName.text(), "\\/") == nullptr) {
      found.path.assign(run.currentPath.pathText());
      found.path.append(fileName);
    }
    collected->push_back(found);
    return true;
  }
  char text[256];
  recordName(record, length, text);
  // SYSTEM.CNF;1 is SYSTEM.CNF, README.;1 is README; a name without a version
  // stays. Cut here, before the name is a String: setLength would make its
  // block exactly as short, to be made longer again for the next name.
  size_t count = std::strlen(text);
  for (size_t i = count; i > 0; i--) {
    if (text[i - 1] == ';') {
      count = i - 1;
      break;
    }
  }
  if (count > 0 && text[count - 1] == '.')
    count--;
  if (count == 0)
    return true;  // no name left to match or list
  text[count] = 0;
  String& name = run.keyText;
  name.assign(text);

  Dir* path = filePath(name);
  if (path == nullptr)
    return true;
  uint64_t offset = (base + readLittle32(record + Record::extent)) * sectorSize;
  if (!table.adopt(path, offset, readLittle32(record + Record::dataLength))) {
    refuseImage(run, Message::noMemoryForCatalogue);
    return false;
  }
  IsoFileEntry& added = table.entry(table.getCount() - 1);
  added.record = place;
  added.volume = volume;
  added.moreExtents = (record[Record::flags] & Record::multiExtentFlag) != 0 ? 1 : 0;
  return true;
}

}  // namespace

bool scanCatalogue(RunObjects& run, DirLevel* dirStack, IsoFileTable& table,
                   std::vector<RecordPlace>* jolietRecords, bool jolietRequired,
                   CatalogueLayout* layout) {
  CatalogueWalk walk(run, dirStack, table);
  walk.noteLayout(layout);
  // The layout names the Joliet trees' directories too.
  std::vector<RecordPlace> jolietForLayout;
  if (layout != nullptr && jolietRecords == nullptr)
    jolietRecords = &jolietForLayout;
  if (!walk.readDescriptor() || !walk.walk())
    return false;
  if (jolietRecords != nullptr && !walk.walkJolietTrees(jolietRecords, jolietRequired))
    return false;
  bool second;
  if (!walk.findSecondVolume(&second))
    return false;
  if (!second)
    return true;
  if (!walk.walk())
    return false;
  return jolietRecords == nullptr || walk.walkJolietTrees(jolietRecords, jolietRequired);
}

}  // namespace Quendral

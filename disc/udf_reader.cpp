/*
 * Walks a UDF volume from the anchor in sector 256 down to its files and records what it finds in
 * a UdfScan: files, directories, and the sector areas each of them occupies. Control runs anchor,
 * descriptor sequence, partition maps, file set, root directory, and each step needs what the one
 * before it stored in UdfWalk. From the root on, a stack of pending directories replaces
 * recursion. Failures before the root end the scan through stop(); later ones go through damage(),
 * which keeps the first problem while the walk continues with what is left. Tags are checked
 * against their own location before their contents are used.
 */
#include "disc/udf_reader.h"

#include <algorithm>
#include <set>

#include "disc/byte_order.h"
#include "disc/sector_reader.h"
#include "disc/udf.h"
#include "disc/unicode_text.h"

namespace Quendral {

namespace {

// The longest Volume Descriptor Sequence read, in sectors.
const uint32_t maximumSequenceSectors = 256;
// Caps both the Partition Descriptors kept and the partition maps read.
const uint32_t maximumPartitions = 16;
// The most copies of the anchor at the image's end that are looked for.
const uint32_t maximumTrailingAnchors = 1024;

typedef std::vector<uint8_t> Bytes;

// A block of a partition, as a long_ad names it.
struct BlockAddress {
  uint16_t partitionReference;
  uint32_t block;
};

// Reads up to byte 10 of the long_ad without a check of its own; callers make sure the descriptor
// lies whole in their buffer.
BlockAddress longAdAddress(const uint8_t* longAd) {
  BlockAddress address;
  address.partitionReference = readLittle16(longAd + Udf::LongAd::partitionReference);
  address.block = readLittle32(longAd + Udf::LongAd::blockNumber);
  return address;
}

// What a Partition Descriptor says, in sectors of the volume. The list holds one for each
// partition number; the sequence number decides which of two descriptors prevails.
struct Partition {
  uint16_t number;
  uint32_t sequenceNumber;
  uint32_t start;
  uint32_t length;
};

// A partition map made usable: where the partition it names lies.
struct MappedPartition {
  bool usable;
  uint32_t start;
  uint32_t length;
};

// A run of directory data and the block its first byte came from.
struct DataPiece {
  uint32_t offset;
  uint32_t block;
};

// A directory named by an identifier but not yet entered. The root has depth 0 and an empty path.
struct PendingDirectory {
  BlockAddress address;
  String path;
  uint32_t depth;
};

// The state of one scan. run() clears the results in the UdfScan but not the maps, the pending
// stack or the visited set, so an object serves for a single run.
class UdfWalk {
 public:
  UdfWalk(SectorReader& reader, UdfScan& scan) : reader(reader), scan(scan) {}
  void run();

 private:
  bool readSequences();
  bool readSequence(uint32_t location, uint32_t lengthBytes);
  void noteSequenceDescriptor(const uint8_t* sector);
  bool mapPartitions();
  bool readFileSet(BlockAddress& root);
  bool readEntry(const BlockAddress& address, Bytes& sector, UdfEntryLayout& layout);
  bool readDirectoryData(const BlockAddress& address, const Bytes& entry,
                         const UdfEntryLayout& layout, Bytes& data, std::vector<DataPiece>& pieces);
  bool appendExtent(uint16_t reference, const uint8_t* ad, uint32_t wanted, Bytes& data,
                    std::vector<DataPiece>& pieces);
  void walkDirectory(const PendingDirectory& directory);
  void readIdentifiers(const PendingDirectory& directory, const Bytes& data,
                       const std::vector<DataPiece>& pieces);
  void addFile(const BlockAddress& address, const String& path);
  void noteFileExtents(const BlockAddress& entry, const uint8_t* descriptors, uint32_t length,
                       uint32_t adSize, uint32_t file);
  bool absoluteSector(const BlockAddress& address, uint64_t& sector) const;
  void damage(const char* what, const String& where);
  void damage(const char* what);
  void stop(UdfScanResult result, const char* what);
  void note(uint64_t first, uint64_t sectors, UdfAreaKind kind, bool ofDirectory, uint32_t owner);
  void noteExtentAd(const uint8_t* extentAd, UdfAreaKind kind);
  void noteAnchors();

  SectorReader& reader;
  UdfScan& scan;
  std::vector<Partition> partitions;
  Bytes logicalVolume;  // the prevailing Logical Volume Descriptor's sector
  // Means something only while logicalVolume is not empty.
  uint32_t logicalVolumeSequence = 0;
  // Indexed by partition reference, so an unusable map keeps its place here.
  std::vector<MappedPartition> maps;
  std::vector<PendingDirectory> pending;
  // Absolute sectors of the directory entries already entered; two references to the same sector
  // count as one directory.
  std::set<uint64_t> visited;
  uint32_t directoryIndex = 0;  // of the directory whose data is being read
};

void UdfWalk::damage(const char* what, const String& where) {
  // The first problem stays: later ones are often its consequences, and a result other than
  // udfComplete is not overwritten.
  if (scan.result == udfComplete) {
    scan.result = udfDamaged;
    scan.problem.assign(what);
    if (where.getSize() > 0) {
      scan.problem.append(" (").append(where).append(")");
    }
  }
}

void UdfWalk::damage(const char* what) {
  damage(what, String());
}

void UdfWalk::stop(UdfScanResult result, const char* what) {
  // Unlike damage(), replaces whatever was recorded before, since nothing more is read after it.
  scan.result = result;
  scan.problem.assign(what);
}

void UdfWalk::note(uint64_t first, uint64_t sectors, UdfAreaKind kind, bool ofDirectory,
                   uint32_t owner) {
  // Callers may pass an empty run, as noteAnchors does when the image ends without an anchor.
  if (sectors == 0) {
    return;
  }
  // The area's count has 32 bits; a longer run is cut to the maximum instead of wrapping to a
  // small one.
  if (sectors > 0xFFFFFFFFu) {
    sectors = 0xFFFFFFFFu;
  }
  UdfArea area = {first, static_cast<uint32_t>(sectors), kind, ofDirectory, owner};
  scan.areas.push_back(area);
}

void UdfWalk::noteExtentAd(const uint8_t* extentAd, UdfAreaKind kind) {
  // The extent's length is in bytes and is rounded up to sectors: 32768 bytes are 16 sectors,
  // 32769 are 17. The sum is made in 64 bits because a length near the top of 32 would wrap.
  uint32_t length = readLittle32(extentAd + Udf::ExtentAd::length);
  note(readLittle32(extentAd + Udf::ExtentAd::location),
       (static_cast<uint64_t>(length) + logicalSectorSize - 1) / logicalSectorSize, kind, false, 0);
}

// The anchors besides sector 256's: 256 sectors before the last one, and
// the last sectors (some writers fill the image's last sectors with
// copies), where they are valid.
void UdfWalk::noteAnchors() {
  note(Udf::anchorSector, 1, udfAnchorArea, false, 0);
  uint64_t count = reader.sectorCount();
  Bytes anchor(logicalSectorSize);
  // Sector 256 is excluded because it is noted already, and the upper bound keeps the sector
  // within the tag's 32-bit location field. The identifier is compared as well as the tag, since
  // any other intact descriptor would pass the tag check.
  auto validAnchor = [&](uint64_t at) {
    return at > Udf::anchorSector && at <= 0xFFFFFFFFu &&
           reader.readSectors(at, 1, anchor.data()) &&
           readLittle16(anchor.data() + Udf::Tag::identifier) == Udf::TagId::anchorPointer &&
           udfTagValid(anchor.data(), logicalSectorSize, static_cast<uint32_t>(at));
  };
  uint64_t trailing = count;
  // Walks back from the end while the sectors are anchors. In an image of 1000 sectors with copies
  // in 998 and 999, trailing stops at 998 and the area is 2 sectors long.
  while (trailing > 0 && count - trailing < maximumTrailingAnchors && validAnchor(trailing - 1)) {
    --trailing;
  }
  note(trailing, count - trailing, udfAnchorArea, false, 0);
  // The last sector is count - 1, so 256 before it is count - 257. It is skipped when the trailing
  // run already includes it, which would note it twice.
  if (count > 257 && count - 257 < trailing && validAnchor(count - 257)) {
    note(count - 257, 1, udfAnchorArea, false, 0);
  }
}

// Every block address passes through here before it is read. False, with `sector` left unset, when
// the reference has no usable map or the block lies beyond the partition.
bool UdfWalk::absoluteSector(const BlockAddress& address, uint64_t& sector) const {
  if (address.partitionReference >= maps.size()) {
    return false;
  }
  const MappedPartition& map = maps[address.partitionReference];
  if (!map.usable || address.block >= map.length) {
    return false;
  }
  // Widened first: start and block are both 32-bit numbers, and their sum may not be.
  sector = static_cast<uint64_t>(map.start) + address.block;
  return true;
}

void UdfWalk::noteSequenceDescriptor(const uint8_t* sector) {
  uint16_t id = readLittle16(sector + Udf::Tag::identifier);
  if (id == Udf::TagId::partition) {
    Partition found;
    found.number = readLittle16(sector + Udf::PartitionDescriptor::partitionNumber);
    found.sequenceNumber = readLittle32(sector + Udf::PartitionDescriptor::sequenceNumber);
    found.start = readLittle32(sector + Udf::PartitionDescriptor::startingLocation);
    found.length = readLittle32(sector + Udf::PartitionDescriptor::length);
    for (Partition& known : partitions) {
      // A repeated partition number replaces the earlier descriptor when its sequence number is
      // equal or higher, so of two equals the later one wins. This also means that a map can match
      // one partition at most.
      if (known.number == found.number) {
        if (found.sequenceNumber >= known.sequenceNumber) {
          known = found;
        }
        return;
      }
    }
    if (partitions.size() < maximumPartitions) {
      partitions.push_back(found);
    }
  } else if (id == Udf::TagId::logicalVolume) {
    uint32_t sequence = readLittle32(sector + Udf::LogicalVolume::sequenceNumber);
    // The test for empty comes first because the stored sequence number may be left over from the
    // main sequence when the reserve one is read.
    if (logicalVolume.empty() || sequence >= logicalVolumeSequence) {
      logicalVolume.assign(sector, sector + logicalSectorSize);
      logicalVolumeSequence = sequence;
    }
  }
}

// Reads one Volume Descriptor Sequence up to its Terminating Descriptor or the
// first sector that is not a valid descriptor; true when it gave a Logical
// Volume Descriptor and a Partition Descriptor.
bool UdfWalk::readSequence(uint32_t location, uint32_t lengthBytes) {
  // Drops what a failed main sequence left, so that descriptors of the two sequences are never
  // mixed.
  partitions.clear();
  logicalVolume.clear();
  uint32_t count = lengthBytes / logicalSectorSize;
  if (count > maximumSequenceSectors) {
    count = maximumSequenceSectors;
  }
  Bytes sector(logicalSectorSize);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = static_cast<uint64_t>(location) + i;
    // Here the tag's location is the sector of the volume; for descriptors inside a partition it
    // is the block instead. A stale or misplaced descriptor fails this test and ends the sequence.
    if (!reader.readSectors(at, 1, sector.data()) ||
        !udfTagValid(sector.data(), logicalSectorSize, static_cast<uint32_t>(at))) {
      break;
    }
    if (readLittle16(sector.data() + Udf::Tag::identifier) == Udf::TagId::terminating) {
      break;
    }
    noteSequenceDescriptor(sector.data());
  }
  return !logicalVolume.empty() && !partitions.empty();
}

bool UdfWalk::readSequences() {
  Bytes anchor(logicalSectorSize);
  if (!reader.readSectors(Udf::anchorSector, 1, anchor.data()) ||
      readLittle16(anchor.data() + Udf::Tag::identifier) != Udf::TagId::anchorPointer ||
      !udfTagValid(anchor.data(), logicalSectorSize, Udf::anchorSector)) {
    // The one failure that is reported as no UDF at all, not as damage.
    stop(udfNoBridge, "no UDF anchor in sector 256");
    return false;
  }
  const uint8_t* main = anchor.data() + Udf::Anchor::mainSequence;
  const uint8_t* reserve = anchor.data() + Udf::Anchor::reserveSequence;
  // The anchor's extents are noted before they are read, so both sequences appear among the areas
  // even when one is unreadable.
  noteAnchors();
  noteExtentAd(main, udfSequenceArea);
  noteExtentAd(reserve, udfSequenceArea);
  if (readSequence(readLittle32(main + Udf::ExtentAd::location),
                   readLittle32(main + Udf::ExtentAd::length))) {
    return true;
  }
  if (readSequence(readLittle32(reserve + Udf::ExtentAd::location),
                   readLittle32(reserve + Udf::ExtentAd::length))) {
    // The scan goes on, but its result stays udfDamaged with this text, whatever else turns up,
    // unless a later stop() replaces it.
    damage("the main UDF volume descriptor sequence is damaged; the reserve one was read");
    return true;
  }
  stop(udfDamaged, "no readable UDF volume descriptor sequence");
  return false;
}

bool UdfWalk::mapPartitions() {
  const uint8_t* volume = logicalVolume.data();
  // Checked first because everything below treats a block as one sector.
  if (readLittle32(volume + Udf::LogicalVolume::logicalBlockSize) != logicalSectorSize) {
    stop(udfUnsupported, "the UDF logical block size is not 2048 bytes");
    return false;
  }
  uint32_t tableLength = readLittle32(volume + Udf::LogicalVolume::mapTableLength);
  uint32_t mapCount = readLittle32(volume + Udf::LogicalVolume::partitionMapCount);
  // The table may not reach past the copied sector: from offset 440 there is room for 1608 bytes.
  if (tableLength > logicalSectorSize - Udf::LogicalVolume::partitionMaps) {
    tableLength = logicalSectorSize - Udf::LogicalVolume::partitionMaps;
  }
  const uint8_t* map = volume + Udf::LogicalVolume::partitionMaps;
  const uint8_t* end = map + tableLength;
  // Two bytes must be left before a map's type and length can be read.
  for (uint32_t i = 0; i < mapCount && i < maximumPartitions && end - map >= 2; ++i) {
    uint8_t length = map[Udf::PartitionMap::length];
    // A length under 2 could not hold the map's own header, and 0 would read the same map again.
    // Maps from here on stay absent, and references to them fail in absoluteSector.
    if (length < 2 || length > end - map) {
      break;
    }
    // Pushed even when it stays unusable. Leaving it out would shift the later maps, and partition
    // references would then lead to the wrong partition.
    MappedPartition mapped = {false, 0, 0};
    if (map[Udf::PartitionMap::type] == Udf::PartitionMap::type1 &&
        length == Udf::PartitionMap::type1Length) {
      uint16_t number = readLittle16(map + Udf::PartitionMap::partitionNumber);
      for (const Partition& partition : partitions) {
        if (partition.number == number) {
          mapped.usable = true;
          mapped.start = partition.start;
          mapped.length = partition.length;
        }
      }
    }
    maps.push_back(mapped);
    map += length;
  }
  // The scan reports a single partition's start and length, those of map 0, so that one has to be
  // usable.
  if (maps.empty() || !maps[0].usable) {
    stop(udfUnsupported, "the UDF volume has no plain partition");
    return false;
  }
  scan.partitionStart = maps[0].start;
  scan.partitionLength = maps[0].length;
  noteExtentAd(volume + Udf::LogicalVolume::integritySequence, udfIntegrityArea);
  return true;
}

bool UdfWalk::readFileSet(BlockAddress& root) {
  BlockAddress address = longAdAddress(logicalVolume.data() + Udf::LogicalVolume::fileSetLocation);
  uint64_t sector;
  Bytes fileSet(logicalSectorSize);
  // The address is resolved before the read, and the tag must name the block within the partition,
  // not the absolute sector.
  if (!absoluteSector(address, sector) || !reader.readSectors(sector, 1, fileSet.data()) ||
      readLittle16(fileSet.data() + Udf::Tag::identifier) != Udf::TagId::fileSet ||
      !udfTagValid(fileSet.data(), logicalSectorSize, address.block)) {
    stop(udfDamaged, "no readable UDF file set descriptor");
    return false;
  }
  root = longAdAddress(fileSet.data() + Udf::FileSet::rootDirectory);
  uint32_t length = readLittle32(logicalVolume.data() + Udf::LogicalVolume::fileSetLocation +
                                 Udf::LongAd::length) &
                    Udf::AdLength::lengthMask;
  uint64_t sectors = (static_cast<uint64_t>(length) + logicalSectorSize - 1) / logicalSectorSize;
  // The length field covers the whole file set extent, though only its first sector is read. A
  // length of 0 still counts the sector that was just read.
  note(sector, sectors == 0 ? 1 : sectors, udfFileSetArea, false, 0);
  return true;
}

// Reads the File Entry (or Extended File Entry) at `address` into `sector`.
bool UdfWalk::readEntry(const BlockAddress& address, Bytes& sector, UdfEntryLayout& layout) {
  uint64_t at;
  sector.resize(logicalSectorSize);
  // The order matters: `at` is set only if the address resolves, and readUdfEntryLayout leaves the
  // tag's checks to its caller.
  return absoluteSector(address, at) && reader.readSectors(at, 1, sector.data()) &&
         udfTagValid(sector.data(), logicalSectorSize, address.block) &&
         readUdfEntryLayout(sector.data(), logicalSectorSize, layout);
}

// Appends up to `wanted` bytes of the extent of the short_ad or long_ad `ad`.
// False when the extent cannot be read.
bool UdfWalk::appendExtent(uint16_t reference, const uint8_t* ad, uint32_t wanted, Bytes& data,
                           std::vector<DataPiece>& pieces) {
  uint32_t length = readLittle32(ad + Udf::ShortAd::length) & Udf::AdLength::lengthMask;
  BlockAddress address = {reference, readLittle32(ad + Udf::ShortAd::position)};
  // The last extent may be longer than the data that remains; the surplus is not read.
  if (length > wanted) {
    length = wanted;
  }
  uint32_t sectors = (length + logicalSectorSize - 1) / logicalSectorSize;
  BlockAddress last = address;
  // Checking the first and the last block is enough, as a partition is one contiguous run. The
  // caller never asks for 0 bytes, for which this would step back before the start.
  last.block += sectors - 1;
  uint64_t first, lastSector;
  // The first comparison catches a block number that wrapped past 32 bits and would look like a
  // low, acceptable one.
  if (last.block < address.block || !absoluteSector(address, first) ||
      !absoluteSector(last, lastSector)) {
    return false;
  }
  uint32_t offset = static_cast<uint32_t>(data.size());
  // Room for whole sectors, since the reader fills those; the tail is trimmed afterwards. An
  // extent of 3000 bytes reads 4096 and keeps 3000. A failed read restores the old size.
  data.resize(offset + static_cast<uint64_t>(sectors) * logicalSectorSize);
  if (!reader.readSectors(first, sectors, data.data() + offset)) {
    data.resize(offset);
    return false;
  }
  data.resize(offset + length);
  // Remembers which block this offset came from, because each identifier's tag has to be checked
  // against its own block.
  DataPiece piece = {offset, address.block};
  pieces.push_back(piece);
  note(first, sectors, udfDirectoryArea, true, directoryIndex);
  return true;
}

// Gathers a directory's data (its File Identifier Descriptors), with where
// each run of it lies. False when it cannot all be read.
bool UdfWalk::readDirectoryData(const BlockAddress& address, const Bytes& entry,
                                const UdfEntryLayout& layout, Bytes& data,
                                std::vector<DataPiece>& pieces) {
  // Refuses an absurd length before memory is set aside for it.
  if (layout.informationLength > udfMaximumDirectoryBytes) {
    return false;
  }
  uint32_t wanted = static_cast<uint32_t>(layout.informationLength);
  const uint8_t* descriptors = entry.data() + layout.descriptorsOffset;
  if (layout.allocationType == Udf::AllocationType::embedded) {
    // Embedded data lies where the descriptors would be and cannot be longer than that field.
    if (wanted > layout.descriptorsLength) {
      return false;
    }
    data.assign(descriptors, descriptors + wanted);
    // Embedded identifiers are in the entry's own sector, so their tags name the entry's block.
    DataPiece piece = {0, address.block};
    pieces.push_back(piece);
    return true;
  }
  uint32_t adSize = udfDescriptorSize(layout.allocationType);
  if (adSize == 0) {
    return false;
  }
  for (uint32_t at = 0; at + adSize <= layout.descriptorsLength && data.size() < wanted;
       at += adSize) {
    const uint8_t* ad = descriptors + at;
    uint32_t field = readLittle32(ad + Udf::ShortAd::length);
    // An unrecorded extent has no data to read and a continuation is not followed here. Stopping
    // leaves the data short, which the final comparison turns into a failure.
    if ((field >> Udf::AdLength::typeShift) != Udf::AdLength::recordedType ||
        (field & Udf::AdLength::lengthMask) == 0) {
      break;
    }
    // A short_ad has no partition of its own and means the one its entry is in.
    uint16_t reference = address.partitionReference;
    if (adSize == Udf::LongAd::size) {
      reference = readLittle16(ad + Udf::LongAd::partitionReference);
    }
    if (!appendExtent(reference, ad, wanted - static_cast<uint32_t>(data.size()), data, pieces)) {
      return false;
    }
  }
  // An empty directory succeeds with no data and no pieces.
  return data.size() == wanted;
}

// A file identifier's characters: bytes as they are, 16-bit units below 256
// as one byte, any other unit as '?'.
String identifierText(const uint8_t* identifier, uint32_t length) {
  // Without this, the length less the compression byte would wrap below zero.
  if (length == 0) {
    return String();
  }
  if (identifier[0] == Udf::CompressionId::units) {
    return utf16BigEndianText(identifier + 1, length - 1);
  }
  return latin1Text(identifier + 1, length - 1);
}

// Notes the extents of a file's allocation descriptors: its data, or the
// further descriptors a continuation extent holds.
void UdfWalk::noteFileExtents(const BlockAddress& entry, const uint8_t* descriptors,
                              uint32_t length, uint32_t adSize, uint32_t file) {
  for (uint32_t at = 0; at + adSize <= length; at += adSize) {
    const uint8_t* ad = descriptors + at;
    uint32_t field = readLittle32(ad + Udf::ShortAd::length);
    uint32_t bytes = field & Udf::AdLength::lengthMask;
    // A zero length ends the list, even if more descriptor bytes follow.
    if (bytes == 0) {
      break;
    }
    BlockAddress address = {entry.partitionReference, readLittle32(ad + Udf::ShortAd::position)};
    if (adSize == Udf::LongAd::size) {
      address = longAdAddress(ad);
    }
    uint64_t sector;
    // An extent outside its partition is passed over without a damage report, and those after it
    // are still noted.
    if (!absoluteSector(address, sector)) {
      continue;
    }
    bool continuation = (field >> Udf::AdLength::typeShift) == Udf::AdLength::continuationType;
    // A continuation extent counts as entry area because it holds descriptors, not file data;
    // those descriptors are not read.
    note(sector, (static_cast<uint64_t>(bytes) + logicalSectorSize - 1) / logicalSectorSize,
         continuation ? udfEntryArea : udfDataArea, false, file);
  }
}

void UdfWalk::addFile(const BlockAddress& address, const String& path) {
  if (scan.files.size() >= udfMaximumFiles) {
    damage("too many UDF files", path);
    return;
  }
  Bytes entry;
  UdfEntryLayout layout;
  // Nothing has been added at this point, so an unreadable entry takes no index and the numbering
  // in scan.areas stays in step with scan.files.
  if (!readEntry(address, entry, layout)) {
    damage("an unreadable UDF file entry", path);
    return;
  }
  UdfFile file;
  // Indexing maps directly is sound here because readEntry has just resolved the same address.
  file.entrySector = maps[address.partitionReference].start + static_cast<uint64_t>(address.block);
  file.extended = layout.extended;
  file.informationLength = layout.informationLength;
  file.allocationType = layout.allocationType;
  file.descriptorCount = 0;
  // Stays 0 for embedded data, for a file without descriptors, and when the first extent does not
  // resolve.
  file.firstExtentSector = 0;
  file.path = path;
  const uint8_t* descriptors = entry.data() + layout.descriptorsOffset;
  uint32_t adSize = udfDescriptorSize(layout.allocationType);
  // The index the file will have once it is pushed below. No other file may be added in between,
  // or its areas would belong to the wrong one.
  uint32_t index = static_cast<uint32_t>(scan.files.size());
  note(file.entrySector, 1, udfEntryArea, false, index);
  if (adSize != 0) {
    // Whole descriptors only: 20 bytes of short_ads make 2, and the last 4 bytes are ignored.
    file.descriptorCount = layout.descriptorsLength / adSize;
    // The first descriptor is read only when the entry holds it whole: its
    // descriptors may end the sector.
    BlockAddress first = address;
    if (file.descriptorCount > 0) {
      if (adSize == Udf::LongAd::size) {
        first = longAdAddress(descriptors);
      } else {
        first.block = readLittle32(descriptors + Udf::ShortAd::position);
      }
    }
    uint64_t sector;
    if (file.descriptorCount > 0 && absoluteSector(first, sector)) {
      file.firstExtentSector = sector;
    }
    noteFileExtents(address, descriptors, layout.descriptorsLength, adSize, index);
  }
  scan.files.push_back(file);
}

// Lists the files named by a directory's identifiers and queues its
// subdirectories; stops at the first identifier that is not whole and valid.
void UdfWalk::readIdentifiers(const PendingDirectory& directory, const Bytes& data,
                              const std::vector<DataPiece>& pieces) {
  uint32_t size = static_cast<uint32_t>(data.size());
  size_t piece = 0;
  for (uint32_t at = 0; at < size;) {
    const uint8_t* fid = data.data() + at;
    uint32_t available = size - at;
    // The fixed part is 38 bytes; the length fields read next lie within it.
    if (available < Udf::FileIdentifier::implementationUse) {
      damage("a cut UDF file identifier", directory.path);
      return;
    }
    uint32_t identifierLength = fid[Udf::FileIdentifier::identifierLength];
    // The identifier comes last, after an implementation use field of variable length. A 9-byte
    // identifier with none of that gives 38 + 0 + 9 = 47 bytes.
    uint32_t used = Udf::FileIdentifier::implementationUse +
                    readLittle16(fid + Udf::FileIdentifier::implementationUseLength) +
                    identifierLength;
    // Moves to the piece that holds this identifier's first byte. Offsets only grow, so the search
    // never goes back.
    while (piece + 1 < pieces.size() && pieces[piece + 1].offset <= at) {
      ++piece;
    }
    // An identifier may run over a sector or extent boundary; its tag names the block where it
    // starts. At offset 5000 in a piece that begins at offset 0 and block 40, that is block 42.
    uint32_t block = pieces[piece].block + (at - pieces[piece].offset) / logicalSectorSize;
    // The bound comes first, so that the name is inside the data when it is read below. A failure
    // ends the directory: the length that leads to the next identifier cannot be relied on.
    if (used > available ||
        readLittle16(fid + Udf::Tag::identifier) != Udf::TagId::fileIdentifier ||
        !udfTagValid(fid, available, block)) {
      damage("a damaged UDF file identifier", directory.path);
      return;
    }
    // Identifiers are padded to 4 bytes, so one of 47 bytes is followed 48 further on. The step is
    // taken before the flags are tested, or `continue` would repeat the same identifier. It may
    // pass the end of the data, which ends the loop.
    at += (used + 3) & ~3u;
    uint8_t characteristics = fid[Udf::FileIdentifier::characteristics];
    // The parent entry would lead back up the tree, and a deleted one no longer names a file.
    if (characteristics & (Udf::FileIdentifier::deletedFlag | Udf::FileIdentifier::parentFlag)) {
      continue;
    }
    String path(directory.path);
    // Names directly under the root get no leading separator.
    if (path.getSize() > 0) {
      path.append("\\");
    }
    path.append(identifierText(fid + used - identifierLength, identifierLength));
    BlockAddress address = longAdAddress(fid + Udf::FileIdentifier::icb);
    if (characteristics & Udf::FileIdentifier::directoryFlag) {
      if (pending.size() >= udfMaximumDirectories) {
        damage("too many UDF directories", path);
        return;
      }
      PendingDirectory child = {address, path, directory.depth + 1};
      pending.push_back(child);
    } else {
      addFile(address, path);
    }
  }
}

void UdfWalk::walkDirectory(const PendingDirectory& directory) {
  uint64_t sector;
  if (directory.depth > udfMaximumDepth) {
    damage("UDF directories nested too deep", directory.path);
    return;
  }
  if (!absoluteSector(directory.address, sector)) {
    damage("a UDF directory outside its partition", directory.path);
    return;
  }
  // Keeps a directory that links to itself or to an ancestor from being walked without end.
  if (!visited.insert(sector).second) {
    damage("a UDF directory listed twice", directory.path);
    return;
  }
  if (visited.size() > udfMaximumDirectories) {
    damage("too many UDF directories", directory.path);
    return;
  }
  Bytes entry, data;
  UdfEntryLayout layout;
  std::vector<DataPiece> pieces;
  // Set before the directory's data is read, because appendExtent marks the data's areas with it.
  directoryIndex = static_cast<uint32_t>(scan.directories.size());
  // Listed before its entry is read, so an unreadable directory still appears and its area has a
  // valid owner.
  scan.directories.push_back(directory.path);
  note(sector, 1, udfEntryArea, true, directoryIndex);
  if (!readEntry(directory.address, entry, layout) ||
      !readDirectoryData(directory.address, entry, layout, data, pieces)) {
    damage("an unreadable UDF directory", directory.path);
    return;
  }
  // Marks where this directory's children begin. Only they are reversed, including those queued
  // before a damaged identifier cut the list short; directories that were waiting keep their
  // order.
  size_t firstChild = pending.size();
  readIdentifiers(directory, data, pieces);
  // The stack gives back the last pushed first: reversed, the subdirectories
  // are entered in the order the directory lists them.
  std::reverse(pending.begin() + firstChild, pending.end());
}

void UdfWalk::run() {
  scan.result = udfComplete;
  scan.problem.empty();
  scan.files.clear();
  scan.areas.clear();
  scan.directories.clear();
  BlockAddress root;
  // The order is fixed: the maps are built from the sequence's descriptors, and the file set's
  // address can be resolved only through the maps. Each step that fails has already set the
  // result.
  if (!readSequences() || !mapPartitions() || !readFileSet(root)) {
    return;
  }
  PendingDirectory top = {root, String(), 0};
  pending.push_back(top);
  // Depth first, each directory's files listed before its subdirectories are
  // entered; the stack of pending directories is bounded by the directory cap.
  while (!pending.empty()) {
    // A copy, not a reference: pop_back destroys the element, and walkDirectory pushes children
    // onto the same vector.
    PendingDirectory directory = pending.back();
    pending.pop_back();
    walkDirectory(directory);
  }
}

}  // namespace

// Makes the same test of sector 256 that a scan starts with, without reading further. True says
// only that an anchor is there, not that the volume behind it can be read.
bool hasUdfBridge(SectorReader& reader) {
  uint8_t anchor[logicalSectorSize];
  return reader.readSectors(Udf::anchorSector, 1, anchor) &&
         readLittle16(anchor + Udf::Tag::identifier) == Udf::TagId::anchorPointer &&
         udfTagValid(anchor, logicalSectorSize, Udf::anchorSector);
}

void scanUdf(SectorReader& reader, UdfScan& scan) {
  // A new walk for each scan, so no maps or visited sectors carry over from another volume.
  UdfWalk walk(reader, scan);
  walk.run();
}

// Compares start sectors only; a sector in the middle of an extent finds nothing. When files share
// a start, the first in walk order is returned. The pointer leads into scan.files and is good
// until that vector changes.
const UdfFile* findUdfFileByExtent(const UdfScan& scan, uint64_t sector) {
  for (const UdfFile& file : scan.files) {
    if (file.firstExtentSector == sector) {
      return &file;
    }
  }
  return nullptr;
}

}  // namespace Quendral

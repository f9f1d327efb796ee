// The files of an image's UDF bridge, found by walking its directory tree
// from the Anchor Volume Descriptor Pointer in sector 256.
#ifndef DISCGRAFT_DISC_UDF_READER_H
#define DISCGRAFT_DISC_UDF_READER_H

#include <cstdint>
#include <vector>

#include "core/string.h"

namespace Quendral {

class SectorReader;

// One file (not a directory) of the UDF tree.
struct UdfFile {
  uint64_t entrySector;  // absolute logical sector of its File Entry
  bool extended;         // an Extended File Entry
  uint64_t informationLength;
  uint8_t allocationType;  // Udf::AllocationType
  uint32_t descriptorCount;
  // Absolute logical sector of its first extent; 0 when it has none (its data
  // is embedded, or it has no descriptor).
  uint64_t firstExtentSector;
  String path;  // such as DATA\A.BIN, for messages
};

// What a run of sectors of the UDF side holds.
enum UdfAreaKind : uint8_t {
  udfAnchorArea,
  udfSequenceArea,   // a volume descriptor sequence, main or reserve
  udfIntegrityArea,  // the logical volume integrity sequence
  udfFileSetArea,
  udfEntryArea,      // a File Entry: `owner` is its file's index, or its directory's
  udfDirectoryArea,  // a directory's identifiers: `owner` is its directory's index
  udfDataArea,       // a file's data extent: `owner` is its file's index
};

// A run of sectors that the UDF side uses.
struct UdfArea {
  uint64_t first;  // absolute logical sector
  uint32_t count;
  UdfAreaKind kind;
  bool ofDirectory;  // `owner` indexes UdfScan::directories, not files
  uint32_t owner;
};

enum UdfScanResult {
  udfComplete,     // every directory was read
  udfNoBridge,     // no valid anchor in sector 256
  udfUnsupported,  // a volume this program does not read (block size, partition kind)
  udfDamaged,      // something could not be read; `files` holds what was found
};

struct UdfScan {
  UdfScan() : result(udfNoBridge) {}
  UdfScanResult result;
  String problem;  // the first trouble met, for messages; empty when complete
  std::vector<UdfFile> files;
  // Every run of sectors that the walk met, in the order it met them, and the
  // paths of the directories (the root's is empty).
  std::vector<UdfArea> areas;
  std::vector<String> directories;
  // The partition of the files (0 and 0 when none was mapped).
  uint32_t partitionStart = 0;
  uint32_t partitionLength = 0;
};

// The walk's bounds.
const uint32_t udfMaximumDepth = 64;
const uint32_t udfMaximumDirectoryBytes = 16 * 1024 * 1024;
const uint32_t udfMaximumDirectories = 65536;
const uint32_t udfMaximumFiles = 262144;

// True when sector 256 holds a valid Anchor Volume Descriptor Pointer.
bool hasUdfBridge(SectorReader& reader);

// Reads the volume and lists its files in the order the walk meets them
// (each directory's files before its subdirectories').
void scanUdf(SectorReader& reader, UdfScan& scan);

// The first file whose first extent is `sector`, or null. An empty file has
// no extent here while its ISO 9660 record names some sector, often the next
// file's: look up only files with data.
const UdfFile* findUdfFileByExtent(const UdfScan& scan, uint64_t sector);

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_UDF_READER_H

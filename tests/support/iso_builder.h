#ifndef DISCGRAFT_TESTS_SUPPORT_ISO_BUILDER_H
#define DISCGRAFT_TESTS_SUPPORT_ISO_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// A file of a small test image: its path with '/' between the folders
// ("DATA/A.BIN") and its bytes.
struct IsoFile {
  std::string path;
  std::string data;
};

// Where a file landed in the built image.
struct IsoPlacement {
  std::string path;  // as the program lists it: DATA\A.BIN
  uint64_t offset;
  uint32_t size;
};

// Builds a small ISO 9660 image in memory: descriptor with the system
// identifier, type-L path table, one sector per directory (root first, then
// the folders in the order they first appear), the files' data after them.
// Identifiers get the ";1" version.
std::string buildIso(const std::vector<IsoFile>& files, const std::string& systemId,
                     std::vector<IsoPlacement>* placements);

}  // namespace TestSupport

#endif  // DISCGRAFT_TESTS_SUPPORT_ISO_BUILDER_H

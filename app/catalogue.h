#ifndef DISCGRAFT_APP_CATALOGUE_H
#define DISCGRAFT_APP_CATALOGUE_H

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "app/iso_file_table.h"
#include "app/run_objects.h"

namespace Quendral {

// One level of the directory walk: a directory of the image, read sector by
// sector where it stands.
struct DirLevel {
  uint64_t sector;     // the directory's first sector
  uint32_t position;   // byte of the next record to read, from the directory's start
  uint32_t end;        // one past the directory's last byte (its data length)
  uint8_t components;  // currentPath's component count outside this directory
};

const uint32_t dirStackSlots = 1024;
// The most directories above a file that a path of the image can hold (a
// path has at most 255 components, the file name being one).
const uint32_t maxNesting = 254;

// A file record of a Joliet tree: where its data lies and where it stands.
struct RecordPlace {
  uint64_t offset;  // the file's data: its extent sector x 2048
  uint32_t size;    // its data length
  uint64_t record;  // logical byte of the record in the image
  String path;      // its Joliet path, such as DATA\A.BIN; empty when it has none
};

// Where a volume's own structures lie, in sectors of the image.
struct VolumeLayout {
  uint64_t first;           // its first sector (0, or a second volume's descriptor)
  uint64_t base;            // the sector its own sector numbers count from
  uint64_t end;             // one past its last sector, as its Volume Space Size says
  uint64_t descriptorsEnd;  // one past its descriptor set (and a UDF recognition sequence)
  // The path tables of its primary and supplementary descriptors: first
  // sector and bytes.
  std::vector<std::pair<uint64_t, uint32_t>> pathTables;
};

// A directory of the primary or a Joliet tree.
struct DirectoryPlace {
  uint64_t sector;
  uint32_t length;
  uint8_t volume;
  bool joliet;
  String path;  // of the primary tree's directories, such as DATA\ (the root's is empty)
};

// What the scan found besides the files: the volumes and every directory.
struct CatalogueLayout {
  std::vector<VolumeLayout> volumes;
  // A deque: the paths are not copied again as it grows.
  std::deque<DirectoryPlace> directories;
  // The continuation areas that records' system use fields (Rock Ridge)
  // lead to: first sector and bytes from its start.
  std::vector<std::pair<uint64_t, uint32_t>> continuations;
};

// Checks that the image is a PlayStation image, reads its directories and
// fills the table with every file, the first volume's, then a dual-layer
// disc's second volume's. With jolietRecords, the Joliet trees of each volume
// are walked too and their file records collected; unless jolietRequired, a
// Joliet tree that cannot be walked whole is given up in silence (its names
// only help to find the files). With `layout`, the volumes' structures and
// every directory (the Joliet trees' too) are noted. On false the run ends
// with status 1; the reason has been shown.
bool scanCatalogue(RunObjects& run, DirLevel* dirStack, IsoFileTable& table,
                   std::vector<RecordPlace>* jolietRecords = nullptr, bool jolietRequired = true,
                   CatalogueLayout* layout = nullptr);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_CATALOGUE_H

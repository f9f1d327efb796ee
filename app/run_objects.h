#ifndef DISCGRAFT_APP_RUN_OBJECTS_H
#define DISCGRAFT_APP_RUN_OBJECTS_H

#include "app/file_growth.h"
#include "core/string.h"
#include "disc/disc_image.h"
#include "disc/sector_map.h"
#include "files/dir.h"
#include "files/file_bin.h"
#include "files/temporary_file.h"

namespace Quendral {

// What the options ask of a run.
struct RunOptions {
  RunOptions()
      : updateSizes(false), checkOnly(false), patchUndo(false), hash(false), verify(false) {}
  bool updateSizes;      // -u: recorded sizes follow the host files; files may grow into their last
                         // sector
  bool checkOnly;        // -n: the catalogue and the plan only, shown; nothing written
  GrowthOptions growth;  // --relocate, --donor, --map, --report
  String lbaList;        // --lba-list FILE, or empty
  String lbaHeader;      // --lba-header FILE.h, or empty
  String patchPath;      // --patch: the patch file to write (empty: none)
  bool patchUndo;        // --patch-undo: a PPF patch keeps the old bytes too
  bool hash;             // --hash: the image's checksums before and after the run
  bool verify;           // --verify: the image read back after the writes
};

// The objects a run works on, created in this order and destroyed in the
// reverse order.
struct RunObjects {
  RunObjects(const char* imagePath, const char* hostPath)
      : imagePath(imagePath, false, file), hostRoot(hostPath, false, directory) {}

  Dir imagePath;     // the disc image as the argument names it
  DiscImage image;   // the image, held open from the scan to the end of the run
  FileBin hostFile;  // the walker's object: the host file found
  Dir hostRoot;      // the root of the host tree
  Dir currentPath;   // the image directory being scanned; then the found file's relative path
  String keyText;    // the name being cut; then the lookup key
  Dir logFolder;     // the folder the run started in, which receives log.txt

  // The new files of the run's outputs, made ready before its first write.
  TemporaryFile logPlace;     // in the log's folder, held open: made by the plan
  TemporaryFile mapPlace;     // of the --map picture
  TemporaryFile reportPlace;  // of the report of moves
  RunOptions options;
  // Who owns each sector, when the run has made it (sectorMapMade).
  SectorMap sectorMap;
  bool sectorMapMade = false;
  GrowthPlan growthPlan;  // what the plan decided of growth and moves
};

// The image's file name, as the messages name it.
inline String imageName(const RunObjects& run) {
  return run.imagePath.fileName().toString();
}

}  // namespace Quendral

#endif  // DISCGRAFT_APP_RUN_OBJECTS_H

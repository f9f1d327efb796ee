#ifndef DISCGRAFT_APP_RUN_OBJECTS_H
#define DISCGRAFT_APP_RUN_OBJECTS_H

#include "core/string.h"
#include "files/dir.h"
#include "files/file_bin.h"

namespace Quendral {

// The objects a run works on, created in this order and destroyed in the
// reverse order.
struct RunObjects {
  RunObjects(const char* imagePath, const char* hostPath)
      : imageFile(imagePath, false, detect), hostRoot(hostPath, false, detect) {}

  FileBin imageFile;  // the disc image; its contents receive what the scan reads
  FileBin hostFile;   // the walker's object: the host file found, and the chunk being copied
  Dir hostRoot;       // the root of the host tree
  Dir currentPath;    // the image directory being scanned; then the found file's relative path
  String keyText;     // the name being cut; then the lookup key
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_RUN_OBJECTS_H

// The parts of a path in the program's form (names between '\'): where its
// folder ends, that folder, and its last name.
#ifndef DISCGRAFT_FILES_PATH_PARTS_H
#define DISCGRAFT_FILES_PATH_PARTS_H

#include <cstdint>

#include "core/string.h"

namespace Quendral {

// Where the folder of a path ends: just after its last separator (0 when it
// has none), where its last name starts.
uint32_t folderEnd(const String& path);

// The folder of a path, without its last separator but for a root (C:\, \),
// which is its own folder; empty for a path without a folder.
String folderOf(const String& path);

// The last name of a path: all of it when it has no folder.
String lastName(const String& path);

}  // namespace Quendral

#endif  // DISCGRAFT_FILES_PATH_PARTS_H

// The missing directories of a path, made one level at a time from an
// absolute start, without changing the current directory; taken away again
// when a level cannot be made (or when what needed them fails), so that a
// failure leaves no folder behind.
#ifndef FILES_MAKE_DIRECTORIES_H_
#define FILES_MAKE_DIRECTORIES_H_

#include <vector>

#include "core/string.h"
#include "files/dir.h"

namespace Quendral {

// The directories one call made, outermost first.
typedef std::vector<String> MadeDirectories;

// Makes every missing directory of path (its file name left out). The path
// starts at a drive's root (C:\a), at a drive's current directory (C:a), in
// the local long form (\\?\C:\a) or at the current directory; a network
// path (\\srv\share\a, \\?\UNC\...) makes nothing. A ".." takes the step before it back, never
// past the root; a "." is no step. An existing directory is no obstacle.
// False when a level cannot be made (a file in the way, a refusal of the
// system) or the start cannot be had; then the directories made so far are
// removed again. `made` (null: not wanted) receives what was made.
bool makeMissingDirectories(const Dir& path, MadeDirectories* made);

// Removes the directories, innermost first, as far as they are empty.
void removeMadeDirectories(const MadeDirectories& made);

}  // namespace Quendral

#endif  // FILES_MAKE_DIRECTORIES_H_

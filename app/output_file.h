// The files a run writes besides the image and the log (the LBA lists, the
// map, the report of moves, the patch): each made ready beside its name
// before the image's first write, so that a place that cannot take it
// refuses the run with the image untouched, and given its name at the end.
#ifndef DISCGRAFT_APP_OUTPUT_FILE_H
#define DISCGRAFT_APP_OUTPUT_FILE_H

#include <cstdint>

#include "core/string.h"
#include "files/temporary_file.h"

namespace Quendral {

// Makes the new file of `path` in `place`. False after showing why it
// cannot be made: the file cannot be opened, and the system's reason. (Each
// false leaves ErrorState's code -1: told already.)
bool prepareOutput(TemporaryFile& place, const String& path);

// Sets ErrorState for an output that cannot be made at `path`: it cannot be
// opened, for the system's reason, or "access denied" when the system gave
// none or a folder holds its name (refused as an open of it as a file is).
void setOutputError(const String& path, bool nameIsFolder);

// Writes the bytes to the file made ready and gives it its name. False
// after showing why it could not be written.
bool saveOutput(TemporaryFile& place, const char* bytes, uint32_t length);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_OUTPUT_FILE_H

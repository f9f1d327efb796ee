// A file made by this run beside the one it will become: the first free
// name of PATH.tmp, PATH.tmp1, ... (an earlier run may have left one),
// created by an open that fails when the name exists, a link included, so
// that nothing another program put there is followed or overwritten. The
// finished file then takes its name by a rename.
#ifndef DISCGRAFT_FILES_TEMPORARY_FILE_H
#define DISCGRAFT_FILES_TEMPORARY_FILE_H

#include "core/string.h"
#include "platform/platform.h"

namespace Quendral {

// Opens the new file for writing, its name in `temporary`; invalidHandle
// when the folder takes no new file.
Platform::Handle createTemporary(const String& path, String& temporary);

}  // namespace Quendral

#endif  // DISCGRAFT_FILES_TEMPORARY_FILE_H

// A file of the run's besides the log (the map, the report of moves),
// written whole: to a new file beside it that then takes its name, so that
// a link of that name is replaced, not followed, and a failed write leaves
// the old file as it was.
#ifndef DISCGRAFT_APP_TEXT_FILE_H
#define DISCGRAFT_APP_TEXT_FILE_H

#include <cstdint>

#include "core/string.h"

namespace Quendral {

// False with ErrorState telling why (1: the new file cannot be made; 513:
// it cannot be written or take the name).
bool saveTextFile(const String& path, const char* bytes, uint32_t length);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_TEXT_FILE_H

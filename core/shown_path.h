// Paths in messages, in the form the system's users write them: the
// program's own Windows form on Windows; on Linux, where the program's paths
// put the Linux root on the drive Z:, Z:\home\me\patch is /home/me/patch and
// a relative patch\DATA is patch/DATA.
#ifndef CORE_SHOWN_PATH_H_
#define CORE_SHOWN_PATH_H_

#include "core/string.h"

namespace Quendral {

String shownPath(const String& path);

}  // namespace Quendral

#endif  // CORE_SHOWN_PATH_H_

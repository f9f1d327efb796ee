#include "files/temporary_file.h"

namespace Quendral {

Platform::Handle createTemporary(const String& path, String& temporary) {
  for (uint32_t n = 0; n < 100; n++) {
    temporary.assign(path).append(".tmp");
    if (n != 0)
      temporary.appendUnsigned(n);
    Platform::Handle file = Platform::openFile(temporary.text(), Platform::openWriteNew);
    if (file != Platform::invalidHandle)
      return file;
    if (Platform::pathType(temporary.text()) == Platform::pathMissing)
      break;  // not taken: the folder refuses new files
  }
  return Platform::invalidHandle;
}

}  // namespace Quendral

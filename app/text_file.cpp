#include "app/text_file.h"

#include "error/error_state.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// The first free name of PATH.tmp, PATH.tmp1, ... (an earlier run may have
// left one), created.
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

}  // namespace

bool saveTextFile(const String& path, const char* bytes, uint32_t length) {
  String temporary;
  Platform::Handle file = createTemporary(path, temporary);
  if (file == Platform::invalidHandle) {
    setFileError(1, path.text());
    return false;
  }
  bool written = Platform::writeFile(file, bytes, length);
  Platform::closeFile(file);
  if (!written || !Platform::renameFile(temporary.text(), path.text())) {
    Platform::removeFile(temporary.text());
    setFileError(513, path.text());
    return false;
  }
  ErrorState.code = 0;
  return true;
}

}  // namespace Quendral

/*
 * Saves the bytes under a temporary name and then renames that file over the path, so a write that
 * fails part-way leaves the path's earlier content as it was.
 */
#include "app/text_file.h"

#include "error/error_state.h"
#include "files/temporary_file.h"
#include "platform/platform.h"

namespace Quendral {

bool saveTextFile(const String& path, const char* bytes, uint32_t length) {
  String temporary;
  Platform::Handle file = createTemporary(path, temporary);
  if (file == Platform::invalidHandle) {
    setFileError(FileError::cannotOpen, path.text());
    return false;
  }
  bool written = Platform::writeFile(file, bytes, length);
  Platform::closeFile(file);
  // A failed rename drops the temporary too.
  if (!written || !Platform::renameFile(temporary.text(), path.text())) {
    Platform::removeFile(temporary.text());
    setFileError(FileError::cannotWrite, path.text());
    return false;
  }
  ErrorState.code = noError;
  return true;
}

}  // namespace Quendral

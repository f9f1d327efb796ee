#include "app/output_file.h"

#include "error/error_state.h"
#include "files/path_parts.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// Shows ErrorState's report, which then counts as told.
bool told() {
  checkError();
  ErrorState.code = -1;
  return false;
}

}  // namespace

bool prepareOutput(TemporaryFile& place, const String& path) {
  TemporaryFile::Outcome outcome = place.create(path);
  if (outcome == TemporaryFile::ready)
    return true;
  place.discard();
  // A folder's path, which ends in its separator, is named as the folder.
  setOutputError(lastName(path).getSize() == 0 ? folderOf(path) : path,
                 outcome == TemporaryFile::nameIsFolder);
  return told();
}

void setOutputError(const String& path, bool nameIsFolder) {
  setFileError(FileError::cannotOpen, path.text());
  if (nameIsFolder || ErrorState.reason.getSize() == 0)
    ErrorState.reason.assign("access denied");
}

bool saveOutput(TemporaryFile& place, const char* bytes, uint32_t length) {
  String path(place.finalPath());
  if (!place.save(bytes, length)) {
    setFileError(FileError::cannotWrite, path.text());
    return told();
  }
  ErrorState.code = noError;
  return true;
}

}  // namespace Quendral

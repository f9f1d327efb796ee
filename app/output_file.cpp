#include "app/output_file.h"

#include "error/error_state.h"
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
  if (outcome == TemporaryFile::nameIsFolder || outcome == TemporaryFile::nameHeld) {
    // The name itself is in the way: the system tells why by an open of it.
    Platform::Handle held = Platform::openFile(path.text(), Platform::openResize);
    Platform::closeFile(held);
  }
  setFileError(1, path.text());
  if (ErrorState.reason.getSize() == 0)
    ErrorState.reason.assign("access denied");
  return told();
}

bool saveOutput(TemporaryFile& place, const char* bytes, uint32_t length) {
  String path(place.finalPath());
  if (!place.save(bytes, length)) {
    setFileError(513, path.text());
    return told();
  }
  ErrorState.code = 0;
  return true;
}

bool commitOutput(TemporaryFile& place) {
  String path(place.finalPath());
  if (!place.commit()) {
    setFileError(513, path.text());
    return told();
  }
  ErrorState.code = 0;
  return true;
}

}  // namespace Quendral

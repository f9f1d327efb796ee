/*
 * Reserves disk space for the log ahead of time and later puts the finished text there. prepare
 * leaves a zero-filled temporary file open; save overwrites it, cuts it and renames it to log.txt.
 * A non-empty temporary names a file that release must remove, so the name is cleared wherever a
 * file has to stay.
 */
#include "app/log_place.h"

namespace Quendral {

const char LogPlace::logName[] = "log.txt";

LogPlace::LogPlace() : folder(Platform::invalidHandle), file(Platform::invalidHandle) {}

LogPlace::~LogPlace() {
  release();
}

namespace {

bool fill(Platform::Handle file, uint32_t room) {
  static const char zeros[65536] = {0};
  while (room > 0) {
    uint32_t length = room < sizeof zeros ? room : uint32_t(sizeof zeros);
    if (!Platform::writeFile(file, zeros, length))
      return false;
    room -= length;
  }
  return true;
}

}  // namespace

LogPlace::Outcome LogPlace::prepare(uint32_t room) {
  release();
  folder = Platform::openCurrentFolder();
  if (folder == Platform::invalidHandle)
    return noFolder;
  Platform::PathType log = Platform::pathTypeInFolder(folder, logName);
  if (log == Platform::pathDirectory)
    return logIsFolder;
  if (!Platform::canReplaceInFolder(folder, logName))
    return logHeld;
  for (uint32_t n = 0; n < 100; n++) {
    temporary.assign(logName).append(".tmp");
    if (n != 0)
      temporary.appendUnsigned(n);
    file = Platform::createInFolder(folder, temporary.text());
    if (file != Platform::invalidHandle)
      return fill(file, room) ? ready : noRoom;
    if (Platform::pathTypeInFolder(folder, temporary.text()) == Platform::pathMissing)
      break;  // not taken: the folder refuses new files
  }
  // The last name tried is not a file made here; if it were kept, release would remove whatever
  // holds it.
  temporary.clear();
  return noFile;
}

bool LogPlace::save(const String& text) {
  // Filling left the position at the end, so writing starts again at 0; setEndOfFile then drops
  // the zeros after the text.
  bool written = file != Platform::invalidHandle && Platform::setPosition(file, 0) &&
                 Platform::writeFile(file, text.text(), text.getSize()) &&
                 Platform::setEndOfFile(file);
  Platform::closeFile(file);
  file = Platform::invalidHandle;
  if (!written || !Platform::renameInFolder(folder, temporary.text(), logName)) {
    release();
    return false;
  }
  temporary.clear();
  release();
  return true;
}

void LogPlace::release() {
  // The file is closed before its removal, and the folder last, as the removal goes through its
  // handle.
  Platform::closeFile(file);
  file = Platform::invalidHandle;
  if (temporary.getSize() != 0)
    Platform::removeInFolder(folder, temporary.text());
  temporary.clear();
  if (folder != Platform::invalidHandle)
    Platform::closeFolder(folder);
  folder = Platform::invalidHandle;
}

}  // namespace Quendral

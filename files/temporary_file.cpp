#include "files/temporary_file.h"

namespace Quendral {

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

// Where the folder of a file's path ends: at its last separator (0 when it
// has none).
uint32_t folderEnd(const String& path) {
  uint32_t end = 0;
  for (uint32_t i = 0; i < path.getSize(); i++) {
    if (path.charAt(i) == '\\')
      end = i + 1;
  }
  return end;
}

}  // namespace

TemporaryFile::TemporaryFile() : folder(Platform::invalidHandle), file(Platform::invalidHandle) {}

TemporaryFile::~TemporaryFile() {
  discard();
}

TemporaryFile::Outcome TemporaryFile::create(const String& path, uint32_t room) {
  discard();
  uint32_t end = folderEnd(path);
  target = path;
  name.assign(path.text() + end);
  if (end == 0) {
    folder = Platform::openCurrentFolder();
  } else {
    // The folder without its last separator, but for a root (C:\, \).
    String folderPath(path);
    bool root = end == 1 || (end == 3 && path.charAt(1) == ':');
    folderPath.setLength(root ? end : end - 1);
    folder = Platform::openFolder(folderPath.text());
  }
  if (folder == Platform::invalidHandle)
    return noFolder;
  return createIn(path.text(), room);
}

TemporaryFile::Outcome TemporaryFile::createInCurrentFolder(const char* fileName, uint32_t room) {
  discard();
  target.assign(fileName);
  name.assign(fileName);
  folder = Platform::openCurrentFolder();
  if (folder == Platform::invalidHandle)
    return noFolder;
  return createIn(fileName, room);
}

// The new file beside `name` of the held folder; `path` is the final
// path, whose suffixed form the new file's path is.
TemporaryFile::Outcome TemporaryFile::createIn(const char* path, uint32_t room) {
  Platform::PathType type = Platform::pathTypeInFolder(folder, name.text());
  if (type == Platform::pathDirectory)
    return nameIsFolder;
  if (!Platform::canReplaceInFolder(folder, name.text()))
    return nameHeld;
  for (uint32_t n = 0; n < 100; n++) {
    temporaryName.assign(name).append(".tmp");
    if (n != 0)
      temporaryName.appendUnsigned(n);
    file = Platform::createInFolder(folder, temporaryName.text());
    if (file != Platform::invalidHandle) {
      temporary.assign(path).append(temporaryName.text() + name.getSize());
      return fill(file, room) ? ready : noRoom;
    }
    if (Platform::pathTypeInFolder(folder, temporaryName.text()) == Platform::pathMissing)
      break;  // not taken: the folder refuses new files
  }
  temporaryName.clear();
  return noFile;
}

void TemporaryFile::close() {
  Platform::closeFile(file);
  file = Platform::invalidHandle;
}

bool TemporaryFile::save(const char* bytes, uint32_t length) {
  bool written = file != Platform::invalidHandle && Platform::setPosition(file, 0) &&
                 Platform::writeFile(file, bytes, length) && Platform::setEndOfFile(file);
  if (!written) {
    discard();
    return false;
  }
  return commit();
}

bool TemporaryFile::commit() {
  close();
  bool named = temporaryName.getSize() != 0 &&
               Platform::renameInFolder(folder, temporaryName.text(), name.text());
  if (named)
    temporaryName.clear();
  discard();
  return named;
}

void TemporaryFile::discard() {
  close();
  if (temporaryName.getSize() != 0)
    Platform::removeInFolder(folder, temporaryName.text());
  temporaryName.clear();
  temporary.clear();
  if (folder != Platform::invalidHandle)
    Platform::closeFolder(folder);
  folder = Platform::invalidHandle;
}

}  // namespace Quendral

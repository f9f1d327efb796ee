/*
 * Carries one new file from its creation to its rename or removal. The create calls discard what
 * the object held, open a folder and pass to createIn, which leaves the file open under a
 * temporary name. Bytes follow through save, its pieces or the handle, and commit renames. A
 * failed piece, the end of commit and the destructor lead to discard, which goes by temporaryName
 * to tell whether a file is left to remove.
 */
#include "files/temporary_file.h"

#include "files/path_parts.h"

namespace Quendral {

namespace {

bool fill(Platform::Handle file, uint32_t room) {
  static const char zeros[65536] = {0};
  while (room > 0) {
    // The zeros go out in blocks of at most 65536 bytes: a room of 100000 takes one full block and
    // one of 34464.
    uint32_t length = room < sizeof zeros ? room : uint32_t(sizeof zeros);
    if (!Platform::writeFile(file, zeros, length))
      return false;
    room -= length;
  }
  return true;
}

}  // namespace

TemporaryFile::TemporaryFile()
    : folder(Platform::invalidHandle),
      file(Platform::invalidHandle),
      reserved(0),
      renamed(true),
      identified(false),
      identity() {}

TemporaryFile::~TemporaryFile() {
  discard();
}

TemporaryFile::Outcome TemporaryFile::create(const String& path, uint32_t room) {
  discard();
  target = path;
  name = lastName(path);
  renamed = true;
  if (name.getSize() == 0)
    return nameIsFolder;  // a folder's path, which ends in its separator
  folder = folderEnd(path) == 0 ? Platform::openCurrentFolder()
                                : Platform::openFolder(folderOf(path).text());
  if (folder == Platform::invalidHandle)
    return noFolder;
  return createIn(path.text(), room);
}

TemporaryFile::Outcome TemporaryFile::createInCurrentFolder(const char* fileName, uint32_t room) {
  discard();
  target.assign(fileName);
  name.assign(fileName);
  renamed = true;
  folder = Platform::openCurrentFolder();
  if (folder == Platform::invalidHandle)
    return noFolder;
  return createIn(fileName, room);
}

TemporaryFile::Outcome TemporaryFile::createScratch(const char* base) {
  discard();
  target.clear();
  name.assign(base);
  renamed = false;
  folder = Platform::openCurrentFolder();
  if (folder == Platform::invalidHandle)
    return noFolder;
  return createIn(base, 0);
}

// The new file beside `name` of the held folder; `path` is the final
// path, whose suffixed form the new file's path is.
TemporaryFile::Outcome TemporaryFile::createIn(const char* path, uint32_t room) {
  // Asked before a file is created, so that a final name found taken leaves no new file; a scratch
  // file skips this.
  if (renamed) {
    Platform::PathType type = Platform::pathTypeInFolder(folder, name.text());
    if (type == Platform::pathDirectory)
      return nameIsFolder;
    if (!Platform::canReplaceInFolder(folder, name.text()))
      return nameHeld;
  }
  for (uint32_t n = 0; n < 100; n++) {
    temporaryName.assign(name).append(".tmp");
    if (n != 0)
      temporaryName.appendUnsigned(n);
    file = Platform::createInFolder(folder, temporaryName.text());
    if (file != Platform::invalidHandle) {
      // Skipping the length of name leaves the suffix alone: log.txt.tmp1 past its first 7
      // characters is .tmp1, added to the whole path.
      temporary.assign(path).append(temporaryName.text() + name.getSize());
      // By its path, which any handle may query (this one only writes).
      identified = Platform::fileId(temporary.text(), &identity);
      reserved = room;
      // After noRoom the partly filled file stays until discard removes it.
      return fill(file, room) ? ready : noRoom;
    }
    if (Platform::pathTypeInFolder(folder, temporaryName.text()) == Platform::pathMissing)
      break;  // not taken: the folder refuses new files
  }
  temporaryName.clear();
  return noFile;
}

bool TemporaryFile::isFile(const Platform::DirectoryId& id) const {
  return identified && temporary.getSize() != 0 && Platform::sameId(id, identity);
}

void TemporaryFile::close() {
  Platform::closeFile(file);
  file = Platform::invalidHandle;
}

bool TemporaryFile::save(const char* bytes, uint32_t length) {
  return rewind() && writePiece(bytes, length) && finish();
}

// The room's zeros leave the position behind them, so pieces written without this would follow the
// room.
bool TemporaryFile::rewind() {
  if (file != Platform::invalidHandle && Platform::setPosition(file, 0))
    return true;
  discard();
  return false;
}

// Once a piece fails, discard has made the handle invalid, so later pieces and finish fail too.
bool TemporaryFile::writePiece(const char* bytes, uint32_t length) {
  if (file != Platform::invalidHandle && Platform::writeFile(file, bytes, length))
    return true;
  discard();
  return false;
}

bool TemporaryFile::finish() {
  // The end is set at the current position: 5 bytes saved over a room of 100000 leave a file of 5.
  if (file == Platform::invalidHandle || !Platform::setEndOfFile(file)) {
    discard();
    return false;
  }
  return commit();
}

bool TemporaryFile::commit() {
  close();
  bool named = renamed && temporaryName.getSize() != 0 &&
               Platform::renameInFolder(folder, temporaryName.text(), name.text());
  // With the name cleared, discard finds no file to remove and still lets the folder go.
  if (named)
    temporaryName.clear();
  discard();
  return named;
}

void TemporaryFile::discard() {
  close();
  // Not a file that took its name since (another output's, given that name
  // by a rename); one whose path tells nothing is removed.
  Platform::DirectoryId now;
  // Worked out before temporary and identified are cleared below; the new identity is compared
  // only when fileId succeeded.
  bool own =
      !identified || !Platform::fileId(temporary.text(), &now) || Platform::sameId(now, identity);
  if (temporaryName.getSize() != 0 && own)
    Platform::removeInFolder(folder, temporaryName.text());
  temporaryName.clear();
  temporary.clear();
  identified = false;
  reserved = 0;
  if (folder != Platform::invalidHandle)
    Platform::closeFolder(folder);
  folder = Platform::invalidHandle;
}

}  // namespace Quendral

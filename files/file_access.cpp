#include "files/file_access.h"

#include <cstdlib>

#include "error/error_state.h"
#include "files/dir.h"
#include "files/file_bin.h"
#include "files/make_directories.h"

namespace Quendral {

namespace {

bool fail(int32_t code, const char* pathText) {
  setFileError(code, pathText);
  return false;
}

// Closes the file, then records the failure.
bool failClosing(Platform::Handle file, int32_t code, const char* pathText) {
  Platform::closeFile(file);
  return fail(code, pathText);
}

Platform::OpenMode writeMode(WritePlace place) {
  return place == writeFresh ? Platform::openWriteCreate : Platform::openWriteKeep;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// The path whose directories a write target needs. The path value drops the
// leading separators, so the root of a target is put back here: a text from
// the root of the current drive (\x\y) gets that drive in front. A network
// target (\\srv\share\...), or a root whose drive is not known, gives no
// path: its directories are not made, least of all below the current one.
bool targetDirectories(const char* target, Dir& path) {
  if (!isSeparator(target[0])) {
    path.assign(target, Quendral::file);
    return true;
  }
  if (isSeparator(target[1])) {
    // The local long form (\\?\C:\...) is a drive's path; any other is a
    // network's (\\srv\share\..., \\?\UNC\...) or a device's (\\.\...).
    const char* local = target + 4;
    bool drive = target[2] == '?' && isSeparator(target[3]) && local[0] != '\0' &&
                 local[1] == ':' && isSeparator(local[2]);
    if (drive) {
      path.assign(local, Quendral::file);
    }
    return drive;
  }
  uint32_t room = Platform::getCurrentDirectory(nullptr, 0);
  char* current = static_cast<char*>(malloc(room + 1));
  uint32_t length = current ? Platform::getCurrentDirectory(current, room + 1) : 0;
  bool drive = length >= 2 && length <= room && current[1] == ':';
  if (drive) {
    String rooted;
    rooted.insertText(current, 0, 2, 0);
    rooted.append(target);
    path.assign(rooted, Quendral::file);
  }
  free(current);
  return drive;
}

// Opens a write target; when that fails, its missing directories are made
// and the open is tried once more.
Platform::Handle openTarget(const char* target, Platform::OpenMode mode) {
  Platform::Handle file = Platform::openFile(target, mode);
  Dir directories;
  MadeDirectories made;
  if (file == Platform::invalidHandle && targetDirectories(target, directories) &&
      makeMissingDirectories(directories, &made)) {
    file = Platform::openFile(target, mode);
    if (file == Platform::invalidHandle) {
      removeMadeDirectories(made);  // a failed write leaves no folder behind
    }
  }
  return file;
}

// Moves to where the bytes go; false when that cannot be done.
bool placeWrite(Platform::Handle file, WritePlace place, uint64_t offset) {
  if (place == writeAtEnd) {
    uint64_t length = 0;
    return Platform::fileSize(file, &length) && Platform::setPosition(file, length);
  }
  if (place == writeWithinFile && offset != 0) {
    uint64_t length = 0;
    if (!Platform::fileSize(file, &length) || offset > length) {
      return false;
    }
  }
  return offset == 0 || Platform::setPosition(file, offset);
}

}  // namespace

bool beginRead(const char* pathText, uint64_t offset, uint64_t length, uint32_t present,
               ReadRange& range) {
  Platform::Handle file = Platform::openFile(pathText, Platform::openRead);
  if (file == Platform::invalidHandle) {
    return fail(FileError::cannotOpen, pathText);
  }
  uint64_t fileLength = 0;
  if (!Platform::fileSize(file, &fileLength)) {
    return failClosing(file, FileError::cannotOpen, pathText);
  }
  if (length == 0) {
    if (offset >= fileLength) {
      return failClosing(file, FileError::readPositionTooHigh, pathText);
    }
    length = fileLength - offset;
  } else if (length > fileLength || offset > fileLength - length) {
    return failClosing(file, FileError::readPositionTooHigh, pathText);
  }
  if (length > readLimit || present + length > readLimit) {
    return failClosing(file, FileError::readTooLong, pathText);
  }
  // Placed before the caller touches its block, so that a failure here
  // leaves the contents as they were.
  if (offset != 0 && !Platform::setPosition(file, offset)) {
    return failClosing(file, FileError::readPositionTooHigh, pathText);
  }
  range.file = file;
  range.offset = offset;
  range.length = static_cast<uint32_t>(length);
  return true;
}

bool finishRead(const char* pathText, const ReadRange& range, uint8_t* at) {
  if (!Platform::readFile(range.file, at, range.length)) {
    return failClosing(range.file, FileError::cannotRead, pathText);
  }
  Platform::closeFile(range.file);
  return true;
}

uint64_t fileLength(const char* pathText) {
  Platform::Handle file = Platform::openFile(pathText, Platform::openRead);
  uint64_t length = 0;
  bool known = file != Platform::invalidHandle && Platform::fileSize(file, &length);
  Platform::closeFile(file);
  if (!known) {
    fail(FileError::cannotOpen, pathText);
    return 0;
  }
  ErrorState.code = noError;
  return length;
}

bool resizeFile(const char* pathText, uint32_t length) {
  Platform::Handle file = Platform::openFile(pathText, Platform::openResize);
  if (file == Platform::invalidHandle) {
    return fail(FileError::cannotOpen, pathText);
  }
  if (!Platform::setPosition(file, length)) {
    return failClosing(file, FileError::writePositionTooHigh, pathText);
  }
  if (!Platform::setEndOfFile(file)) {
    return failClosing(file, FileError::cannotResize, pathText);
  }
  Platform::closeFile(file);
  ErrorState.code = noError;
  return true;
}

bool writeBytes(const char* target, WritePlace place, uint64_t offset, const uint8_t* bytes,
                uint32_t size, uint32_t from, uint32_t length) {
  if (length == 0) {
    if (from > size) {
      return fail(FileError::bufferPositionTooHigh, target);
    }
    length = size - from;
  } else if (length > size || from > size - length) {
    return fail(FileError::bufferPositionTooHigh, target);
  }
  Platform::Handle file = openTarget(target, writeMode(place));
  if (file == Platform::invalidHandle) {
    return fail(FileError::cannotOpen, target);
  }
  if (!placeWrite(file, place, offset)) {
    return failClosing(file, FileError::writePositionTooHigh, target);
  }
  if (!Platform::writeFile(file, bytes + from, length)) {
    return failClosing(file, FileError::cannotWrite, target);
  }
  Platform::closeFile(file);
  ErrorState.code = noError;
  return true;
}

namespace {

uint32_t givePath(const char* path, char* buffer, uint32_t length) {
  return path == nullptr ? Platform::getCurrentDirectory(buffer, length)
                         : Platform::fullPath(path, buffer, length);
}

}  // namespace

bool readFullPath(const char* path, String* text) {
  uint32_t needed = givePath(path, nullptr, 0);
  if (needed == 0) {
    return false;
  }
  char* buffer = static_cast<char*>(malloc(needed));
  if (buffer == nullptr) {
    outOfMemory();
  }
  uint32_t length = givePath(path, buffer, needed);
  bool read = length != 0 && length < needed;
  if (read) {
    text->assign(buffer);
  }
  free(buffer);
  return read;
}

}  // namespace Quendral

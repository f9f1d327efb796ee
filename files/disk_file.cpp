#include "files/disk_file.h"

#include "error/error_state.h"
#include "files/file_access.h"
#include "files/file_bin.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// copyTo moves the file in pieces of this size.
const uint32_t copyChunk = 0xA00000;

// True when both texts lead to one existing file (another spelling, a
// link): saving over it would empty the source.
bool sameFile(const char* a, const char* b) {
  Platform::DirectoryId first;
  Platform::DirectoryId second;
  return Platform::fileId(a, &first) && Platform::fileId(b, &second) &&
         Platform::sameId(first, second);
}

}  // namespace

DiskFile::DiskFile() {}

DiskFile::DiskFile(const char* path, const bool& lowerCase, const PathKind& kind)
    : Dir(path, lowerCase, kind) {}

DiskFile::DiskFile(const String& path, const PathKind& kind) : Dir(path, kind) {}

DiskFile::DiskFile(const Dir& path) : Dir(path) {}

DiskFile::DiskFile(const DiskFile& other) : Dir(other) {}

DiskFile& DiskFile::operator=(const DiskFile& other) {
  Dir::operator=(other);
  return *this;
}

DiskFile::~DiskFile() {}

uint64_t DiskFile::fileSize() {
  return fileLength(ownPath());
}

bool DiskFile::resizeFile(uint32_t length) {
  return Quendral::resizeFile(ownPath(), length);
}

void DiskFile::makeDirectories() {
  Quendral::makeDirectories(static_cast<const Dir&>(*this));
}

bool DiskFile::copyTo(const char* destination) {
  Dir target(destination, false, detect);
  // The chunks go through contents of their own: the copy changes nothing here.
  FileBin work(static_cast<const Dir&>(*this));
  if (!target.getFileFlag()) {
    target.setFileName(fileName().pathText());
  }
  const char* targetText = target.pathText().text();
  // A copy onto the file itself has nothing to do and would empty it: no
  // copy, and nothing went wrong on the disk, so ErrorState stays as it is.
  if (textEquals(target.pathText(), path) || sameFile(targetText, ownPath())) {
    return false;
  }
  uint64_t total = work.fileSize();
  if (ErrorState.code != noError || !work.save(targetText, 0, 0, 0)) {
    return false;
  }
  uint64_t position = 0;
  while (total - position > copyChunk) {
    if (!work.readAt(position, copyChunk) || !work.writeInto(targetText, position, 0, copyChunk)) {
      return false;
    }
    position += copyChunk;
  }
  if (position < total) {
    return work.readAt(position, total - position) && work.writeInto(targetText, position, 0, 0);
  }
  return true;
}

bool DiskFile::copyTo(const String& destination) {
  return copyTo(destination.text());
}

bool DiskFile::copyTo(const Dir& destination) {
  return copyTo(destination.pathText().text());
}

bool DiskFile::backup() {
  String target(path);
  target.append(".bak");
  return copyTo(target);
}

bool DiskFile::nextFile(const char* pattern, uint8_t pathForm, const char* dirText,
                        Dir* relativePath, uint8_t topLevelOnly) {
  return walk.step(*this, pattern, pathForm, dirText, relativePath, topLevelOnly);
}

}  // namespace Quendral

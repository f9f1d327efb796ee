#include "files/file_bin.h"

#include <cstdlib>

#include "error/error_state.h"
#include "files/make_directories.h"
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
         first.volume == second.volume && first.index == second.index;
}

}  // namespace

void makeDirectories(Dir path) {
  makeMissingDirectories(path, nullptr);
}

uint32_t roundUp(uint32_t value, uint32_t multiple) {
  if (multiple == 0 || value % multiple == 0) {
    return value;
  }
  return value + multiple - value % multiple;
}

FileBin::FileBin() {}

FileBin::FileBin(const char* path, const bool& lowerCase, const PathKind& kind)
    : Dir(path, lowerCase, kind) {}

FileBin::FileBin(const String& path, const PathKind& kind) : Dir(path, kind) {}

FileBin::FileBin(const Dir& path) : Dir(path) {}

FileBin::FileBin(const FileBin& other) : Buffer(other), Dir(other) {}

FileBin::~FileBin() {}

bool FileBin::readRange(uint64_t offset, uint64_t length, bool keep) {
  uint32_t present = keep ? size : 0;
  ReadRange range;
  if (!beginRead(ownPath(), offset, length, present, range)) {
    return false;
  }
  noteChange();  // the bytes read go over the contents, even when the read fails
  uint64_t needed = uint64_t(present) + range.length;
  if (capacity <= needed) {
    if (keep) {
      reallocate(needed + 1);
    } else {
      replaceBlock(needed + 1);
    }
  }
  if (!finishRead(ownPath(), range, data + present)) {
    return false;
  }
  size = static_cast<uint32_t>(needed);
  ErrorState.code = noError;
  return true;
}

bool FileBin::readAt(uint64_t offset, uint64_t length) {
  return readRange(offset, length, false);
}

bool FileBin::appendAt(uint64_t offset, uint64_t length) {
  return readRange(offset, length, true);
}

uint64_t FileBin::fileSize() {
  return fileLength(ownPath());
}

bool FileBin::resizeFile(uint32_t length) {
  return Quendral::resizeFile(ownPath(), length);
}

bool FileBin::write(const char* target, WritePlace place, uint64_t offset, uint32_t from,
                    uint32_t length) {
  return writeBytes(target, place, offset, data, size, from, length);
}

bool FileBin::writeInto(const char* target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target, writeAtOffset, offset, from, length);
}

bool FileBin::writeInto(const String& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.text(), writeAtOffset, offset, from, length);
}

bool FileBin::writeInto(const Dir& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.pathText().text(), writeAtOffset, offset, from, length);
}

bool FileBin::writeInto(const FileBin& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.ownPath(), writeAtOffset, offset, from, length);
}

bool FileBin::writeInto(uint64_t offset, uint32_t from, uint32_t length) {
  return write(ownPath(), writeAtOffset, offset, from, length);
}

bool FileBin::save(const char* target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target, writeFresh, offset, from, length);
}

bool FileBin::save(const String& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.text(), writeFresh, offset, from, length);
}

bool FileBin::save(const Dir& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.pathText().text(), writeFresh, offset, from, length);
}

bool FileBin::save(const FileBin& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.ownPath(), writeFresh, offset, from, length);
}

bool FileBin::save(uint64_t offset, uint32_t from, uint32_t length) {
  return write(ownPath(), writeFresh, offset, from, length);
}

bool FileBin::appendTo(const char* target, uint32_t from, uint32_t length) {
  return write(target, writeAtEnd, 0, from, length);
}

bool FileBin::appendTo(const String& target, uint32_t from, uint32_t length) {
  return write(target.text(), writeAtEnd, 0, from, length);
}

bool FileBin::appendTo(const Dir& target, uint32_t from, uint32_t length) {
  return write(target.pathText().text(), writeAtEnd, 0, from, length);
}

bool FileBin::appendTo(const FileBin& target, uint32_t from, uint32_t length) {
  return write(target.ownPath(), writeAtEnd, 0, from, length);
}

bool FileBin::appendTo(uint32_t from, uint32_t length) {
  return write(ownPath(), writeAtEnd, 0, from, length);
}

void FileBin::makeDirectories() {
  Quendral::makeDirectories(static_cast<const Dir&>(*this));
}

bool FileBin::copyTo(const char* destination) {
  Dir target(destination, false, detect);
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

bool FileBin::copyTo(const String& destination) {
  return copyTo(destination.text());
}

bool FileBin::copyTo(const Dir& destination) {
  return copyTo(destination.pathText().text());
}

bool FileBin::copyTo(const FileBin& destination) {
  return copyTo(destination.ownPath());
}

bool FileBin::backup() {
  String target(path);
  target.append(".bak");
  return copyTo(target);
}

void FileBin::padToMultiple(uint32_t n) {
  uint32_t padded = roundUp(size, n);
  if (padded > size) {
    Buffer::resize(padded);
  }
}

bool FileBin::nextFile(const char* pattern, uint8_t pathForm, const char* dirText,
                       Dir* relativePath, uint8_t topLevelOnly) {
  return walk.step(*this, pattern, pathForm, dirText, relativePath, topLevelOnly);
}

FileBin& FileBin::operator=(const Dir& other) {
  Dir::operator=(other);
  return *this;
}

FileBin& FileBin::operator=(const Buffer& other) {
  Buffer::assign(other);
  return *this;
}

FileBin& FileBin::operator=(const FileBin& other) {
  Buffer::assign(other);
  Dir::operator=(other);
  return *this;
}

FileBin& FileBin::operator+=(const Dir& other) {
  Dir::append(other);
  return *this;
}

FileBin& FileBin::operator+=(const Buffer& other) {
  Buffer::append(other);
  return *this;
}

FileBin& FileBin::operator-=(int n) {
  Dir::removeLast(n);
  return *this;
}

bool FileBin::operator==(const Dir& other) const {
  return static_cast<const Dir&>(*this) == other;
}

bool FileBin::operator==(const Buffer& other) const {
  return Buffer::operator==(other);
}

bool FileBin::operator==(const FileBin& other) const {
  return Buffer::operator==(static_cast<const Buffer&>(other));
}

Buffer FileBin::operator+(const Buffer& other) const {
  return Buffer::operator+(other);
}

}  // namespace Quendral

/*
 * Moves byte ranges between a memory block and disk files, and pads, compares or joins the bytes
 * held. Reads pass through readRange, which opens the file and checks the range with beginRead,
 * makes room in the block and lets finishRead fill it and close the file. Writes pass through
 * write, whose overloads differ only in where the target's path comes from and which WritePlace
 * they hand to writeBytes. Path and contents are separate states: changing one leaves the other
 * alone until a read or write joins them.
 */
#include "files/file_bin.h"

#include "error/error_state.h"
#include "files/make_directories.h"

namespace Quendral {

// The null argument asks for no record of the directories made, so they cannot be taken back here
// as a failed write does with its own.
void makeDirectories(Dir path) {
  makeMissingDirectories(path, nullptr);
}

// For example, 10 and 4 leave remainder 2 and give 10 + 4 - 2 = 12. Near the top of the range the
// sum wraps to less than value: 0xFFFFFFFF and 4 give 0.
uint32_t roundUp(uint32_t value, uint32_t multiple) {
  // Zero has to be tested first, since a remainder by zero is undefined.
  if (multiple == 0 || value % multiple == 0) {
    return value;
  }
  return value + multiple - value % multiple;
}

FileBin::FileBin() {}

FileBin::FileBin(const char* path, const bool& lowerCase, const PathKind& kind)
    : DiskFile(path, lowerCase, kind) {}

FileBin::FileBin(const String& path, const PathKind& kind) : DiskFile(path, kind) {}

FileBin::FileBin(const Dir& path) : DiskFile(path) {}

FileBin::FileBin(const FileBin& other) : Buffer(other), DiskFile(other) {}

FileBin::~FileBin() {}

bool FileBin::readRange(uint64_t offset, uint64_t length, bool keep) {
  uint32_t present = keep ? size : 0;
  ReadRange range;
  // A failure up to here leaves block and size untouched, and beginRead has already closed the
  // file and recorded the error.
  if (!beginRead(ownPath(), offset, length, present, range)) {
    return false;
  }
  noteChange();  // the bytes read go over the contents, even when the read fails
  uint64_t needed = uint64_t(present) + range.length;
  // With 100 bytes present and 50 to append, needed is 150, so a capacity of 150 still grows to
  // 151. Only an appending read must carry the old bytes over to the new block.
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
  // The cast loses nothing, because beginRead has held present plus length to readLimit. The size
  // moves only once the bytes have arrived.
  size = static_cast<uint32_t>(needed);
  // beginRead and finishRead record failures only, so success is recorded here.
  ErrorState.code = noError;
  return true;
}

bool FileBin::readAt(uint64_t offset, uint64_t length) {
  return readRange(offset, length, false);
}

bool FileBin::appendAt(uint64_t offset, uint64_t length) {
  return readRange(offset, length, true);
}

// With 10 bytes held, from 4 and length 0 write the last 6, from 10 writes none but still opens
// the target, and from 11 is refused before anything is opened.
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

// The target is emptied on opening, so a write that fails later has already lost the old file; a
// bad contents range is caught before that.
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

// The 0 is a filler: for writeAtEnd the position is the file's length, looked up after opening.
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

// Copies what is on disk under the own path, so changes to the contents that were not written out
// are not in the copy.
bool FileBin::copyTo(const FileBin& destination) {
  return copyTo(destination.ownPath());
}

void FileBin::padToMultiple(uint32_t n) {
  uint32_t padded = roundUp(size, n);
  // Also skips a rounded size that wrapped, which is below size and would otherwise cut the
  // contents.
  if (padded > size) {
    Buffer::resize(padded);
  }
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
  DiskFile::operator=(other);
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
  // The cast selects Dir's comparison; without it this operator would call itself endlessly.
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

/*
 * Pairs a text in memory with the file named by the object's own path. Reads meet in readRange,
 * which replaces or extends the text, and the disk writes of the text meet in write; the public
 * overloads only turn their target into path text and select where the bytes go. The text has to
 * end with a zero at data[size], and bytes that hold a zero are refused on reading.
 */
#include "files/file_txt.h"

#include <cstring>

#include "core/console.h"
#include "error/error_state.h"
#include "files/file_bin.h"

namespace Quendral {

FileTxt::FileTxt() {}

FileTxt::FileTxt(const char* path, const bool& lowerCase, const PathKind& kind)
    : DiskFile(path, lowerCase, kind) {}

FileTxt::FileTxt(const Dir& path) : DiskFile(path) {}

FileTxt::FileTxt(const String& path, const PathKind& kind) : DiskFile(path, kind) {}

// Both bases are named because a base left out here would be default-constructed, and the text or
// the path would be lost.
FileTxt::FileTxt(const FileTxt& other)
    : StringExp(static_cast<const StringExp&>(other)), DiskFile(other) {}

FileTxt::~FileTxt() {}

// The bytes go to the start of the text, or behind it when `keep` is set. The range is settled
// first, then room is made, and only then is the text written over.
bool FileTxt::readRange(uint64_t offset, uint64_t length, bool keep) {
  uint32_t present = keep ? size : 0;
  ReadRange range;
  if (!beginRead(ownPath(), offset, length, present, range)) {
    return false;
  }
  noteChange();  // the bytes read go over the text, even when the read fails
  // Added in 64 bits so that the sum cannot wrap. With 10 bytes kept and 15 read, `needed` is 25
  // and the capacity must be at least 26, one more for the terminating zero.
  uint64_t needed = uint64_t(present) + range.length;
  if (capacity <= needed) {
    reallocate(needed + 1);
  }
  bool read = finishRead(ownPath(), range, data + present);
  // Only the new bytes are searched, and only after a read that succeeded.
  bool text = read && std::memchr(data + present, 0, range.length) == nullptr;
  // The size grows only here, so a refused append leaves its bytes beyond the end of the old text.
  if (text) {
    size = static_cast<uint32_t>(needed);
  } else if (read && !keep) {
    // The bytes read lie over the old text: none of it is left to keep.
    size = 0;
  }
  // A failed read may have overwritten the terminating zero.
  data[size] = 0;
  if (!text) {
    // Only bytes that were read but hold a zero get their code here; after a failed read the code
    // is left as it stands.
    if (read) {
      setFileError(FileError::notText, ownPath());
    }
    return false;
  }
  ErrorState.code = noError;
  return true;
}

bool FileTxt::readAt(uint64_t offset, uint64_t length) {
  return readRange(offset, length, false);
}

bool FileTxt::appendAt(uint64_t offset, uint64_t length) {
  return readRange(offset, length, true);
}

bool FileTxt::write(const char* target, WritePlace place, uint64_t offset, uint32_t from,
                    uint32_t length) {
  // `size` does not count the terminating zero, so the zero stays out of the file.
  return writeBytes(target, place, offset, data, size, from, length);
}

bool FileTxt::writeInto(const char* target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target, writeWithinFile, offset, from, length);
}

bool FileTxt::writeInto(const String& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.text(), writeWithinFile, offset, from, length);
}

bool FileTxt::writeInto(const Dir& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.pathText().text(), writeWithinFile, offset, from, length);
}

// Only the target's path is used; its text plays no part.
bool FileTxt::writeInto(const FileTxt& target, uint64_t offset, uint32_t from, uint32_t length) {
  return write(target.ownPath(), writeWithinFile, offset, from, length);
}

bool FileTxt::writeInto(uint64_t offset, uint32_t from, uint32_t length) {
  return write(ownPath(), writeWithinFile, offset, from, length);
}

bool FileTxt::save(const char* target, uint32_t start, uint32_t length) {
  // The offset is 0 because a fresh file is filled from its start.
  return write(target, writeFresh, 0, start, length);
}

bool FileTxt::save(const String& target, uint32_t start, uint32_t length) {
  return write(target.text(), writeFresh, 0, start, length);
}

bool FileTxt::save(const Dir& target, uint32_t start, uint32_t length) {
  return write(target.pathText().text(), writeFresh, 0, start, length);
}

bool FileTxt::save(const FileTxt& target, uint32_t start, uint32_t length) {
  return write(target.ownPath(), writeFresh, 0, start, length);
}

bool FileTxt::save(uint32_t start, uint32_t length) {
  return write(ownPath(), writeFresh, 0, start, length);
}

bool FileTxt::appendTo(const char* target, uint32_t from, uint32_t length) {
  // writeAtEnd settles the position, so the offset is just passed as 0.
  return write(target, writeAtEnd, 0, from, length);
}

bool FileTxt::appendTo(const String& target, uint32_t from, uint32_t length) {
  return write(target.text(), writeAtEnd, 0, from, length);
}

bool FileTxt::appendTo(const Dir& target, uint32_t from, uint32_t length) {
  return write(target.pathText().text(), writeAtEnd, 0, from, length);
}

bool FileTxt::appendTo(const FileTxt& target, uint32_t from, uint32_t length) {
  return write(target.ownPath(), writeAtEnd, 0, from, length);
}

bool FileTxt::appendTo(uint32_t from, uint32_t length) {
  return write(ownPath(), writeAtEnd, 0, from, length);
}

bool FileTxt::copyTo(const FileTxt& destination) {
  // Path text selects DiskFile's copy, which works on the file on disk and not on the text in
  // memory.
  return copyTo(destination.ownPath());
}

void FileTxt::padToMultiple(uint32_t n) {
  uint32_t oldSize = size;
  // For a size of 5 and n of 4 this gives 8, so three blanks are added below.
  uint32_t padded = roundUp(oldSize, n);
  if (padded == oldSize) {
    return;
  }
  // The length is set first, since the blanks need room in the buffer.
  setLength(padded);
  std::memset(data + oldSize, ' ', padded - oldSize);
}

void FileTxt::print() const {
  // The namespace is spelled out because the member of the same name hides the console function.
  Quendral::print(static_cast<const String&>(*this));
}

void FileTxt::printTranslated() const {
  Quendral::printTranslated(static_cast<const String&>(*this));
}

FileTxt& FileTxt::operator=(const FileTxt& other) {
  StringExp::operator=(other);
  DiskFile::operator=(other);
  return *this;
}

FileTxt& FileTxt::operator=(const Dir& other) {
  // Only the path is assigned; the text stays, now paired with another file.
  Dir::operator=(other);
  return *this;
}

FileTxt& FileTxt::operator+=(const char* text) {
  Dir::append(text);
  return *this;
}

FileTxt& FileTxt::operator-=(int n) {
  Dir::removeLast(n);
  return *this;
}

bool FileTxt::operator==(const Dir& other) const {
  // The cast selects Dir's comparison; without it this operator would call itself without end.
  return static_cast<const Dir&>(*this) == other;
}

bool FileTxt::operator==(const String& other) const {
  return textEquals(*this, other);
}

}  // namespace Quendral

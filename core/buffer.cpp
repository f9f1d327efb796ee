/*
 * Keeps a growable block of bytes that its Buffer owns, with little- and big-endian access,
 * insertion, overwriting and a UTF-16 conversion. Writes go through prepareWrite or insertBytes,
 * which grow the block and fill any gap with zeros; reallocate and replaceBlock change its
 * capacity. Positions and counts are 32-bit, so sums are made in 64 bits and a block too large for
 * them ends the program. Failed allocations end in outOfMemory, which does not return, so callers
 * have no error to handle. Any call that grows a buffer may move its block.
 */
#include "core/buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/console.h"
#include "core/string.h"

namespace Quendral {

// As waitForKey, without its conversions, which would allocate.
void outOfMemory() {
  fputs("\nError: Not enough memory to go on.", stdout);
  PauseKind kind = pauseKind();
  // The prompt is printed for toldPause alone, while any kind but noPause waits for a key.
  if (kind == toldPause)
    fputs(pausePrompt, stdout);
  fflush(stdout);
  if (kind != noPause)
    getchar();
  exit(1);
}

// A failed `new` calls the handler, which exits, so no std::bad_alloc reaches the callers.
void stopOnFailedNew() {
  std::set_new_handler(outOfMemory);
}

// Dividing avoids the overflow it looks for: with a 32-bit size_t, 1073741824 items of 8 bytes
// exceed the limit of 536870911 and stop the program, where the product would wrap to 0.
size_t blockBytes(uint64_t count, size_t each) {
  if (each != 0 && count > SIZE_MAX / each) {
    outOfMemory();
  }
  return size_t(count) * each;
}

namespace {

// The bytes are left unset. `n` must not be 0, for which malloc may return null without being out
// of memory.
uint8_t* allocateBlock(uint32_t n) {
  void* block = malloc(n);
  if (block == nullptr) {
    outOfMemory();
  }
  return static_cast<uint8_t*>(block);
}

// The block of an empty buffer: one zero byte, so that `data` is not null and reads as an empty
// text.
uint8_t* allocateFresh() {
  void* block = calloc(1, 1);
  if (block == nullptr) {
    outOfMemory();
  }
  return static_cast<uint8_t*>(block);
}

}  // namespace

Buffer::Buffer() : data(allocateFresh()), size(0), capacity(1), changes(0) {}

// The capacity is exactly `count`, so insertBytes fills the block without growing it and no spare
// byte follows the content.
Buffer::Buffer(const uint8_t* bytes, uint32_t count)
    : data(nullptr), size(0), capacity(count), changes(0) {
  if (count == 0) {
    data = allocateFresh();
    capacity = 1;
    return;
  }
  data = allocateBlock(count);
  insertBytes(bytes, 0, count, 0);
}

// Reserves room while the size stays 0. Only the first byte is set.
Buffer::Buffer(uint32_t blockBytes)
    : data(allocateBlock(blockBytes != 0 ? blockBytes : 1)),
      size(0),
      capacity(blockBytes != 0 ? blockBytes : 1),
      changes(0) {
  data[0] = 0;
}

// Takes over the capacity as well as the content, and zeros the room after it, which malloc leaves
// unset.
Buffer::Buffer(const Buffer& other)
    : data(allocateBlock(other.capacity)), size(other.size), capacity(other.capacity), changes(0) {
  memcpy(data, other.data, size);
  memset(data + size, 0, capacity - size);
}

Buffer& Buffer::operator=(const Buffer& other) {
  if (this == &other) {
    return *this;
  }
  uint8_t* block = allocateBlock(other.capacity);
  memcpy(block, other.data, other.size);
  memset(block + other.size, 0, other.capacity - other.size);
  free(data);
  data = block;
  size = other.size;
  capacity = other.capacity;
  noteChange();
  return *this;
}

Buffer::~Buffer() {
  free(data);
}

// A count of 0 asks for everything from srcPos on, and `count` comes back as what can be had. With
// 10 bytes available, position 8 and count 5 give 2 and rangeCut; position 10 gives rangeMissing
// for count 5, but rangeWhole with 0 bytes for count 0.
Buffer::RangeFit Buffer::fitRange(uint32_t available, uint32_t srcPos, uint32_t& count) {
  if (count == 0) {
    if (srcPos > available) {
      return rangeMissing;
    }
    count = available - srcPos;
    return rangeWhole;
  }
  if (uint64_t(srcPos) + count <= available) {
    return rangeWhole;
  }
  if (srcPos >= available) {
    return rangeMissing;
  }
  count = available - srcPos;
  return rangeCut;
}

// Keeps the content but leaves added bytes unset and `size` alone: the caller zeros what it takes
// into use.
void Buffer::reallocate(uint64_t newCapacity) {
  if (newCapacity > UINT32_MAX) {
    outOfMemory();
  }
  void* block = realloc(data, newCapacity);
  if (block == nullptr) {
    outOfMemory();
  }
  data = static_cast<uint8_t*>(block);
  capacity = uint32_t(newCapacity);
}

// A large block starts on a cache line, not where the C library puts large
// blocks (16 bytes into a page): on some processors the kernel copies file
// data into a block that starts there several times slower.
void Buffer::replaceBlock(uint64_t newCapacity) {
#ifndef _WIN32
  const uint64_t largeBlock = 128 * 1024;
  if (newCapacity >= largeBlock) {
    void* block = nullptr;
    if (newCapacity > UINT32_MAX || posix_memalign(&block, 64, newCapacity) != 0) {
      outOfMemory();
    }
    // The new capacity must not be below `size`, or this would write past the block.
    memset(block, 0, size);  // the old bytes are not kept, but still counted
    free(data);
    data = static_cast<uint8_t*>(block);
    capacity = uint32_t(newCapacity);
    return;
  }
#endif
  reallocate(newCapacity);
}

// Compares addresses as integers, since ordering pointers into different blocks has no defined
// result. The whole capacity counts, not just the bytes in use.
bool Buffer::overlapsBlock(const uint8_t* p, uint32_t count) const {
  uintptr_t first = reinterpret_cast<uintptr_t>(p);
  uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  return count != 0 && first < begin + capacity && first + count > begin;
}

// A read that does not fit gives 0, which looks the same as a stored 0. In 32 bits, position
// 4294967295 plus 2 would wrap to 1 and pass the test.
uint16_t Buffer::getU16(uint32_t pos) const {
  if (uint64_t(pos) + 2 > size) {
    return 0;
  }
  return uint16_t(data[pos] | data[pos + 1] << 8);
}

uint32_t Buffer::getU32(uint32_t pos) const {
  if (uint64_t(pos) + 4 > size) {
    return 0;
  }
  return uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
         uint32_t(data[pos + 3]) << 24;
}

uint16_t Buffer::getU16BE(uint32_t pos) const {
  if (uint64_t(pos) + 2 > size) {
    return 0;
  }
  return uint16_t(data[pos] << 8 | data[pos + 1]);
}

uint32_t Buffer::getU32BE(uint32_t pos) const {
  if (uint64_t(pos) + 4 > size) {
    return 0;
  }
  return uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
         uint32_t(data[pos + 3]);
}

// True when the bytes were there already; false means that the buffer grew, not that the write
// failed. With size 3, a write of 2 bytes at 5 makes the size 7 and zeros bytes 3 to 6, so the gap
// reads as 0.
bool Buffer::prepareWrite(uint32_t pos, uint32_t width) {
  noteChange();
  uint64_t end = uint64_t(pos) + width;
  if (end <= size) {
    return true;
  }
  uint32_t oldSize = size;
  reallocate(end + 1);
  memset(data + oldSize, 0, end - oldSize);
  size = uint32_t(end);
  return false;
}

bool Buffer::setCharAt(char c, uint32_t pos) {
  return setU8(static_cast<uint8_t>(c), pos);
}

bool Buffer::setU8(uint8_t value, uint32_t pos) {
  // Comes before `data` is used, as it may move the block.
  bool inPlace = prepareWrite(pos, 1);
  data[pos] = value;
  return inPlace;
}

bool Buffer::setU16(uint16_t value, uint32_t pos) {
  bool inPlace = prepareWrite(pos, 2);
  data[pos] = uint8_t(value);
  data[pos + 1] = uint8_t(value >> 8);
  return inPlace;
}

bool Buffer::setU32(uint32_t value, uint32_t pos) {
  bool inPlace = prepareWrite(pos, 4);
  for (uint32_t i = 0; i < 4; i++) {
    data[pos + i] = uint8_t(value >> (8 * i));
  }
  return inPlace;
}

bool Buffer::setU16BE(uint16_t value, uint32_t pos) {
  bool inPlace = prepareWrite(pos, 2);
  data[pos] = uint8_t(value >> 8);
  data[pos + 1] = uint8_t(value);
  return inPlace;
}

// Stores 0x11223344 as 11 22 33 44, where setU32 stores 44 33 22 11.
bool Buffer::setU32BE(uint32_t value, uint32_t pos) {
  bool inPlace = prepareWrite(pos, 4);
  for (uint32_t i = 0; i < 4; i++) {
    data[pos + i] = uint8_t(value >> (24 - 8 * i));
  }
  return inPlace;
}

void Buffer::clear() {
  free(data);
  data = allocateFresh();
  size = 0;
  capacity = 1;
  noteChange();
}

void Buffer::resize(uint32_t n) {
  noteChange();
  uint32_t oldSize = size;
  // Fits the block to n bytes and one spare, so shrinking gives memory back too.
  if (capacity != uint64_t(n) + 1) {
    reallocate(uint64_t(n) + 1);
  }
  if (n > oldSize) {
    memset(data + oldSize, 0, n - oldSize);
  }
  size = n;
}

// A count that runs past the end cuts the tail off: of 10 bytes, erasing 5 at 8 leaves 8. False
// when the position is at or past the end and the count is not 0.
bool Buffer::erase(uint32_t pos, uint32_t count) {
  noteChange();
  if (uint64_t(pos) + count <= size) {
    memmove(data + pos, data + pos + count, size - pos - count);
    size -= count;
    return true;
  }
  if (pos >= size) {
    return false;
  }
  size = pos;
  return true;
}

void Buffer::insertBytes(const uint8_t* src, uint32_t pos, uint32_t count, uint32_t srcPos) {
  if (count != 0 && overlapsBlock(src + srcPos, count)) {
    // The source lives in this block, which may move or shift: insert a copy.
    Buffer copy(src + srcPos, count);
    insertBytes(copy.data, pos, count, 0);
    return;
  }
  noteChange();
  // Inserting 2 bytes at 5 into 3 bytes gives 7: the gap counts as content and is zeroed below. A
  // sum past 32 bits exceeds any capacity, so reallocate stops it.
  uint64_t newSize = (pos <= size ? uint64_t(size) : uint64_t(pos)) + count;
  if (newSize > capacity) {
    reallocate(newSize + 1);
  }
  if (pos > size) {
    memset(data + size, 0, pos - size);
  } else {
    memmove(data + pos + count, data + pos, size - pos);
  }
  if (count != 0) {
    memcpy(data + pos, src + srcPos, count);
  }
  size = uint32_t(newSize);
}

// False also when the range was cut, though the bytes that could be had are inserted.
bool Buffer::insert(const Buffer& src, uint32_t pos, uint32_t count, uint32_t srcPos) {
  RangeFit fit = fitRange(src.size, srcPos, count);
  if (fit == rangeMissing) {
    return false;
  }
  insertBytes(src.data, pos, count, srcPos);
  return fit == rangeWhole;
}

bool Buffer::overwrite(const Buffer& src, uint32_t pos, uint32_t count, uint32_t srcPos) {
  RangeFit fit = fitRange(src.size, srcPos, count);
  if (fit == rangeMissing) {
    return false;
  }
  bool inPlace = overwriteBytes(src.data, pos, count, srcPos);
  return inPlace && fit == rangeWhole;
}

bool Buffer::overwriteBytes(const uint8_t* src, uint32_t pos, uint32_t count, uint32_t srcPos) {
  uint64_t end = uint64_t(pos) + count;
  if (end > size && overlapsBlock(src + srcPos, count)) {
    // Growing moves the block the source lives in: copy from a copy.
    Buffer copy(src + srcPos, count);
    return overwriteBytes(copy.data, pos, count, 0);
  }
  bool inPlace = prepareWrite(pos, count);
  if (count != 0) {
    // Source and target may overlap inside this block when nothing grew, which memcpy would not
    // allow.
    memmove(data + pos, src + srcPos, count);
  }
  return inPlace;
}

// Stops at a zero byte, after `count` bytes (0: no limit) or at the end, so `dest` needs room for
// one byte more than that. A position past the content returns null and leaves `dest` untouched.
char* Buffer::copyTextOut(char* dest, uint32_t pos, uint32_t count) const {
  if (dest == nullptr || pos >= size) {
    return nullptr;
  }
  uint32_t limit = size - pos;
  if (count != 0 && count < limit) {
    limit = count;
  }
  uint32_t n = 0;
  while (n < limit && data[pos + n] != 0) {
    dest[n] = static_cast<char>(data[pos + n]);
    n++;
  }
  dest[n] = 0;
  return dest;
}

// Takes ownership: the block must come from malloc, as it is later freed or reallocated here.
// Passing the buffer's own block is allowed; it is then not freed first, and with n 0 it is freed
// just once, below.
void Buffer::attach(uint8_t* block, uint32_t n) {
  noteChange();
  if (block != data) {
    free(data);
  }
  if (block == nullptr || n == 0) {
    if (block != nullptr) {
      free(block);
    }
    data = allocateFresh();
    size = 0;
    capacity = 1;
    return;
  }
  data = block;
  size = n;
  capacity = n;
}

Buffer& Buffer::copyTextInto(Buffer& other, uint32_t pos, uint32_t count) const {
  uint32_t n = 0;
  if (pos < size) {
    uint32_t limit = size - pos;
    if (count != 0 && count < limit) {
      limit = count;
    }
    while (n < limit && data[pos + n] != 0) {
      n++;
    }
  }
  other.overwriteBytes(data, 0, n, pos);
  // Overwriting can only lengthen `other`, so its size is cut to the text here. The zero stored
  // after the text is not counted in it.
  other.size = n;
  other.noteChange();
  if (other.capacity <= n) {
    other.reallocate(uint64_t(n) + 1);
  }
  other.data[n] = 0;
  return other;
}

Buffer& Buffer::assign(const Buffer& other) {
  if (this == &other) {
    return *this;
  }
  // Unlike operator=, this keeps the buffer's own block when it is large enough.
  size = 0;
  insertBytes(other.data, 0, other.size, 0);
  return *this;
}

Buffer& Buffer::append(const Buffer& other) {
  // Appending a buffer to itself works, because insertBytes copies a source that lies in its own
  // block.
  insert(other, size, 0, 0);
  return *this;
}

void Buffer::dropTail(uint32_t n) {
  noteChange();
  size = n > size ? 0 : size - n;
}

bool Buffer::operator==(const Buffer& other) const {
  return size == other.size && memcmp(data, other.data, size) == 0;
}

Buffer Buffer::operator+(const Buffer& other) const {
  Buffer result(*this);
  result.insert(other, result.size, 0, 0);
  return result;
}

Buffer Buffer::operator-(uint32_t n) const {
  Buffer result(*this);
  result.dropTail(n);
  return result;
}

// Units below 0xFF become one byte each; others leave 0xFF in the text and their value in `wide`.
// After the mark, 0x0041 and 0x20AC give the text 41 FF and the wide bytes AC 20. An odd last byte
// is dropped.
bool Buffer::decodeUtf16(String& out, Buffer& wide) const {
  if (size < 2 || getU16(0) != 0xFEFF) {
    return false;
  }
  uint32_t units = (size - 2) / 2;
  String text;
  text.setLength(units);
  Buffer wider;
  for (uint32_t i = 0; i < units; i++) {
    uint16_t unit = getU16(2 + 2 * i);
    if (unit < 0xFF) {
      text.setCharAt(static_cast<char>(unit), i);
      continue;
    }
    // 0xFF itself goes to the wide list too, so that every 0xFF byte of the
    // text has its unit there.
    text.setCharAt(static_cast<char>(0xFF), i);
    wider.setU16(unit, wider.size);
  }
  out.assign(text);
  wide.append(wider);
  return true;
}

// The reverse of decodeUtf16: each 0xFF byte takes the next unit of `wide`, counted from its
// start. When they run out, 0 is written and the result is false, but the text is still encoded to
// its end.
bool Buffer::encodeUtf16(const String& text, const Buffer& wide) {
  uint32_t count = text.getSize();
  uint64_t encodedSize = 2 + 2 * uint64_t(count);
  // resize needs one byte more than the size, which must still fit in 32 bits.
  if (encodedSize >= UINT32_MAX) {
    outOfMemory();
  }
  Buffer encoded;
  encoded.resize(uint32_t(encodedSize));
  encoded.setU16(0xFEFF, 0);
  bool complete = true;
  uint32_t next = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint16_t unit = text.getU8(i);
    if (unit == 0xFF) {
      if (uint64_t(next) + 2 <= wide.size) {
        unit = wide.getU16(next);
        next += 2;
      } else {
        unit = 0;
        complete = false;
      }
    }
    encoded.setU16(unit, 2 + 2 * i);
  }
  // Built apart and assigned last, so `wide` may be this very buffer.
  assign(encoded);
  return complete;
}

}  // namespace Quendral

// Buffer: a growable heap block of bytes and the number of bytes in use.
//
// Growth is exact: when the block must grow it is reallocated to the new size
// plus one spare byte. Typed reads never fail (0 outside the used bytes);
// writes past the end grow the buffer and report false. Positions and counts
// are unsigned 32-bit byte offsets. Each Buffer owns its block alone.
#ifndef CORE_BUFFER_H_
#define CORE_BUFFER_H_

#include <cstddef>
#include <cstdint>

namespace Quendral {

// Ends the program when a heap block cannot be had, as every failure ends:
// "Error: Not enough memory to go on." on a line of its own, a wait for a
// key, status 1. Nothing is allocated on the way.
[[noreturn]] void outOfMemory();
// Makes a failed operator new (std::vector, std::string and the like) end
// the program through outOfMemory instead of an abort.
void stopOnFailedNew();
// The bytes of a block of count items of `each` bytes; ends the program
// through outOfMemory when this address space cannot hold them (a count
// read from outside can be that large in the 32-bit program).
size_t blockBytes(uint64_t count, size_t each);

class String;

class Buffer {
 public:
  // Fresh state: a block of one zero byte, size 0, capacity 1.
  Buffer();
  // A block of exactly count bytes holding a copy of bytes (count 0: fresh state).
  Buffer(const uint8_t* bytes, uint32_t count);
  Buffer(const Buffer& other);
  // Copies other into a new block; the old block is released.
  Buffer& operator=(const Buffer& other);
  virtual ~Buffer();

  uint32_t getSize() const { return size; }
  uint32_t getCapacity() const { return capacity; }

  // Reads: 0 unless the value lies wholly inside the used bytes.
  uint8_t getU8(uint32_t pos) const { return pos < size ? data[pos] : 0; }
  uint16_t getU16(uint32_t pos) const;
  uint32_t getU32(uint32_t pos) const;
  uint16_t getU16BE(uint32_t pos) const;
  uint32_t getU32BE(uint32_t pos) const;
  char charAt(uint32_t pos) const { return static_cast<char>(getU8(pos)); }

  // Writes: true when done in place; past the end the buffer grows to
  // pos + width (block pos + width + 1 bytes, zero-filled gap) and the result is false.
  bool setCharAt(char c, uint32_t pos);
  bool setU8(uint8_t value, uint32_t pos);
  bool setU16(uint16_t value, uint32_t pos);
  bool setU32(uint32_t value, uint32_t pos);
  bool setU16BE(uint16_t value, uint32_t pos);
  bool setU32BE(uint32_t value, uint32_t pos);

  // data + pos, unchecked.
  uint8_t* dataAt(uint32_t pos) { return data + pos; }
  const uint8_t* dataAt(uint32_t pos) const { return data + pos; }

  // Releases the block and returns to the fresh state.
  void clear();
  // size = n; the block is made exactly n + 1 bytes (new bytes are zero).
  void resize(uint32_t n);
  // Removes count bytes at pos, cut at the end; the block is kept. False, changing
  // nothing, when nothing lies at pos (pos past the end, or at it with count > 0).
  bool erase(uint32_t pos, uint32_t count);
  // Inserts count bytes of src (from srcPos) at pos; a gap past the end is zero-filled.
  void insertBytes(const uint8_t* src, uint32_t pos, uint32_t count, uint32_t srcPos);
  // Inserts a range of src (count 0: up to its end). False when the range was not whole.
  bool insert(const Buffer& src, uint32_t pos, uint32_t count, uint32_t srcPos);
  // Copies a range of src over the bytes from pos, growing when needed. True only
  // when the range was whole and no growth happened.
  bool overwrite(const Buffer& src, uint32_t pos, uint32_t count, uint32_t srcPos);
  // As overwrite from a raw array; false when it had to grow.
  bool overwriteBytes(const uint8_t* src, uint32_t pos, uint32_t count, uint32_t srcPos);
  // Copies the text at pos (up to a zero byte, count bytes, or size) into dest and
  // terminates it. Null when dest is null or pos >= size.
  char* copyTextOut(char* dest, uint32_t pos, uint32_t count) const;

  // Takes ownership of a malloc'd block of n bytes: the old block is released and
  // size = capacity = n. A null block gives the fresh state.
  void attach(uint8_t* block, uint32_t n);
  // size = 0; the block is kept.
  void empty() {
    size = 0;
    noteChange();
  }
  // Writes the text at pos (up to a zero byte, at most count bytes; count 0: up to
  // size) over the start of other, terminates it and makes it other's size.
  Buffer& copyTextInto(Buffer& other, uint32_t pos, uint32_t count) const;

  Buffer& assign(const Buffer& other);
  Buffer& append(const Buffer& other);
  // Drops the last n bytes (all of them when n > size); the block is kept.
  void dropTail(uint32_t n);

  bool operator==(const Buffer& other) const;
  bool operator!=(const Buffer& other) const { return !(*this == other); }
  Buffer operator+(const Buffer& other) const;
  Buffer operator-(uint32_t n) const;

  // This buffer as UTF-16LE with a byte-order mark: out gets one character per
  // unit (0xFF for a unit that is not a plain byte); every unit that gave 0xFF
  // is appended to wide. False, touching nothing, without the mark.
  bool decodeUtf16(String& out, Buffer& wide) const;
  // The inverse: each 0xFF byte of text takes the next unit of wide. False when
  // wide runs out (those units are written as 0).
  bool encodeUtf16(const String& text, const Buffer& wide);

 protected:
  // An empty Buffer whose block already holds blockBytes bytes (at least
  // one): a copy of known length is then made in one allocation, not two.
  explicit Buffer(uint32_t blockBytes);

  // How a requested source range [srcPos, srcPos + count) fits in `available`
  // bytes. Count 0 asks for everything from srcPos; a cut range has count lowered.
  enum RangeFit { rangeWhole, rangeCut, rangeMissing };
  static RangeFit fitRange(uint32_t available, uint32_t srcPos, uint32_t& count);

  // Reallocates the block to exactly newCapacity bytes (stops the program when
  // the block cannot be had).
  void reallocate(uint64_t newCapacity);
  // A block of newCapacity bytes for contents about to be replaced whole:
  // the old bytes are not copied (those counted by size read as zero).
  void replaceBlock(uint64_t newCapacity);
  // True when the count bytes at p lie (partly) inside this buffer's block.
  bool overlapsBlock(const uint8_t* p, uint32_t count) const;

  // Every operation that may change the contents (a byte or the size) counts
  // one change, so that what a derived class keeps about them (StringExp's
  // lines) can tell it went stale. Writes through dataAt are not counted.
  void noteChange() { ++changes; }
  uint64_t changeCount() const { return changes; }

  uint8_t* data;
  uint32_t size;
  uint32_t capacity;

 private:
  // Makes [pos, pos + width) part of the used bytes; false when it had to grow.
  bool prepareWrite(uint32_t pos, uint32_t width);

  uint64_t changes;
};

}  // namespace Quendral

#endif  // CORE_BUFFER_H_

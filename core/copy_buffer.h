// CopyBuffer: memory for the bytes a copy moves, on pages of its own, taken
// from the system at its first use and in one call (no fault on each page,
// no zeroing by the program; see Platform::allocateCopyBuffer). Copies from
// the system into it and out of it again run fastest there: a block that
// starts inside a page costs them about 5 %, a fault on each of its pages at
// the first chunk about 0.5 ms.
#ifndef CORE_COPY_BUFFER_H_
#define CORE_COPY_BUFFER_H_

#include <cstdint>

namespace Quendral {

class CopyBuffer {
 public:
  explicit CopyBuffer(uint32_t length = 0);
  ~CopyBuffer();

  // The buffer's bytes, taken at the first call; the end of the program
  // (outOfMemory) when the system has none.
  uint8_t* get();
  // A buffer of `length` bytes from the next get() on: the memory held is
  // given back unless it has that length already.
  void setLength(uint32_t length);

 private:
  CopyBuffer(const CopyBuffer&);
  CopyBuffer& operator=(const CopyBuffer&);

  void release();

  uint8_t* bytes;
  uint32_t bytesLength;
};

}  // namespace Quendral

#endif  // CORE_COPY_BUFFER_H_

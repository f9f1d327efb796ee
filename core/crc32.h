// The CRC-32 of zip, PNG and redump's lists: the reflected polynomial
// 0xEDB88320, started from all ones and inverted at the end.
#ifndef DISCGRAFT_CORE_CRC32_H
#define DISCGRAFT_CORE_CRC32_H

#include <cstddef>
#include <cstdint>

namespace Quendral {

class Crc32 {
 public:
  Crc32() : state(0xFFFFFFFFu) {}
  void update(const uint8_t* bytes, size_t length);
  // The CRC of every byte given so far.
  uint32_t value() const { return state ^ 0xFFFFFFFFu; }

 private:
  uint32_t state;
};

}  // namespace Quendral

#endif  // DISCGRAFT_CORE_CRC32_H

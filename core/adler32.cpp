#include "core/adler32.h"

namespace Quendral {

uint32_t adler32(uint32_t adler, const uint8_t* bytes, size_t length) {
  const uint32_t base = 65521;
  // 5552 bytes is the most that the sums take before they may overflow 32 bits.
  const size_t most = 5552;
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (length > 0) {
    size_t take = length < most ? length : most;
    length -= take;
    while (take-- > 0) {
      a += *bytes++;
      b += a;
    }
    a %= base;
    b %= base;
  }
  return b << 16 | a;
}

}  // namespace Quendral

// Numbers in the byte orders of the on-disc structures: little-endian, and
// the both-endian fields of ISO 9660 (little-endian, then big-endian).
#ifndef DISCGRAFT_DISC_BYTE_ORDER_H
#define DISCGRAFT_DISC_BYTE_ORDER_H

#include <cstdint>

namespace Quendral {

inline uint16_t readLittle16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readLittle32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t readBig32(const uint8_t* p) {
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

inline uint64_t readLittle64(const uint8_t* p) {
  return readLittle32(p) | uint64_t(readLittle32(p + 4)) << 32;
}

inline void writeLittle16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void writeLittle32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void writeLittle64(uint8_t* p, uint64_t value) {
  writeLittle32(p, static_cast<uint32_t>(value));
  writeLittle32(p + 4, static_cast<uint32_t>(value >> 32));
}

// An ISO 9660 both-endian 32-bit field: 8 bytes.
inline void writeBothEndian32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) {
    p[i] = static_cast<uint8_t>(value >> (8 * i));
    p[7 - i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_BYTE_ORDER_H

#include "core/crc32.h"

namespace Quendral {

namespace {

// Eight tables: table[k][b] is the CRC of the byte b followed by k zero
// bytes, so that eight bytes are folded at once.
struct Tables {
  Tables() {
    for (uint32_t b = 0; b < 256; b++) {
      uint32_t crc = b;
      for (int bit = 0; bit < 8; bit++)
        crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320u : 0);
      table[0][b] = crc;
    }
    for (uint32_t b = 0; b < 256; b++) {
      for (int k = 1; k < 8; k++)
        table[k][b] = (table[k - 1][b] >> 8) ^ table[0][table[k - 1][b] & 0xFF];
    }
  }
  uint32_t table[8][256];
};

// Made at the first checksum, not at every start of the program.
const Tables& crcTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

void Crc32::update(const uint8_t* bytes, size_t length) {
  const uint32_t(*t)[256] = crcTables().table;
  uint32_t crc = state;
  while (length >= 8) {
    uint32_t low = crc ^ (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    bytes += 8;
    length -= 8;
  }
  while (length-- > 0)
    crc = (crc >> 8) ^ t[0][(crc ^ *bytes++) & 0xFF];
  state = crc;
}

}  // namespace Quendral

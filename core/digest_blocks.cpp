/*
 * Keeps less than one block between calls; the low six bits of length tell how many bytes of
 * pending are in use.
 */
#include "core/digest_blocks.h"

#include <cstdio>
#include <cstring>

namespace Quendral {

void DigestBlocks::update(const uint8_t* bytes, size_t count) {
  size_t held = size_t(length & 63);
  length += count;
  if (held != 0) {
    size_t take = count < 64 - held ? count : 64 - held;
    memcpy(pending + held, bytes, take);
    bytes += take;
    count -= take;
    if (held + take < 64)
      return;
    block(pending);
  }
  for (; count >= 64; bytes += 64, count -= 64)
    block(bytes);
  memcpy(pending, bytes, count);
}

void DigestBlocks::pad(bool bigEndianLength) {
  // Taken before the update below, which adds the padding to length.
  uint64_t bits = length * 8;
  uint8_t tail[72] = {0x80};
  size_t held = size_t(length & 63);
  // With 3 bytes held, 53 of padding and 8 of length fill the block; with 60 held, 60 and 8 fill a
  // second one.
  size_t padding = held < 56 ? 56 - held : 120 - held;
  for (int i = 0; i < 8; i++)
    tail[padding + i] = uint8_t(bits >> (bigEndianLength ? 56 - 8 * i : 8 * i));
  update(tail, padding + 8);
}

std::string hexText(const uint8_t* bytes, size_t count) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < count; i++) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

}  // namespace Quendral

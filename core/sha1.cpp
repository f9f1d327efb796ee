#include "core/sha1.h"

#include <cstring>

namespace Quendral {

namespace {

uint32_t rotate(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

uint32_t big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

Sha1::Sha1() : length(0) {
  state[0] = 0x67452301;
  state[1] = 0xEFCDAB89;
  state[2] = 0x98BADCFE;
  state[3] = 0x10325476;
  state[4] = 0xC3D2E1F0;
}

void Sha1::block(const uint8_t* bytes) {
  uint32_t w[80];
  for (int i = 0; i < 16; i++)
    w[i] = big32(bytes + 4 * i);
  for (int i = 16; i < 80; i++)
    w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; i++) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t next = rotate(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotate(b, 30);
    b = a;
    a = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void Sha1::update(const uint8_t* bytes, size_t count) {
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

void Sha1::finish(uint8_t digest[digestSize]) {
  uint64_t bits = length * 8;
  uint8_t tail[72] = {0x80};
  size_t held = size_t(length & 63);
  size_t padding = held < 56 ? 56 - held : 120 - held;
  for (int i = 0; i < 8; i++)
    tail[padding + i] = uint8_t(bits >> (56 - 8 * i));
  update(tail, padding + 8);
  for (int i = 0; i < 20; i++)
    digest[i] = uint8_t(state[i / 4] >> (24 - 8 * (i % 4)));
}

}  // namespace Quendral

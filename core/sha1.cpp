#include "core/sha1.h"

namespace Quendral {

namespace {

uint32_t rotate(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

uint32_t big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

Sha1::Sha1() {
  state[0] = 0x67452301;
  state[1] = 0xEFCDAB89;
  state[2] = 0x98BADCFE;
  state[3] = 0x10325476;
  state[4] = 0xC3D2E1F0;
}

// One step: e takes a turned by 5, the round's function of b, c and d, its
// constant and a word of the schedule; b is turned by 30. Five steps with
// the letters shifted bring them back in place.
#define SHA1_STEP(f, a, b, c, d, e, constant, word)     \
  e += rotate(a, 5) + f(b, c, d) + (constant) + (word); \
  b = rotate(b, 30)

#define SHA1_CHOOSE(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define SHA1_PARITY(x, y, z) ((x) ^ (y) ^ (z))
#define SHA1_MAJORITY(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))

// The schedule's word i, from 16 kept in a ring: the first 16 are the
// block's, each later one made from four before it as it is needed.
#define SHA1_WORD(i)               \
  ((i) < 16 ? w[i]                 \
            : (w[(i)&15] = rotate( \
                   w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1)))

#define SHA1_FIVE(f, constant, i)                          \
  SHA1_STEP(f, a, b, c, d, e, constant, SHA1_WORD(i));     \
  SHA1_STEP(f, e, a, b, c, d, constant, SHA1_WORD(i + 1)); \
  SHA1_STEP(f, d, e, a, b, c, constant, SHA1_WORD(i + 2)); \
  SHA1_STEP(f, c, d, e, a, b, constant, SHA1_WORD(i + 3)); \
  SHA1_STEP(f, b, c, d, e, a, constant, SHA1_WORD(i + 4))

void Sha1::block(const uint8_t* bytes) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++)
    w[i] = big32(bytes + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  SHA1_FIVE(SHA1_CHOOSE, 0x5A827999, 0);
  SHA1_FIVE(SHA1_CHOOSE, 0x5A827999, 5);
  SHA1_FIVE(SHA1_CHOOSE, 0x5A827999, 10);
  SHA1_FIVE(SHA1_CHOOSE, 0x5A827999, 15);
  SHA1_FIVE(SHA1_PARITY, 0x6ED9EBA1, 20);
  SHA1_FIVE(SHA1_PARITY, 0x6ED9EBA1, 25);
  SHA1_FIVE(SHA1_PARITY, 0x6ED9EBA1, 30);
  SHA1_FIVE(SHA1_PARITY, 0x6ED9EBA1, 35);
  SHA1_FIVE(SHA1_MAJORITY, 0x8F1BBCDC, 40);
  SHA1_FIVE(SHA1_MAJORITY, 0x8F1BBCDC, 45);
  SHA1_FIVE(SHA1_MAJORITY, 0x8F1BBCDC, 50);
  SHA1_FIVE(SHA1_MAJORITY, 0x8F1BBCDC, 55);
  SHA1_FIVE(SHA1_PARITY, 0xCA62C1D6, 60);
  SHA1_FIVE(SHA1_PARITY, 0xCA62C1D6, 65);
  SHA1_FIVE(SHA1_PARITY, 0xCA62C1D6, 70);
  SHA1_FIVE(SHA1_PARITY, 0xCA62C1D6, 75);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void Sha1::finish(uint8_t digest[digestSize]) {
  pad(true);
  for (int i = 0; i < 20; i++)
    digest[i] = uint8_t(state[i / 4] >> (24 - 8 * (i % 4)));
}

}  // namespace Quendral

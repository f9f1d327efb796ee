/*
 * Folds each 64-byte block into four 32-bit words of state that carry over to the next block.
 * Bytes arrive through the inherited update, which calls block for each full one; finish pads the
 * message, which runs the last block or two, and then writes the state out. Words are read and
 * written with the low byte first.
 */
#include "core/md5.h"

namespace Quendral {

namespace {

// n must lie between 1 and 31: at 0 the right shift would be by 32, which is undefined for a
// 32-bit value. The steps use 4 to 23.
uint32_t rotate(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Put together byte by byte, so neither the machine's byte order nor the alignment of p matters:
// 01 23 45 67 gives 0x67452301.
uint32_t little32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The integer parts of the sines, one for each step.
const uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

Md5::Md5() {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
}

// One step: a takes the round's function of the other three, a word of the
// block and the step's constant, turned by the step's shift, plus b.
#define MD5_STEP(f, a, b, c, d, word, constant, shift) \
  a += f(b, c, d) + (word) + (constant);               \
  a = rotate(a, shift) + b

// Chooses bit by bit: y where x is 1, z where x is 0. With x at 1, z ^ (y ^ z) leaves y.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The same choice with z as the selector: x where z is 1, y where z is 0.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
// Where z is 0 the bracket is all ones and the result is y inverted; where z is 1 it is x ^ y.
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

void Md5::block(const uint8_t* bytes) {
  uint32_t m[16];
  for (int i = 0; i < 16; i++)
    m[i] = little32(bytes + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Round one takes the words in order. The letters shift by one place from step to step instead
  // of the values being moved, so four steps change a, d, c and b once each. The order of the
  // lines matters, as each step reads what the one before it wrote.
  MD5_STEP(MD5_F, a, b, c, d, m[0], sines[0], 7);
  MD5_STEP(MD5_F, d, a, b, c, m[1], sines[1], 12);
  MD5_STEP(MD5_F, c, d, a, b, m[2], sines[2], 17);
  MD5_STEP(MD5_F, b, c, d, a, m[3], sines[3], 22);
  MD5_STEP(MD5_F, a, b, c, d, m[4], sines[4], 7);
  MD5_STEP(MD5_F, d, a, b, c, m[5], sines[5], 12);
  MD5_STEP(MD5_F, c, d, a, b, m[6], sines[6], 17);
  MD5_STEP(MD5_F, b, c, d, a, m[7], sines[7], 22);
  MD5_STEP(MD5_F, a, b, c, d, m[8], sines[8], 7);
  MD5_STEP(MD5_F, d, a, b, c, m[9], sines[9], 12);
  MD5_STEP(MD5_F, c, d, a, b, m[10], sines[10], 17);
  MD5_STEP(MD5_F, b, c, d, a, m[11], sines[11], 22);
  MD5_STEP(MD5_F, a, b, c, d, m[12], sines[12], 7);
  MD5_STEP(MD5_F, d, a, b, c, m[13], sines[13], 12);
  MD5_STEP(MD5_F, c, d, a, b, m[14], sines[14], 17);
  MD5_STEP(MD5_F, b, c, d, a, m[15], sines[15], 22);
  // Round two: step i takes word (5 * i + 1) % 16, so step 16 takes word 1 and step 19 takes word
  // 0.
  MD5_STEP(MD5_G, a, b, c, d, m[1], sines[16], 5);
  MD5_STEP(MD5_G, d, a, b, c, m[6], sines[17], 9);
  MD5_STEP(MD5_G, c, d, a, b, m[11], sines[18], 14);
  MD5_STEP(MD5_G, b, c, d, a, m[0], sines[19], 20);
  MD5_STEP(MD5_G, a, b, c, d, m[5], sines[20], 5);
  MD5_STEP(MD5_G, d, a, b, c, m[10], sines[21], 9);
  MD5_STEP(MD5_G, c, d, a, b, m[15], sines[22], 14);
  MD5_STEP(MD5_G, b, c, d, a, m[4], sines[23], 20);
  MD5_STEP(MD5_G, a, b, c, d, m[9], sines[24], 5);
  MD5_STEP(MD5_G, d, a, b, c, m[14], sines[25], 9);
  MD5_STEP(MD5_G, c, d, a, b, m[3], sines[26], 14);
  MD5_STEP(MD5_G, b, c, d, a, m[8], sines[27], 20);
  MD5_STEP(MD5_G, a, b, c, d, m[13], sines[28], 5);
  MD5_STEP(MD5_G, d, a, b, c, m[2], sines[29], 9);
  MD5_STEP(MD5_G, c, d, a, b, m[7], sines[30], 14);
  MD5_STEP(MD5_G, b, c, d, a, m[12], sines[31], 20);
  // Round three: word (3 * i + 5) % 16, so step 32 takes word 5 and step 33 word 8.
  MD5_STEP(MD5_H, a, b, c, d, m[5], sines[32], 4);
  MD5_STEP(MD5_H, d, a, b, c, m[8], sines[33], 11);
  MD5_STEP(MD5_H, c, d, a, b, m[11], sines[34], 16);
  MD5_STEP(MD5_H, b, c, d, a, m[14], sines[35], 23);
  MD5_STEP(MD5_H, a, b, c, d, m[1], sines[36], 4);
  MD5_STEP(MD5_H, d, a, b, c, m[4], sines[37], 11);
  MD5_STEP(MD5_H, c, d, a, b, m[7], sines[38], 16);
  MD5_STEP(MD5_H, b, c, d, a, m[10], sines[39], 23);
  MD5_STEP(MD5_H, a, b, c, d, m[13], sines[40], 4);
  MD5_STEP(MD5_H, d, a, b, c, m[0], sines[41], 11);
  MD5_STEP(MD5_H, c, d, a, b, m[3], sines[42], 16);
  MD5_STEP(MD5_H, b, c, d, a, m[6], sines[43], 23);
  MD5_STEP(MD5_H, a, b, c, d, m[9], sines[44], 4);
  MD5_STEP(MD5_H, d, a, b, c, m[12], sines[45], 11);
  MD5_STEP(MD5_H, c, d, a, b, m[15], sines[46], 16);
  MD5_STEP(MD5_H, b, c, d, a, m[2], sines[47], 23);
  // Round four: word 7 * i % 16, so step 49 takes word 7 and step 51 word 5.
  MD5_STEP(MD5_I, a, b, c, d, m[0], sines[48], 6);
  MD5_STEP(MD5_I, d, a, b, c, m[7], sines[49], 10);
  MD5_STEP(MD5_I, c, d, a, b, m[14], sines[50], 15);
  MD5_STEP(MD5_I, b, c, d, a, m[5], sines[51], 21);
  MD5_STEP(MD5_I, a, b, c, d, m[12], sines[52], 6);
  MD5_STEP(MD5_I, d, a, b, c, m[3], sines[53], 10);
  MD5_STEP(MD5_I, c, d, a, b, m[10], sines[54], 15);
  MD5_STEP(MD5_I, b, c, d, a, m[1], sines[55], 21);
  MD5_STEP(MD5_I, a, b, c, d, m[8], sines[56], 6);
  MD5_STEP(MD5_I, d, a, b, c, m[15], sines[57], 10);
  MD5_STEP(MD5_I, c, d, a, b, m[6], sines[58], 15);
  MD5_STEP(MD5_I, b, c, d, a, m[13], sines[59], 21);
  MD5_STEP(MD5_I, a, b, c, d, m[4], sines[60], 6);
  MD5_STEP(MD5_I, d, a, b, c, m[11], sines[61], 10);
  MD5_STEP(MD5_I, c, d, a, b, m[2], sines[62], 15);
  MD5_STEP(MD5_I, b, c, d, a, m[9], sines[63], 21);
  // Added to the state from before the block, modulo 2^32, so that the result depends on all the
  // blocks so far and on their order.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5::finish(uint8_t digest[digestSize]) {
  // Must come before the state is read, as it folds in the bytes still pending. It changes the
  // state, so a second finish would give another digest.
  pad(false);
  for (int i = 0; i < 16; i++)
    digest[i] = uint8_t(state[i / 4] >> (8 * (i % 4)));
}

}  // namespace Quendral

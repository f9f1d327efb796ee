#include "disc/edc_ecc.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// On x86-64 the EDC folds the bytes by carry-less multiplication when the
// processor has it (told at run time); elsewhere the tables do it all.
#if defined(__x86_64__) && defined(__GNUC__)
#define DISCGRAFT_EDC_FOLDING 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace Quendral {

namespace {

// The CRC of each byte, and the tables that take sixteen bytes at a step:
// the CRC of a byte followed by 1 to 15 zero bytes.
const int edcStep = 16;

struct EdcTables {
  uint32_t step[edcStep][256];
};

EdcTables makeEdcTables() {
  EdcTables t;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
    t.step[0][i] = crc;
  }
  for (int k = 1; k < edcStep; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t before = t.step[k - 1][i];
      t.step[k][i] = (before >> 8) ^ t.step[0][before & 0xFF];
    }
  }
  return t;
}

const EdcTables& edcTables() {
  static const EdcTables made = makeEdcTables();
  return made;
}

uint32_t littleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Both parity codes are over GF(2^8) with the polynomial 0x11D, on each byte
// of the sector's 16-bit words apart. A codeword of n symbols s(0) .. s(n-1),
// its last two the parity, satisfies
//   sum s(i) = 0  and  sum alpha^(n-1-i) s(i) = 0   (alpha = 2).
// With A the sum of the data symbols and B their weighted sum, the parity
// symbols are p0 = (A + B) / (1 + alpha) and p1 = A + p0.
uint8_t timesAlpha(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x >> 7) * 0x1D));
}

// x / (1 + alpha) for each x: the inverse of x -> x + alpha x.
struct EccTables {
  uint8_t overOnePlusAlpha[256];
};

EccTables makeEccTables() {
  EccTables t;
  for (uint32_t x = 0; x < 256; ++x) {
    t.overOnePlusAlpha[x ^ timesAlpha(static_cast<uint8_t>(x))] = static_cast<uint8_t>(x);
  }
  return t;
}

const EccTables& eccTables() {
  static const EccTables made = makeEccTables();
  return made;
}

// The bytes 12-2247 seen as 26 rows of 86 bytes (43 words): rows 0-23 the
// data, rows 24 and 25 the P parity. The P code runs down each of the 86
// byte columns. The Q code runs along 52 diagonals of 43 bytes: diagonal
// 2d + b takes byte b of the word in column k of row (d + k) mod 26, for k
// from 0 to 42.
const uint32_t rowLength = 86;
const uint32_t dataRows = 24;
const uint32_t rows = 26;
const uint32_t qDiagonals = 52;
const uint32_t qLength = 43;

// Horner's rule gives the symbols the weights alpha^(n-3-i): two more steps
// reach alpha^(n-1-i).
void setParity(const EccTables& t, uint8_t sum, uint8_t weighted, uint8_t* p0, uint8_t* p1) {
  uint8_t full = timesAlpha(timesAlpha(weighted));
  *p0 = t.overOnePlusAlpha[sum ^ full];
  *p1 = static_cast<uint8_t>(sum ^ *p0);
}

}  // namespace

namespace {

// The CRC of `length` more bytes, from the CRC of the bytes before them.
uint32_t continueEdc(uint32_t crc, const uint8_t* bytes, uint32_t length) {
  const EdcTables& t = edcTables();
  uint32_t i = 0;
  for (; i + edcStep <= length; i += edcStep) {
    uint32_t a = crc ^ littleEndian32(bytes + i);
    uint32_t b = littleEndian32(bytes + i + 4);
    uint32_t c = littleEndian32(bytes + i + 8);
    uint32_t d = littleEndian32(bytes + i + 12);
    crc = t.step[15][a & 0xFF] ^ t.step[14][(a >> 8) & 0xFF] ^ t.step[13][(a >> 16) & 0xFF] ^
          t.step[12][a >> 24] ^ t.step[11][b & 0xFF] ^ t.step[10][(b >> 8) & 0xFF] ^
          t.step[9][(b >> 16) & 0xFF] ^ t.step[8][b >> 24] ^ t.step[7][c & 0xFF] ^
          t.step[6][(c >> 8) & 0xFF] ^ t.step[5][(c >> 16) & 0xFF] ^ t.step[4][c >> 24] ^
          t.step[3][d & 0xFF] ^ t.step[2][(d >> 8) & 0xFF] ^ t.step[1][(d >> 16) & 0xFF] ^
          t.step[0][d >> 24];
  }
  for (; i < length; ++i) {
    crc = (crc >> 8) ^ t.step[0][(crc ^ bytes[i]) & 0xFF];
  }
  return crc;
}

#ifdef DISCGRAFT_EDC_FOLDING
// The EDC is M(x) x^32 mod P(x): it depends on the bytes' polynomial M only
// modulo P, so the bytes may be folded into 16 that leave the same remainder
// and the tables finish on those. The first byte holds the highest powers,
// its lowest bit the highest; a 16-byte block loaded as one 128-bit word has
// x^(127 - i) at its bit i, and each of its 64-bit halves H (bits 0-63) and
// L has x^(63 - i) at its bit i: the block is H x^64 + L.
//
// Carried D bits on, the block becomes H x^(64+D) + L x^D, the same modulo P
// as H (x^(64+D) mod P) + L (x^D mod P), under 96 bits. The carry-less
// product of two halves in that order has x^(126 - m) at its bit m, which
// read as a block is one power more: so the constants are x^(63+D) mod P
// and x^(D-1) mod P, each a half with x^d at bit 63 - d.

// P with x^d at bit d (x^32 left out): 0xD8018001 read backwards.
uint32_t plainPolynomial() {
  uint32_t reflected = 0xD8018001u;
  uint32_t plain = 0;
  for (int d = 0; d < 32; ++d) {
    plain |= ((reflected >> d) & 1u) << (31 - d);
  }
  return plain;
}

uint64_t reflectedPowerModP(uint32_t power) {
  uint32_t polynomial = plainPolynomial();
  uint32_t r = 1;  // x^0
  for (uint32_t i = 0; i < power; ++i) {
    uint32_t top = r >> 31;
    r = (r << 1) ^ (top ? polynomial : 0);
  }
  uint64_t half = 0;
  for (int d = 0; d < 32; ++d) {
    half |= static_cast<uint64_t>((r >> d) & 1u) << (63 - d);
  }
  return half;
}

struct FoldConstants {
  uint64_t by128[2];  // for H, for L
  uint64_t by512[2];
};

FoldConstants makeFoldConstants() {
  FoldConstants k;
  k.by128[0] = reflectedPowerModP(64 + 128 - 1);
  k.by128[1] = reflectedPowerModP(128 - 1);
  k.by512[0] = reflectedPowerModP(64 + 512 - 1);
  k.by512[1] = reflectedPowerModP(512 - 1);
  return k;
}

const FoldConstants& foldConstants() {
  static const FoldConstants made = makeFoldConstants();
  return made;
}

// Asked on the first raw sector, not at every start: in a virtual machine
// each question to the processor is a trip to the host.
bool processorFolds() {
  unsigned int eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    return false;
  return (ecx & bit_PCLMUL) != 0 && (edx & bit_SSE2) != 0;
}

__attribute__((target("pclmul,sse2"))) __m128i foldedBy(__m128i block, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                       _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("pclmul,sse2"))) __m128i blockAt(const uint8_t* bytes, uint32_t block) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
}

// Four blocks folded side by side, 64 bytes a step, then into one; then the
// blocks left one at a time. At least four blocks.
__attribute__((target("pclmul,sse2"))) uint32_t foldedEdc(const uint8_t* bytes, uint32_t length) {
  const FoldConstants& k = foldConstants();
  const __m128i by128 =
      _mm_set_epi64x(static_cast<long long>(k.by128[1]), static_cast<long long>(k.by128[0]));
  const __m128i by512 =
      _mm_set_epi64x(static_cast<long long>(k.by512[1]), static_cast<long long>(k.by512[0]));
  uint32_t blocks = length / 16;
  __m128i a[4];
  for (uint32_t i = 0; i < 4; ++i) {
    a[i] = blockAt(bytes, i);
  }
  uint32_t next = 4;
  for (; next + 4 <= blocks; next += 4) {
    for (uint32_t i = 0; i < 4; ++i) {
      a[i] = _mm_xor_si128(foldedBy(a[i], by512), blockAt(bytes, next + i));
    }
  }
  __m128i x = a[0];
  for (uint32_t i = 1; i < 4; ++i) {
    x = _mm_xor_si128(foldedBy(x, by128), a[i]);
  }
  for (; next < blocks; ++next) {
    x = _mm_xor_si128(foldedBy(x, by128), blockAt(bytes, next));
  }
  uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x);
  uint32_t crc = continueEdc(0, folded, sizeof folded);
  return continueEdc(crc, bytes + 16 * blocks, length % 16);
}
#endif

}  // namespace

uint32_t computeEdc(const uint8_t* bytes, uint32_t length) {
#ifdef DISCGRAFT_EDC_FOLDING
  static const bool folds = processorFolds();
  if (folds && length >= 64) {
    return foldedEdc(bytes, length);
  }
#endif
  return continueEdc(0, bytes, length);
}

uint32_t computeEdcByTables(const uint8_t* bytes, uint32_t length) {
  return continueEdc(0, bytes, length);
}

// The codewords are stepped side by side: one symbol of each in a byte of
// a lane word, sixteen to a word with SSE2, eight without. Bytes never carry
// into each other: the product by alpha doubles each byte alone and folds
// its top bit back as 0x1D.
#ifdef __SSE2__
typedef __m128i Lanes;
const uint32_t laneCount = 16;

Lanes lanesTimesAlpha(Lanes x) {
  Lanes top = _mm_cmplt_epi8(x, _mm_setzero_si128());
  return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(top, _mm_set1_epi8(0x1D)));
}

Lanes zeroLanes() {
  return _mm_setzero_si128();
}

Lanes xorLanes(Lanes a, Lanes b) {
  return _mm_xor_si128(a, b);
}

Lanes loadLanes(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

void storeLanes(uint8_t* bytes, Lanes x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), x);
}

// Eight 16-bit words, the first in the lowest bytes.
Lanes wordsToLanes(const uint64_t* words) {
  return _mm_set_epi64x(static_cast<long long>(words[1]), static_cast<long long>(words[0]));
}
#else
typedef uint64_t Lanes;
const uint32_t laneCount = 8;

Lanes lanesTimesAlpha(Lanes x) {
  Lanes top = x & 0x8080808080808080ull;
  return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ ((top >> 7) * 0x1D);
}

Lanes zeroLanes() {
  return 0;
}

Lanes xorLanes(Lanes a, Lanes b) {
  return a ^ b;
}

Lanes loadLanes(const uint8_t* bytes) {
  Lanes x;
  memcpy(&x, bytes, sizeof x);
  return x;
}

void storeLanes(uint8_t* bytes, Lanes x) {
  memcpy(bytes, &x, sizeof x);
}

Lanes wordsToLanes(const uint64_t* words) {
  return words[0];
}
#endif

// The P code: each row of 86 bytes read as whole lane words (the bytes past
// the row's end belong to no column and are dropped).
const uint32_t pWords = (rowLength + laneCount - 1) / laneCount;

void computeEccP(uint8_t* sector) {
  const uint8_t* data = sector + RawSector::header;
  Lanes sum[pWords];
  Lanes weighted[pWords];
  for (uint32_t w = 0; w < pWords; ++w) {
    sum[w] = zeroLanes();
    weighted[w] = zeroLanes();
  }
  for (uint32_t row = 0; row < dataRows; ++row) {
    const uint8_t* symbols = data + row * rowLength;
    for (uint32_t w = 0; w < pWords; ++w) {
      Lanes x = loadLanes(symbols + w * laneCount);
      sum[w] = xorLanes(sum[w], x);
      weighted[w] = xorLanes(lanesTimesAlpha(weighted[w]), x);
    }
  }
  uint8_t sums[pWords * laneCount];
  uint8_t weights[pWords * laneCount];
  for (uint32_t w = 0; w < pWords; ++w) {
    storeLanes(sums + w * laneCount, sum[w]);
    storeLanes(weights + w * laneCount, weighted[w]);
  }
  const EccTables& t = eccTables();
  uint8_t* parity = sector + RawSector::eccP;
  for (uint32_t c = 0; c < rowLength; ++c) {
    setParity(t, sums[c], weights[c], &parity[c], &parity[rowLength + c]);
  }
}

// The Q code, by Horner's rule over the 43 columns. Step k would gather the
// column's 26 words rotated by k (diagonal d takes row (d + k) mod 26);
// instead the sums rotate by one word a step the other way and take the
// column as it lies: word j of them then belongs to diagonal (j - k) mod 26.
uint64_t wordAt(const uint8_t* bytes) {
  uint16_t x;
  memcpy(&x, bytes, sizeof x);
  return x;
}

#ifndef __SSE2__
// Without SSE2 the 26 words ride in seven 64-bit words, four to each, the
// first lowest.
const uint32_t qQuads = (rows + 3) / 4;

// Each word moves up one place, the 26th back to the first.
void rotateWords(uint64_t* w) {
  uint64_t last = (w[qQuads - 1] >> 16) & 0xFFFF;  // word 25
  for (uint32_t i = qQuads - 1; i > 0; --i) {
    w[i] = (w[i] << 16) | (w[i - 1] >> 48);
  }
  w[0] = (w[0] << 16) | last;
}

// Column k: the words of rows 4q to 4q + 3 (up to the 26th).
uint64_t columnQuad(const uint8_t* column, uint32_t q) {
  const uint8_t* at = column + 4 * q * rowLength;
  uint64_t x = wordAt(at) | wordAt(at + rowLength) << 16;
  if (q + 1 < qQuads) {
    x |= wordAt(at + 2 * rowLength) << 32 | wordAt(at + 3 * rowLength) << 48;
  }
  return x;
}
#endif

// The sums of the 26 diagonals' two bytes: the plain sums, then the
// weighted ones, at bytes 2j and 2j + 1 of word j (52 of qBytes used).
const uint32_t qBytes = 64;

#ifdef __SSE2__
// With SSE2 the 26 words ride in four lane words of eight, the last holding
// words 24 and 25 (its other lanes carry nothing of use).
const uint32_t qVectors = 4;

// Column k's words of rows 8v to 8v + 7 (up to the 26th).
__m128i columnLanes(const uint8_t* column, uint32_t v) {
  const uint8_t* at = column + 8 * v * rowLength;
  __m128i x = _mm_cvtsi32_si128(static_cast<int>(wordAt(at)));
  x = _mm_insert_epi16(x, static_cast<int>(wordAt(at + rowLength)), 1);
  if (v + 1 == qVectors) {
    return x;
  }
  x = _mm_insert_epi16(x, static_cast<int>(wordAt(at + 2 * rowLength)), 2);
  x = _mm_insert_epi16(x, static_cast<int>(wordAt(at + 3 * rowLength)), 3);
  x = _mm_insert_epi16(x, static_cast<int>(wordAt(at + 4 * rowLength)), 4);
  x = _mm_insert_epi16(x, static_cast<int>(wordAt(at + 5 * rowLength)), 5);
  x = _mm_insert_epi16(x, static_cast<int>(wordAt(at + 6 * rowLength)), 6);
  return _mm_insert_epi16(x, static_cast<int>(wordAt(at + 7 * rowLength)), 7);
}

// Each word moves up one place, the 26th (lane 1 of the last) to the first.
void rotateLanes(__m128i* v) {
  __m128i last = _mm_srli_si128(_mm_slli_si128(v[3], 12), 14);
  for (uint32_t i = qVectors - 1; i > 0; --i) {
    v[i] = _mm_or_si128(_mm_slli_si128(v[i], 2), _mm_srli_si128(v[i - 1], 14));
  }
  v[0] = _mm_or_si128(_mm_slli_si128(v[0], 2), last);
}

void sumDiagonals(const uint8_t* data, uint8_t* sums, uint8_t* weights) {
  __m128i sum[qVectors];
  __m128i weighted[qVectors];
  for (uint32_t v = 0; v < qVectors; ++v) {
    sum[v] = _mm_setzero_si128();
    weighted[v] = _mm_setzero_si128();
  }
  for (uint32_t k = 0; k < qLength; ++k) {
    const uint8_t* column = data + 2 * k;
    if (k > 0) {
      rotateLanes(sum);
      rotateLanes(weighted);
    }
    for (uint32_t v = 0; v < qVectors; ++v) {
      __m128i x = columnLanes(column, v);
      sum[v] = _mm_xor_si128(sum[v], x);
      weighted[v] = _mm_xor_si128(lanesTimesAlpha(weighted[v]), x);
    }
  }
  for (uint32_t v = 0; v < qVectors; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 16 * v), sum[v]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + 16 * v), weighted[v]);
  }
}
#else
uint64_t quadTimesAlpha(uint64_t x) {
  uint64_t top = x & 0x8080808080808080ull;
  return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ ((top >> 7) * 0x1D);
}

void sumDiagonals(const uint8_t* data, uint8_t* sums, uint8_t* weights) {
  uint64_t sum[qQuads] = {};
  uint64_t weighted[qQuads] = {};
  for (uint32_t k = 0; k < qLength; ++k) {
    const uint8_t* column = data + 2 * k;
    if (k > 0) {
      rotateWords(sum);
      rotateWords(weighted);
    }
    for (uint32_t q = 0; q < qQuads; ++q) {
      uint64_t x = columnQuad(column, q);
      sum[q] ^= x;
      weighted[q] = quadTimesAlpha(weighted[q]) ^ x;
    }
  }
  memcpy(sums, sum, sizeof sum);
  memcpy(weights, weighted, sizeof weighted);
}
#endif

void computeEccQ(uint8_t* sector) {
  uint8_t sums[qBytes];
  uint8_t weights[qBytes];
  sumDiagonals(sector + RawSector::header, sums, weights);
  const EccTables& t = eccTables();
  uint8_t* parity = sector + RawSector::eccQ;
  const uint32_t lastTurn = (qLength - 1) % rows;
  for (uint32_t d = 0; d < rows; ++d) {
    uint32_t j = 2 * ((d + lastTurn) % rows);
    for (uint32_t b = 0; b < 2; ++b) {
      uint32_t m = 2 * d + b;
      setParity(t, sums[j + b], weights[j + b], &parity[m], &parity[qDiagonals + m]);
    }
  }
}

namespace {

void storeEdc(uint8_t* sector, uint32_t from, uint32_t at) {
  uint32_t edc = computeEdc(sector + from, at - from);
  for (uint32_t i = 0; i < RawSector::edcLength; ++i) {
    sector[at + i] = static_cast<uint8_t>(edc >> (8 * i));
  }
}

void storeEcc(uint8_t* sector) {
  computeEccP(sector);
  computeEccQ(sector);
}

}  // namespace

void regenerateMode1Sector(uint8_t* sector) {
  storeEdc(sector, RawSector::sync, RawSector::mode1Edc);
  storeEcc(sector);
}

void regenerateForm1Sector(uint8_t* sector) {
  storeEdc(sector, RawSector::subheader, RawSector::form1Edc);
  uint8_t header[RawSector::headerLength];
  memcpy(header, sector + RawSector::header, sizeof header);
  memset(sector + RawSector::header, 0, sizeof header);
  storeEcc(sector);
  memcpy(sector + RawSector::header, header, sizeof header);
}

void regenerateSector(uint8_t* sector, SectorForm form) {
  layoutOf(form).regenerate(sector);
}

}  // namespace Quendral

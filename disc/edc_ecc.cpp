#include "disc/edc_ecc.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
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

uint32_t computeEdc(const uint8_t* bytes, uint32_t length) {
  const EdcTables& t = edcTables();
  uint32_t crc = 0;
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
// The 26 words ride in seven 64-bit words, four to each, the first lowest.
const uint32_t qQuads = (rows + 3) / 4;

// Each word moves up one place, the 26th back to the first.
void rotateWords(uint64_t* w) {
  uint64_t last = (w[qQuads - 1] >> 16) & 0xFFFF;  // word 25
  for (uint32_t i = qQuads - 1; i > 0; --i) {
    w[i] = (w[i] << 16) | (w[i - 1] >> 48);
  }
  w[0] = (w[0] << 16) | last;
}

uint64_t wordAt(const uint8_t* bytes) {
  uint16_t x;
  memcpy(&x, bytes, sizeof x);
  return x;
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

uint64_t quadTimesAlpha(uint64_t x) {
  uint64_t top = x & 0x8080808080808080ull;
  return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ ((top >> 7) * 0x1D);
}

void computeEccQ(uint8_t* sector) {
  const uint8_t* data = sector + RawSector::header;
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
  uint8_t sums[qQuads * 8];
  uint8_t weights[qQuads * 8];
  memcpy(sums, sum, sizeof sums);
  memcpy(weights, weighted, sizeof weights);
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

void regenerateSector(uint8_t* sector, SectorForm form) {
  if (form == rawMode1) {
    storeEdc(sector, RawSector::sync, RawSector::mode1Edc);
    storeEcc(sector);
  } else if (form == rawMode2) {
    storeEdc(sector, RawSector::subheader, RawSector::form1Edc);
    uint8_t header[RawSector::headerLength];
    memcpy(header, sector + RawSector::header, sizeof header);
    memset(sector + RawSector::header, 0, sizeof header);
    storeEcc(sector);
    memcpy(sector + RawSector::header, header, sizeof header);
  }
}

}  // namespace Quendral

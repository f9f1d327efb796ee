#include "disc/edc_ecc.h"

#include <cstring>

namespace Quendral {

namespace {

// The CRC of each byte, and the tables that take eight bytes at a step: the
// CRC of a byte followed by 1 to 7 zero bytes.
struct EdcTables {
  uint32_t step[8][256];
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
  for (int k = 1; k < 8; ++k) {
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
  for (; i + 8 <= length; i += 8) {
    uint32_t low = crc ^ littleEndian32(bytes + i);
    uint32_t high = littleEndian32(bytes + i + 4);
    crc = t.step[7][low & 0xFF] ^ t.step[6][(low >> 8) & 0xFF] ^ t.step[5][(low >> 16) & 0xFF] ^
          t.step[4][low >> 24] ^ t.step[3][high & 0xFF] ^ t.step[2][(high >> 8) & 0xFF] ^
          t.step[1][(high >> 16) & 0xFF] ^ t.step[0][high >> 24];
  }
  for (; i < length; ++i) {
    crc = (crc >> 8) ^ t.step[0][(crc ^ bytes[i]) & 0xFF];
  }
  return crc;
}

// The codewords are stepped eight at a time: eight symbols side by side in
// a 64-bit word, each byte its own codeword. Bytes never carry into each
// other: the product by alpha shifts each byte alone and folds its top bit
// back as 0x1D.
typedef uint64_t Lanes;
const uint32_t laneCount = 8;

Lanes lanesTimesAlpha(Lanes x) {
  Lanes top = x & 0x8080808080808080ull;
  return ((x & 0x7F7F7F7F7F7F7F7Full) << 1) ^ ((top >> 7) * 0x1D);
}

Lanes loadLanes(const uint8_t* bytes) {
  Lanes x;
  memcpy(&x, bytes, sizeof x);
  return x;
}

// The P code: each row of 86 bytes read as 11 words (the last one's two
// extra bytes belong to no column and are dropped).
const uint32_t pWords = (rowLength + laneCount - 1) / laneCount;

void computeEccP(uint8_t* sector) {
  const uint8_t* data = sector + RawSector::header;
  Lanes sum[pWords] = {};
  Lanes weighted[pWords] = {};
  for (uint32_t row = 0; row < dataRows; ++row) {
    const uint8_t* symbols = data + row * rowLength;
    for (uint32_t w = 0; w < pWords; ++w) {
      Lanes x = loadLanes(symbols + w * laneCount);
      sum[w] ^= x;
      weighted[w] = lanesTimesAlpha(weighted[w]) ^ x;
    }
  }
  uint8_t sums[pWords * laneCount];
  uint8_t weights[pWords * laneCount];
  memcpy(sums, sum, sizeof sums);
  memcpy(weights, weighted, sizeof weights);
  const EccTables& t = eccTables();
  uint8_t* parity = sector + RawSector::eccP;
  for (uint32_t c = 0; c < rowLength; ++c) {
    setParity(t, sums[c], weights[c], &parity[c], &parity[rowLength + c]);
  }
}

// The Q code: step k gathers the k-th byte of every diagonal (two bytes of
// a word per row) into 52 bytes read as 7 words.
const uint32_t qWords = (qDiagonals + laneCount - 1) / laneCount;

void computeEccQ(uint8_t* sector) {
  const uint8_t* data = sector + RawSector::header;
  Lanes sum[qWords] = {};
  Lanes weighted[qWords] = {};
  uint8_t step[qWords * laneCount] = {};
  for (uint32_t k = 0; k < qLength; ++k) {
    const uint8_t* column = data + 2 * k;
    uint32_t row = k % rows;
    for (uint32_t d = 0; d < rows; ++d) {
      memcpy(step + 2 * d, column + row * rowLength, 2);
      row = row + 1 < rows ? row + 1 : 0;
    }
    for (uint32_t w = 0; w < qWords; ++w) {
      Lanes x = loadLanes(step + w * laneCount);
      sum[w] ^= x;
      weighted[w] = lanesTimesAlpha(weighted[w]) ^ x;
    }
  }
  uint8_t sums[qWords * laneCount];
  uint8_t weights[qWords * laneCount];
  memcpy(sums, sum, sizeof sums);
  memcpy(weights, weighted, sizeof weights);
  const EccTables& t = eccTables();
  uint8_t* parity = sector + RawSector::eccQ;
  for (uint32_t m = 0; m < qDiagonals; ++m) {
    setParity(t, sums[m], weights[m], &parity[m], &parity[qDiagonals + m]);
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

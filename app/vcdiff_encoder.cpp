#include "app/vcdiff_encoder.h"

#include "core/adler32.h"

namespace Quendral {

namespace {

// Win_Indicator: the window copies from the source; it carries its Adler-32.
const uint8_t windowFromSource = 0x01;
const uint8_t windowChecksum = 0x04;
// Hdr_Indicator: an application header follows.
const uint8_t headerApplication = 0x04;

// Opcodes of the default code table: ADD of a size that follows, ADD of 1
// to 17 bytes (size + 1), COPY in the plain address mode of a size that
// follows, COPY of 4 to 18 bytes (size + 16).
const uint8_t addSizeFollows = 1;
const uint8_t copySizeFollows = 19;

uint32_t integerLength(uint64_t value) {
  uint32_t length = 1;
  while (value >>= 7)
    length++;
  return length;
}

struct Sections {
  std::vector<uint8_t> data;
  std::vector<uint8_t> instructions;
  std::vector<uint8_t> addresses;
};

void add(const uint8_t* bytes, uint32_t size, Sections& s) {
  if (size <= 17) {
    s.instructions.push_back(uint8_t(size + 1));
  } else {
    s.instructions.push_back(addSizeFollows);
    appendVcdiffInteger(size, s.instructions);
  }
  s.data.insert(s.data.end(), bytes, bytes + size);
}

void copy(uint32_t address, uint32_t size, Sections& s) {
  if (size >= 4 && size <= 18) {
    s.instructions.push_back(uint8_t(size + 16));
  } else {
    s.instructions.push_back(copySizeFollows);
    appendVcdiffInteger(size, s.instructions);
  }
  appendVcdiffInteger(address, s.addresses);
}

}  // namespace

void appendVcdiffInteger(uint64_t value, std::vector<uint8_t>& out) {
  for (uint32_t digit = integerLength(value); digit-- > 0;)
    out.push_back(uint8_t(((value >> (7 * digit)) & 0x7F) | (digit != 0 ? 0x80 : 0)));
}

void vcdiffHeader(const std::string& application, std::vector<uint8_t>& out) {
  const uint8_t magic[] = {0xD6, 0xC3, 0xC4, 0x00};
  out.insert(out.end(), magic, magic + sizeof magic);
  if (application.empty()) {
    out.push_back(0);
    return;
  }
  out.push_back(headerApplication);
  appendVcdiffInteger(application.size(), out);
  out.insert(out.end(), application.begin(), application.end());
}

void vcdiffWindow(uint64_t start, const uint8_t* target, uint32_t length, uint64_t sourceSize,
                  const std::vector<Stretch>& added, std::vector<uint8_t>& out) {
  // The source segment: the same offsets, as far as the source goes.
  uint32_t segment = 0;
  if (start < sourceSize)
    segment = sourceSize - start < length ? uint32_t(sourceSize - start) : length;
  Sections s;
  uint32_t at = 0;
  for (size_t i = 0; i <= added.size(); i++) {
    Stretch next = i < added.size() ? added[i] : Stretch{length, length};
    if (next.begin > segment)
      next.begin = segment;  // what the source lacks is added
    if (i == added.size())
      next.end = length;
    if (next.begin > at)
      copy(at, next.begin - at, s);
    if (next.end > next.begin && next.end > at) {
      uint32_t from = next.begin > at ? next.begin : at;
      add(target + from, next.end - from, s);
    }
    if (next.end > at)
      at = next.end;
  }
  uint8_t indicator = windowChecksum | (segment != 0 ? windowFromSource : 0);
  uint64_t encoding = 1 + integerLength(length) + integerLength(s.data.size()) +
                      integerLength(s.instructions.size()) + integerLength(s.addresses.size()) +
                      s.data.size() + s.instructions.size() + s.addresses.size() + 4;
  out.push_back(indicator);
  if (segment != 0) {
    appendVcdiffInteger(segment, out);
    appendVcdiffInteger(start, out);
  }
  appendVcdiffInteger(encoding, out);
  appendVcdiffInteger(length, out);
  out.push_back(0);  // Delta_Indicator: no section compressed
  appendVcdiffInteger(s.data.size(), out);
  appendVcdiffInteger(s.instructions.size(), out);
  appendVcdiffInteger(s.addresses.size(), out);
  uint32_t adler = adler32(1, target, length);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(adler >> shift));
  out.insert(out.end(), s.data.begin(), s.data.end());
  out.insert(out.end(), s.instructions.begin(), s.instructions.end());
  out.insert(out.end(), s.addresses.begin(), s.addresses.end());
}

}  // namespace Quendral

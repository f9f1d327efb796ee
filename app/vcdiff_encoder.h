// The VCDIFF delta format (RFC 3284) as xdelta3 decodes it: a file header,
// then windows that each produce the next stretch of the target, copying
// the bytes that stay from the same offsets of the source and adding the
// others from their data. Every window carries the Adler-32 of the bytes it
// produces, which xdelta3 checks. The default code table is used, with
// plain addresses only, and no secondary compression.
#ifndef DISCGRAFT_APP_VCDIFF_ENCODER_H
#define DISCGRAFT_APP_VCDIFF_ENCODER_H

#include <cstdint>
#include <string>
#include <vector>

namespace Quendral {

// The bytes a window produces at most: xdelta3's own choice; its decoder
// refuses windows over 16 MiB.
const uint32_t vcdiffWindowSize = 1u << 23;

// A stretch [begin, end) of a window's bytes, counted from its start.
struct Stretch {
  uint32_t begin;
  uint32_t end;
};

// The file header; `application` (no '/', which xdelta3 reads as a file
// name's end; empty: none) is kept in it for the reader.
void vcdiffHeader(const std::string& application, std::vector<uint8_t>& out);

// Appends the window that produces the target bytes [start, start +
// length), given in `target`. `added` (sorted, apart) are the stretches
// taken from the data; the others are copied from the source at the same
// offsets, except bytes at or past sourceSize, which are added too.
void vcdiffWindow(uint64_t start, const uint8_t* target, uint32_t length, uint64_t sourceSize,
                  const std::vector<Stretch>& added, std::vector<uint8_t>& out);

// The number in VCDIFF's form: base 128, the most significant digit first,
// bit 7 set on every byte but the last.
void appendVcdiffInteger(uint64_t value, std::vector<uint8_t>& out);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_VCDIFF_ENCODER_H

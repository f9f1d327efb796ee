// The Adler-32 checksum (RFC 1950), started from 1: what a VCDIFF window
// carries of the bytes it produces.
#ifndef DISCGRAFT_CORE_ADLER32_H
#define DISCGRAFT_CORE_ADLER32_H

#include <cstddef>
#include <cstdint>

namespace Quendral {

uint32_t adler32(uint32_t adler, const uint8_t* bytes, size_t length);

}  // namespace Quendral

#endif  // DISCGRAFT_CORE_ADLER32_H

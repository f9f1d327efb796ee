// The names that discs record in 16-bit units (Joliet, UDF) or in 8-bit
// characters (UDF), as UTF-8 text, the program's own.
#ifndef DISCGRAFT_DISC_UNICODE_TEXT_H
#define DISCGRAFT_DISC_UNICODE_TEXT_H

#include <cstdint>

#include "core/string.h"

namespace Quendral {

// `length` bytes of big-endian UTF-16 units (an odd last byte is left out);
// a surrogate without its pair, and a zero unit, become U+FFFD.
String utf16BigEndianText(const uint8_t* bytes, uint32_t length);

// Latin-1 characters; a zero byte becomes U+FFFD.
String latin1Text(const uint8_t* bytes, uint32_t length);

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_UNICODE_TEXT_H

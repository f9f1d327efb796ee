// libFuzzer target: arbitrary bytes as a Joliet (UTF-16) name and as a
// Latin-1 one. Each must come out as well-formed UTF-8 with no zero byte.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "disc/unicode_text.h"

namespace {

bool wellFormed(const Quendral::String& text) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(text.text());
  uint32_t length = text.getSize();
  for (uint32_t i = 0; i < length;) {
    uint8_t c = at[i];
    // The lead byte tells how many bytes follow; a stray continuation byte such as 0x80, or 0xF8
    // and above, gives 4 and is refused.
    uint32_t extra = c < 0x80             ? 0
                     : (c & 0xE0) == 0xC0 ? 1
                     : (c & 0xF0) == 0xE0 ? 2
                     : (c & 0xF8) == 0xF0 ? 3
                                          : 4;
    if (c == 0 || extra == 4 || length - i <= extra)
      return false;
    // The mask leaves five, four or three bits of the lead byte: C3 A9 gives 3, then 3 << 6 | 0x29
    // = 0xE9.
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (uint32_t k = 1; k <= extra; k++) {
      if ((at[i + k] & 0xC0) != 0x80)
        return false;
      code = code << 6 | (at[i + k] & 0x3F);
    }
    // An overlong form spends more bytes than the code needs, as C0 80 does for 0.
    bool overlong = (extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) ||
                    (extra == 3 && code < 0x10000);
    // Surrogate halves are no characters of their own, so UTF-8 may not hold them.
    if (overlong || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t length = static_cast<uint32_t>(size);
  if (!wellFormed(Quendral::utf16BigEndianText(data, length)) ||
      !wellFormed(Quendral::latin1Text(data, length))) {
    fprintf(stderr, "a name that is not well-formed UTF-8\n");
    abort();
  }
  return 0;
}

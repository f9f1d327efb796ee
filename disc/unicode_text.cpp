/*
 * Turns big-endian UTF-16 and Latin-1 bytes into UTF-8. Both decoders reduce their input to code
 * points and pass each one to a shared encoder, which picks one to four bytes by range. The text
 * gathers in a std::string and leaves as a String built from its C string.
 */
#include "disc/unicode_text.h"

#include <string>

namespace Quendral {

namespace {

const uint32_t replacement = 0xFFFD;

void appendUtf8(std::string& text, uint32_t code) {
  // A zero byte in the text would end it early at the c_str() calls below.
  if (code == 0)
    code = replacement;
  if (code < 0x80) {
    text += char(code);
  } else if (code < 0x800) {
    text += char(0xC0 | (code >> 6));
    text += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += char(0xE0 | (code >> 12));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  } else {
    text += char(0xF0 | (code >> 18));
    text += char(0x80 | ((code >> 12) & 0x3F));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  }
}

}  // namespace

String utf16BigEndianText(const uint8_t* bytes, uint32_t length) {
  std::string text;
  uint32_t units = length / 2;
  for (uint32_t i = 0; i < units; i++) {
    uint32_t unit = uint32_t(bytes[2 * i]) << 8 | bytes[2 * i + 1];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      uint32_t next = uint32_t(bytes[2 * i + 2]) << 8 | bytes[2 * i + 3];
      if (next >= 0xDC00 && next < 0xE000) {
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        i++;
        continue;
      }
    }
    // The unit after a lone high half is not consumed; the next round decodes it by itself.
    appendUtf8(text, unit >= 0xD800 && unit < 0xE000 ? replacement : unit);
  }
  return String(text.c_str());
}

String latin1Text(const uint8_t* bytes, uint32_t length) {
  std::string text;
  for (uint32_t i = 0; i < length; i++)
    appendUtf8(text, bytes[i]);
  return String(text.c_str());
}

}  // namespace Quendral

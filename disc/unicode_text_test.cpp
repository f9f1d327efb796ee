/*
 * Checks both decoders against literal UTF-8 bytes, covering encoded lengths from one to four and
 * the inputs that turn into U+FFFD.
 */
#include "disc/unicode_text.h"

#include <string>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

TEST(UnicodeTextTest, Utf16BigEndianUnitsBecomeUtf8) {
  struct Case {
    // Built with an explicit length, since the units hold zero bytes that would end a plain C
    // string.
    std::string units;
    const char* text;
  };
  // Where an A follows \xbd the literal is split, because the hex escape would take the A as
  // another digit.
  const Case cases[] = {
      {std::string("\0A\0B", 4), "AB"},
      {std::string("\0\xe9\0t", 4), "\xc3\xa9t"},                // é
      {std::string("\x30\xbd", 2), "\xe3\x82\xbd"},              // ソ
      {std::string("\xd8\x3d\xde\x00", 4), "\xf0\x9f\x98\x80"},  // a surrogate pair
      {std::string("\xd8\x3d\0A", 4),
       "\xef\xbf\xbd"
       "A"},                                         // a lone high half
      {std::string("\xde\x00", 2), "\xef\xbf\xbd"},  // a lone low half
      {std::string("\0\0\0A", 4),
       "\xef\xbf\xbd"
       "A"},                           // a zero unit
      {std::string("\0A\0", 3), "A"},  // an odd last byte
  };
  for (const Case& c : cases) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.units.data());
    EXPECT_STREQ(c.text, utf16BigEndianText(bytes, uint32_t(c.units.size())).text());
  }
}

TEST(UnicodeTextTest, Latin1CharactersBecomeUtf8) {
  // 0xff takes two bytes: 0xC0 | 3 and 0x80 | 0x3F, which is C3 BF.
  const uint8_t bytes[] = {'a', 0xe9, 0xff, 0};
  EXPECT_STREQ("a\xc3\xa9\xc3\xbf\xef\xbf\xbd", latin1Text(bytes, 4).text());
}

}  // namespace
}  // namespace Quendral

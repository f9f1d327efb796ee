/*
 * Checks giveToCaller around its limit, with a four-byte text that needs five bytes of room.
 */
#include "platform/caller_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CallerBufferTest, TheTextOrTheSizeItNeeds) {
  struct Case {
    const char* what;
    uint32_t room;     // the buffer's size; 0: no buffer
    uint32_t result;   // for the text "Z:\a" (4 bytes)
    const char* left;  // what the buffer holds after
  };
  const Case cases[] = {
      {"no buffer", 0, 5, ""},
      {"one byte short: untouched", 4, 5, "####"},
      {"room for the zero too", 5, 4, "Z:\\a"},
      {"more room", 9, 4, "Z:\\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    // Ends the filler after room bytes, so that an untouched buffer reads as that many #'s: four
    // of them when room is 4.
    buffer[c.room] = 0;
    EXPECT_EQ(c.result, Platform::giveToCaller("Z:\\a", c.room == 0 ? nullptr : buffer, c.room));
    if (c.room != 0) {
      EXPECT_EQ(std::string(c.left), std::string(buffer));
    }
  }
}

}  // namespace

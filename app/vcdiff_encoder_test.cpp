#include "app/vcdiff_encoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Quendral;

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list)
    out.push_back(uint8_t(b));
  return out;
}

TEST(VcdiffEncoderTest, Integers) {
  struct Case {
    uint64_t value;
    std::vector<uint8_t> encoded;
  } cases[] = {
      {0, bytes({0x00})},
      {127, bytes({0x7F})},
      {128, bytes({0x81, 0x00})},
      {16384, bytes({0x81, 0x80, 0x00})},
      {(1ull << 32) + 5, bytes({0x90, 0x80, 0x80, 0x80, 0x05})},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    appendVcdiffInteger(c.value, out);
    EXPECT_EQ(c.encoded, out) << c.value;
  }
}

// The window of a change of two words and a longer tail, byte for byte
// as xdelta3 decodes it: COPY 10, ADD 4, COPY 26, ADD 4, COPY 22, ADD 6
// (the six bytes past the source's end), with the window's Adler-32.
TEST(VcdiffEncoderTest, AWindowOfCopiesAndAdds) {
  std::string target = "The quick green fox jumps over the lazy cat! 0123456789 ABCDEFGHIJ++tail";
  std::vector<uint8_t> out;
  vcdiffHeader("", out);
  vcdiffWindow(0, reinterpret_cast<const uint8_t*>(target.data()), uint32_t(target.size()), 66,
               {{10, 14}, {40, 44}, {66, 72}}, out);
  std::vector<uint8_t> expected = bytes({0xd6, 0xc3, 0xc4, 0x00, 0x00, 0x05, 0x42, 0x00, 0x22, 0x48,
                                         0x00, 0x0e, 0x08, 0x03, 0x7e, 0x37, 0x16, 0xe6});
  for (char c : std::string("greecat!++tail"))
    expected.push_back(uint8_t(c));
  for (int b : {0x1a, 0x05, 0x13, 0x1a, 0x05, 0x13, 0x16, 0x07, 0x00, 0x0e, 0x2c})
    expected.push_back(uint8_t(b));
  EXPECT_EQ(expected, out);
  // The tail need not be given: what the source lacks is added anyway.
  std::vector<uint8_t> again;
  vcdiffHeader("", again);
  vcdiffWindow(0, reinterpret_cast<const uint8_t*>(target.data()), uint32_t(target.size()), 66,
               {{10, 14}, {40, 44}}, again);
  EXPECT_EQ(expected, again);
}

TEST(VcdiffEncoderTest, WindowsAndHeaders) {
  std::string data(40, 'q');
  const uint8_t* target = reinterpret_cast<const uint8_t*>(data.data());
  struct Case {
    const char* what;
    uint64_t start;
    uint64_t sourceSize;
    std::vector<Stretch> added;
    std::vector<uint8_t> head;  // the window up to its checksum
  } cases[] = {
      // One COPY of the whole window, from the same offset of the source.
      // Each head: indicator, [segment size, position], delta length
      // (1 + four one-byte integers + the sections + 4 of checksum), window
      // length, delta indicator, section lengths.
      {"nothing changed", 200, 1000, {}, bytes({0x05, 0x28, 0x81, 0x48, 0x0c, 0x28, 0, 0, 2, 1})},
      // No source there: every byte added, without a segment.
      {"past the source", 200, 100, {}, bytes({0x04, 0x33, 0x28, 0, 0x28, 2, 0})},
      // The segment clipped to the source's last byte, the rest added.
      {"the source's end",
       200,
       210,
       {},
       bytes({0x05, 0x0a, 0x81, 0x48, 0x2b, 0x28, 0, 0x1e, 3, 1})},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    vcdiffWindow(c.start, target, uint32_t(data.size()), c.sourceSize, c.added, out);
    ASSERT_GE(out.size(), c.head.size()) << c.what;
    EXPECT_EQ(c.head, std::vector<uint8_t>(out.begin(), out.begin() + c.head.size())) << c.what;
  }
  std::vector<uint8_t> header;
  vcdiffHeader("ab", header);
  EXPECT_EQ(bytes({0xd6, 0xc3, 0xc4, 0x00, 0x04, 0x02, 'a', 'b'}), header);
}

}  // namespace

#include "core/adler32.h"

#include <string>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

uint32_t adlerOf(const std::string& text) {
  return adler32(1, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Adler32Test, KnownVectors) {
  struct Case {
    std::string text;
    uint32_t adler;
  } cases[] = {
      {"", 1},
      {"abc", 0x024D0127},
      {"Wikipedia", 0x11E60398},
      // Past the 5552 bytes after which the sums are reduced.
      {std::string(1000000, 'a'), 0x15D870F9},
      // The largest bytes: the sums reach their bound soonest.
      {std::string(20000, '\xFF'), 0x9F51D664},
  };
  for (const Case& c : cases)
    EXPECT_EQ(adlerOf(c.text), c.adler) << c.text.size() << " bytes";
}

TEST(Adler32Test, ContinuesFromAnEarlierValue) {
  std::string text(9000, 'x');
  for (size_t i = 0; i < text.size(); i++)
    text[i] = char(i * 7);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t cut : {size_t(0), size_t(1), size_t(5552), size_t(6000), text.size()})
    EXPECT_EQ(adler32(adler32(1, bytes, cut), bytes + cut, text.size() - cut), adlerOf(text));
}

}  // namespace
}  // namespace Quendral

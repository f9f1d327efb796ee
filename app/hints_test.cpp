/*
 * Runs nameDistance over a table of name pairs with the limit 2, in both argument orders, since
 * the distance must not depend on which name comes first.
 */
#include "app/hints.h"

#include <gtest/gtest.h>

namespace Quendral {
namespace {

TEST(HintsTest, NameDistanceCountsEditsAndSwaps) {
  struct Case {
    const char* a;
    const char* b;
    uint32_t distance;  // with the limit 2: 3 means more than 2
  };
  // A and ABCD differ in length by 3, above the limit, so that pair returns before any row is
  // worked out.
  const Case cases[] = {
      {"TEXT.TXT", "TEXT.TXT", 0},
      {"TEXTE.TXT", "TEXT.TXT", 1},
      {"TXET.TXT", "TEXT.TXT", 1},
      {"TEXT.TXX", "TEXT.TXT", 1},
      {"TEX.TX", "TEXT.TXT", 2},
      {"FONT.TM2", "TEXT.TXT", 3},
      {"", "AB", 2},
      {"A", "ABCD", 3},
      {"AB", "BA", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.distance, nameDistance(c.a, c.b, 2)) << c.a << " " << c.b;
    EXPECT_EQ(c.distance, nameDistance(c.b, c.a, 2)) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace Quendral

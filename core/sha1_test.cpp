/*
 * Checks the digest against known values, with the text given at once and in pieces, and at the
 * lengths where the padding spills into a second block.
 */
#include "core/sha1.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

// The digest of the text given in pieces of `piece` bytes (0: at once).
std::string digestOf(const std::string& text, size_t piece = 0) {
  Sha1 hash;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // An empty text gives a step of 0, but then the loop ends before its first turn and the hash
  // gets no update at all.
  size_t step = piece == 0 ? text.size() : piece;
  for (size_t at = 0; at < text.size(); at += step)
    hash.update(bytes + at, text.size() - at < step ? text.size() - at : step);
  uint8_t digest[Sha1::digestSize];
  hash.finish(digest);
  return hexText(digest, sizeof digest);
}

TEST(Sha1Test, KnownVectors) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digestOf(c.text), c.digest) << c.text.size() << " bytes";
    // 63 and 65 fall one short of a block and one past it, so the bytes held over differ from call
    // to call.
    for (size_t piece : {1, 3, 63, 64, 65})
      EXPECT_EQ(digestOf(c.text, piece), c.digest) << "pieces of " << piece;
  }
}

// Every length around the padding's edges (55, 56, 64 bytes held).
TEST(Sha1Test, LengthsAroundTheBlockEdge) {
  // 55 bytes, the 0x80 and 8 bytes of length make exactly 64: one block.
  EXPECT_EQ(digestOf(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  // One byte more and the length no longer fits, so the padding runs on to 128 bytes.
  EXPECT_EQ(digestOf(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  // Nothing is held after the full block; the second is padding alone.
  EXPECT_EQ(digestOf(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

}  // namespace
}  // namespace Quendral

#include "core/md5.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

// The digest of the text given in pieces of `piece` bytes (0: at once).
std::string digestOf(const std::string& text, size_t piece = 0) {
  Md5 hash;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t step = piece == 0 ? text.size() : piece;
  for (size_t at = 0; at < text.size(); at += step)
    hash.update(bytes + at, text.size() - at < step ? text.size() - at : step);
  uint8_t digest[Md5::digestSize];
  hash.finish(digest);
  return hexText(digest, sizeof digest);
}

TEST(Md5Test, KnownVectors) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      // 80 bytes: the padding takes a block of its own.
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digestOf(c.text), c.digest) << c.text.size() << " bytes";
    for (size_t piece : {1, 3, 63, 64, 65})
      EXPECT_EQ(digestOf(c.text, piece), c.digest) << "pieces of " << piece;
  }
}

// Every length around the padding's edges (55, 56, 64 bytes held).
TEST(Md5Test, LengthsAroundTheBlockEdge) {
  EXPECT_EQ(digestOf(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(digestOf(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(digestOf(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

}  // namespace
}  // namespace Quendral

#include "app/image_digest.h"

#include <cstdio>

namespace Quendral {

namespace {

std::string hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char two[3];
  for (size_t i = 0; i < count; i++) {
    snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

}  // namespace

std::string ImageDigest::text() const {
  char crc[9];
  snprintf(crc, sizeof crc, "%08X", unsigned(crc32));
  return std::string("CRC-32 ") + crc + ", MD5 " + hex(md5, sizeof md5) + ", SHA-1 " +
         hex(sha1, sizeof sha1);
}

void DigestStream::update(uint32_t which, const uint8_t* bytes, size_t length) {
  if (which == 0)
    crc.update(bytes, length);
  else if (which == 1)
    md5.update(bytes, length);
  else
    sha1.update(bytes, length);
}

void DigestStream::finish(ImageDigest& digest) {
  digest.crc32 = crc.value();
  md5.finish(digest.md5);
  sha1.finish(digest.sha1);
}

}  // namespace Quendral

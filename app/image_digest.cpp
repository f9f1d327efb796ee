/*
 * Feeds one stream's bytes to three checksums that share no state, so different kinds may be fed
 * at once, and writes the finished values as one line of text.
 */
#include "app/image_digest.h"

#include <cstdio>

namespace Quendral {

std::string ImageDigest::text() const {
  // Eight hex digits and the closing zero.
  char crc[9];
  snprintf(crc, sizeof crc, "%08X", unsigned(crc32));
  return std::string("CRC-32 ") + crc + ", MD5 " + hexText(md5, sizeof md5) + ", SHA-1 " +
         hexText(sha1, sizeof sha1);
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

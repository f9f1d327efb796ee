// The checksums of a whole image that redump's lists and patch notes quote:
// CRC-32, MD5 and SHA-1, each worked out on a thread of its own.
#ifndef DISCGRAFT_APP_IMAGE_DIGEST_H
#define DISCGRAFT_APP_IMAGE_DIGEST_H

#include <cstdint>
#include <string>

#include "core/crc32.h"
#include "core/md5.h"
#include "core/sha1.h"

namespace Quendral {

struct ImageDigest {
  ImageDigest() : crc32(0), md5(), sha1() {}
  uint32_t crc32;
  uint8_t md5[Md5::digestSize];
  uint8_t sha1[Sha1::digestSize];

  // "CRC-32 3A1B2C4D, MD5 <32 hex digits>, SHA-1 <40 hex digits>", in small
  // letters as md5sum and sha1sum write them, the CRC in capitals as redump.
  std::string text() const;
};

// The three checksums of one stream of bytes.
class DigestStream {
 public:
  // Feeds the bytes to one of the three (0 CRC-32, 1 MD5, 2 SHA-1): each may
  // be fed on a thread of its own.
  void update(uint32_t which, const uint8_t* bytes, size_t length);
  static const uint32_t kinds = 3;
  void finish(ImageDigest& digest);

 private:
  Crc32 crc;
  Md5 md5;
  Sha1 sha1;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_IMAGE_DIGEST_H

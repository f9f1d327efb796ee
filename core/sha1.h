// The SHA-1 digest (FIPS 180-4), as redump and patch notes quote it.
#ifndef DISCGRAFT_CORE_SHA1_H
#define DISCGRAFT_CORE_SHA1_H

#include <cstdint>

#include "core/digest_blocks.h"

namespace Quendral {

class Sha1 : public DigestBlocks {
 public:
  static const uint32_t digestSize = 20;
  Sha1();
  // The digest of every byte given; the object takes no more bytes after.
  void finish(uint8_t digest[digestSize]);

 private:
  void block(const uint8_t* bytes) override;

  uint32_t state[5];
};

}  // namespace Quendral

#endif  // DISCGRAFT_CORE_SHA1_H

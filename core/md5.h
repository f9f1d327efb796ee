// The MD5 digest (RFC 1321), as redump and patch notes quote it.
#ifndef DISCGRAFT_CORE_MD5_H
#define DISCGRAFT_CORE_MD5_H

#include <cstdint>

#include "core/digest_blocks.h"

namespace Quendral {

class Md5 : public DigestBlocks {
 public:
  static const uint32_t digestSize = 16;
  Md5();
  // The digest of every byte given; the object takes no more bytes after.
  void finish(uint8_t digest[digestSize]);

 private:
  void block(const uint8_t* bytes) override;

  uint32_t state[4];
};

}  // namespace Quendral

#endif  // DISCGRAFT_CORE_MD5_H

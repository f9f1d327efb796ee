// The MD5 digest (RFC 1321), as redump and patch notes quote it.
#ifndef DISCGRAFT_CORE_MD5_H
#define DISCGRAFT_CORE_MD5_H

#include <cstddef>
#include <cstdint>

namespace Quendral {

class Md5 {
 public:
  static const uint32_t digestSize = 16;
  Md5();
  void update(const uint8_t* bytes, size_t length);
  // The digest of every byte given; the object takes no more bytes after.
  void finish(uint8_t digest[digestSize]);

 private:
  void block(const uint8_t* bytes);

  uint32_t state[4];
  uint64_t length;  // bytes given
  uint8_t pending[64];
};

}  // namespace Quendral

#endif  // DISCGRAFT_CORE_MD5_H

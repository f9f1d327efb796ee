// What the MD5 and SHA-1 digests share: the bytes, given in pieces of any
// length, are gathered into whole 64-byte blocks for the digest's own step,
// and the message ends in 0x80, zeros and its length in bits. And the text
// the digests are quoted in, lower-case hexadecimal.
#ifndef DISCGRAFT_CORE_DIGEST_BLOCKS_H
#define DISCGRAFT_CORE_DIGEST_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quendral {

class DigestBlocks {
 public:
  void update(const uint8_t* bytes, size_t count);

 protected:
  DigestBlocks() : length(0) {}
  ~DigestBlocks() {}
  // The digest's step over one whole block.
  virtual void block(const uint8_t* bytes) = 0;
  // Ends the message: its length in bits goes last, in big-endian order for
  // SHA-1, little-endian for MD5.
  void pad(bool bigEndianLength);

 private:
  uint64_t length;  // bytes given
  uint8_t pending[64];
};

// "d41d8cd9...": two lower-case hexadecimal digits a byte.
std::string hexText(const uint8_t* bytes, size_t count);

}  // namespace Quendral

#endif  // DISCGRAFT_CORE_DIGEST_BLOCKS_H

/*
 * Holds one block at most: null bytes mean that none is held, and the next get() takes one.
 */
#include "core/copy_buffer.h"

#include "core/buffer.h"
#include "platform/platform.h"

namespace Quendral {

CopyBuffer::CopyBuffer(uint32_t length) : bytes(nullptr), bytesLength(length) {}

CopyBuffer::~CopyBuffer() {
  release();
}

uint8_t* CopyBuffer::get() {
  if (bytes == nullptr) {
    bytes = static_cast<uint8_t*>(Platform::allocateCopyBuffer(bytesLength));
    if (bytes == nullptr) {
      outOfMemory();
    }
  }
  return bytes;
}

void CopyBuffer::setLength(uint32_t length) {
  if (length != bytesLength) {
    // Released before the new length is stored, as the block is given back with the length it was
    // taken with.
    release();
    bytesLength = length;
  }
}

void CopyBuffer::release() {
  Platform::freeCopyBuffer(bytes, bytesLength);
  bytes = nullptr;
}

}  // namespace Quendral

#include "platform/faults.h"

#include <atomic>
#include <cstdlib>

namespace Platform {

namespace {

// Per kind: how many calls are left until the failing one (0: none armed).
// Atomic: the sectors of a raw image are read and written on several
// threads, and exactly one of their calls must fail.
std::atomic<unsigned> remaining[callCount];

}  // namespace

void failCall(Call call, unsigned nth) {
  if (call >= 0 && call < callCount) {
    remaining[call] = nth;
  }
}

void clearFaults() {
  for (int i = 0; i < callCount; ++i) {
    remaining[i] = 0;
  }
}

bool shouldFail(Call call) {
  if (call < 0 || call >= callCount) {
    return false;
  }
  unsigned left = remaining[call].load();
  while (left != 0 && !remaining[call].compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

const void* bytesToWrite(uint64_t offset, const void* buffer, uint32_t length,
                         std::vector<uint8_t>& copy) {
#ifndef DISCGRAFT_TEST_SEAMS
  (void)offset;
  (void)length;
  (void)copy;
  return buffer;
#else
  static const char* text = getenv("DISCGRAFT_FLIP_BYTE");
  static const uint64_t flipped = text != nullptr ? strtoull(text, nullptr, 10) : 0;
  if (text == nullptr || flipped < offset || flipped - offset >= length) {
    return buffer;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  copy.assign(bytes, bytes + length);
  copy[static_cast<size_t>(flipped - offset)] ^= 0xFF;
  return copy.data();
#endif
}

}  // namespace Platform

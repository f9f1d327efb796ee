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

bool flipsByte(uint64_t offset, uint32_t length, uint32_t* within) {
#ifndef DISCGRAFT_TEST_SEAMS
  (void)offset;
  (void)length;
  (void)within;
  return false;
#else
  static const char* text = getenv("DISCGRAFT_FLIP_BYTE");
  static const uint64_t flipped = text != nullptr ? strtoull(text, nullptr, 10) : 0;
  if (text == nullptr || flipped < offset || flipped - offset >= length) {
    return false;
  }
  *within = static_cast<uint32_t>(flipped - offset);
  return true;
#endif
}

}  // namespace Platform

#include "platform/faults.h"

#include <atomic>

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

}  // namespace Platform

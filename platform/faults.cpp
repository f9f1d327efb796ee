#include "platform/faults.h"

namespace Platform {

namespace {

// Per kind: how many calls are left until the failing one (0: none armed).
unsigned remaining[callCount];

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
  if (call < 0 || call >= callCount || remaining[call] == 0) {
    return false;
  }
  --remaining[call];
  return remaining[call] == 0;
}

}  // namespace Platform

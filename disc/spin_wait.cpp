#include "disc/spin_wait.h"

#include <thread>

namespace Quendral {

namespace {

const std::chrono::microseconds spinTime(200);
// Turns between two looks at the clock, each of which gives way first.
const uint32_t turnsPerLook = 16;

}  // namespace

SpinWait::SpinWait() : turns(0) {}

bool SpinWait::goOn() {
  if (++turns % turnsPerLook != 0) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
    return true;
  }
  std::this_thread::yield();
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  if (turns == turnsPerLook) {
    until = now + spinTime;
  }
  return now < until;
}

}  // namespace Quendral

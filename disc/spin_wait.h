// SpinWait: the turns of a wait that looks for its event for a short while
// before it sleeps. The threads of a raw copy hand each other work hundreds
// of times a second, within tens of microseconds; a thread that slept takes
// longer than that to wake (in a virtual machine each wake is a trip to the
// host). It gives way to any other thread of its processor meanwhile.
//
//   for (SpinWait spin; !ready() && spin.goOn();) {}
//   ... then the sleeping wait, which finds the event at once if it came.
#ifndef DISCGRAFT_DISC_SPIN_WAIT_H
#define DISCGRAFT_DISC_SPIN_WAIT_H

#include <chrono>
#include <cstdint>

namespace Quendral {

class SpinWait {
 public:
  SpinWait();
  // One turn; false once the wait has spun for its time (200 microseconds).
  bool goOn();

 private:
  uint32_t turns;
  std::chrono::steady_clock::time_point until;
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_SPIN_WAIT_H

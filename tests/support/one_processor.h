// While a OneProcessor lives, the process may run on one processor only (the
// first it was allowed): as `taskset -c N` would start it. Linux only.
#ifndef DISCGRAFT_TESTS_SUPPORT_ONE_PROCESSOR_H
#define DISCGRAFT_TESTS_SUPPORT_ONE_PROCESSOR_H

#ifndef _WIN32
#include <sched.h>

namespace TestSupport {

class OneProcessor {
 public:
  OneProcessor();
  ~OneProcessor();
  // Whether the process was pinned (false when the system refused).
  bool pinned() const { return done; }

 private:
  OneProcessor(const OneProcessor&);
  OneProcessor& operator=(const OneProcessor&);

  cpu_set_t before;
  bool done;
};

}  // namespace TestSupport

#endif  // _WIN32
#endif  // DISCGRAFT_TESTS_SUPPORT_ONE_PROCESSOR_H

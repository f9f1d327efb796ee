/*
 * Narrows the caller's affinity mask to its first allowed processor and restores the saved mask on
 * destruction, but only if the narrowing had worked.
 */
#include "tests/support/one_processor.h"

#ifndef _WIN32

namespace TestSupport {

OneProcessor::OneProcessor() : done(false) {
  if (sched_getaffinity(0, sizeof before, &before) != 0)
    return;
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  done = sched_setaffinity(0, sizeof one, &one) == 0;
}

OneProcessor::~OneProcessor() {
  if (done)
    sched_setaffinity(0, sizeof before, &before);
}

}  // namespace TestSupport

#endif  // _WIN32

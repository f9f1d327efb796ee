#include "app/copy_choice.h"

#include <algorithm>

namespace Quendral {

namespace {

// The median: a chunk that an interruption held up, or the first read into
// the buffer, which pays for its pages, says nothing of its way.
double median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

}  // namespace

CopyChoice::CopyChoice(uint64_t chunks, bool kernelCopy)
    : kernel(kernelCopy), probing(kernelCopy && chunks >= longFile) {}

bool CopyChoice::timed(uint64_t chunk) const {
  return probing && (chunk < 2 * rounds || chunk % period < 2);
}

// The timed chunks go in pairs, the system's copy first.
bool CopyChoice::kernelFor(uint64_t chunk) const {
  if (timed(chunk))
    return chunk % 2 == 0;
  return kernel;
}

void CopyChoice::took(uint64_t chunk, double seconds, bool copiedWhole) {
  if (!timed(chunk))
    return;
  bool byKernel = chunk % 2 == 0;
  if (byKernel && !copiedWhole) {
    probing = false;  // the system cannot: reads and writes for the rest
    kernel = false;
    return;
  }
  (byKernel ? kernelTimes : plainTimes).push_back(seconds);
  if (chunk + 1 >= 2 * rounds && !byKernel)
    kernel = median(kernelTimes) <= median(plainTimes);
}

}  // namespace Quendral

#include "app/copy_choice.h"

namespace Quendral {

namespace {

// The mean: what a way costs the whole file, the system's copy's occasional
// stalls of several milliseconds included.
double mean(const std::vector<double>& times) {
  double sum = 0;
  for (double t : times)
    sum += t;
  return sum / times.size();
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
  // The first read and write pays for the buffer's pages, once a run.
  if (byKernel || chunk != 1)
    (byKernel ? kernelTimes : plainTimes).push_back(seconds);
  if (chunk + 1 >= 2 * rounds && !byKernel)
    kernel = mean(kernelTimes) <= mean(plainTimes);
}

}  // namespace Quendral

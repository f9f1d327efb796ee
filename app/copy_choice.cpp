#include "app/copy_choice.h"

namespace Quendral {

const uint32_t CopyChoice::rounds;
const uint32_t CopyChoice::period;
const uint32_t CopyChoice::longestGap;
const uint64_t CopyChoice::longFile;

void CopyChoice::Way::add(double took) {
  seconds += took;
  count++;
}

// The mean: what a way costs the whole file, the system's copy's occasional
// stalls of several milliseconds included.
double CopyChoice::Way::mean() const {
  return count == 0 ? 0 : seconds / count;
}

CopyChoice::CopyChoice(uint64_t chunks, bool kernelCopy)
    : kernel(kernelCopy),
      probing(kernelCopy && chunks >= longFile),
      copiedOne(false),
      lastByKernel(false),
      probeAt(period),
      gap(period),
      kernelWay{0, 0},
      plainWay{0, 0} {}

bool CopyChoice::kernelFor(uint64_t chunk) const {
  if (!probing)
    return kernel;
  if (chunk < 2 * rounds)
    return chunk < rounds;
  return chunk == probeAt || chunk == probeAt + 1 ? !kernel : kernel;
}

void CopyChoice::took(uint64_t chunk, double seconds, bool copiedWhole) {
  if (!probing)
    return;
  bool byKernel = kernelFor(chunk);
  if (byKernel && !copiedWhole) {
    probing = false;  // the system cannot: reads and writes for the rest
    kernel = false;
    return;
  }
  if (copiedOne && lastByKernel == byKernel)
    (byKernel ? kernelWay : plainWay).add(seconds);
  copiedOne = true;
  lastByKernel = byKernel;
  if (chunk + 1 < 2 * rounds)
    return;
  bool kernelFaster = kernelWay.mean() <= plainWay.mean();
  if (chunk + 1 == 2 * rounds) {
    kernel = kernelFaster;
  } else if (kernelFaster != kernel) {
    kernel = kernelFaster;  // the way left is tried again a period on
    gap = period;
    probeAt = chunk + 1 + gap;
  } else if (chunk == probeAt + 1) {
    if (gap < longestGap)
      gap *= 2;
    probeAt += gap;
  }
}

}  // namespace Quendral

#include "app/copy_choice.h"

namespace Quendral {

CopyChoice::CopyChoice(uint64_t chunks, bool kernelCopy)
    : kernel(kernelCopy),
      probing(kernelCopy && chunks >= longFile),
      fastestKernel(0),
      fastestPlain(0),
      kernelRefused(false) {}

bool CopyChoice::timed(uint64_t chunk) const {
  return probing && chunk < 2 * rounds;
}

// The timed chunks alternate, the system's copy first.
bool CopyChoice::kernelFor(uint64_t chunk) const {
  if (timed(chunk))
    return chunk % 2 == 0;
  return kernel;
}

void CopyChoice::took(uint64_t chunk, double seconds, bool copiedWhole) {
  if (!timed(chunk))
    return;
  bool byKernel = chunk % 2 == 0;
  double& fastest = byKernel ? fastestKernel : fastestPlain;
  // The fastest of each way: a chunk that an interruption held up says
  // nothing of the way it went.
  if (chunk < 2 || seconds < fastest)
    fastest = seconds;
  if (byKernel && !copiedWhole)
    kernelRefused = true;  // the system could not: reads and writes did it
  if (chunk + 1 == 2 * rounds)
    kernel = !kernelRefused && fastestKernel <= fastestPlain;
}

}  // namespace Quendral

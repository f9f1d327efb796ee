/*
 * Picks the way each chunk of a file is copied, from the times of earlier chunks. kernelFor and
 * piecesOf answer from the state that took builds, so chunks must be reported in order. Falling
 * back to reads and writes is final, because it also ends the timing.
 */
#include "app/copy_choice.h"

namespace Quendral {

const uint32_t CopyChoice::trialPieces;
const uint32_t CopyChoice::plainSettling;
const uint32_t CopyChoice::plainCounted;
const uint32_t CopyChoice::window;
const uint64_t CopyChoice::longFile;
const double CopyChoice::lead = 0.10;

CopyChoice::CopyChoice(uint64_t chunks, bool kernelCopy)
    : kernel(kernelCopy),
      probing(kernelCopy && chunks >= longFile),
      starting(true),
      kernelSum(0),
      kernelPieces(0),
      plainSum(0),
      plainCount(0),
      plainMean(0),
      decidedAt(0),
      recent(),
      recentCount(0),
      recentNext(0) {}

bool CopyChoice::kernelFor(uint64_t chunk) const {
  if (probing && starting)
    return chunk == 0;
  return kernel;
}

uint32_t CopyChoice::piecesOf(uint64_t chunk) const {
  return probing && starting && chunk == 0 ? trialPieces : 1;
}

void CopyChoice::readAndWriteTheRest() {
  probing = false;
  kernel = false;
}

void CopyChoice::took(uint64_t chunk, double seconds, bool copiedWhole) {
  if (!probing)
    return;
  bool byKernel = kernelFor(chunk);
  if (byKernel && !copiedWhole)
    return readAndWriteTheRest();  // the system cannot
  if (starting) {
    if (byKernel) {
      // Of four pieces the last three are summed; times four, a piece's time stands for a whole
      // chunk.
      if (kernelPieces++ > 0)
        kernelSum += seconds * trialPieces;
      return;
    }
    // Chunks 1 to 5 settle and 6 to 10 count, so the choice falls at chunk 10.
    if (chunk > plainSettling) {
      plainSum += seconds;
      plainCount++;
    }
    if (plainCount < plainCounted)
      return;
    starting = false;
    decidedAt = chunk;
    plainMean = plainSum / plainCount;
    uint32_t counted = kernelPieces - 1;  // the first does not count
    // Against a plain mean of 10 ms the system's copy must average under 9 ms; a tie goes to reads
    // and writes.
    if (counted == 0 || !(kernelSum / counted < plainMean * (1 - lead)))
      readAndWriteTheRest();
    return;
  }
  // The system's copy is taken; the chunk after the try's reads and writes
  // does not count.
  if (chunk == decidedAt + 1)
    return;
  recent[recentNext] = seconds;
  recentNext = (recentNext + 1) % window;
  if (recentCount < window)
    recentCount++;
  // With chunk 11 skipped, the window is first full at chunk 27.
  if (recentCount < window)
    return;
  double sum = 0;
  for (double t : recent)
    sum += t;
  if (sum / window > plainMean)
    readAndWriteTheRest();  // it stalls, or the page cache's state changed
}

}  // namespace Quendral

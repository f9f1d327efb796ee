#ifndef DISCGRAFT_APP_COPY_CHOICE_H
#define DISCGRAFT_APP_COPY_CHOICE_H

#include <stdint.h>

namespace Quendral {

// Which way the chunks of one host file go into a plain image: the system's
// in-file copy, or a read and a write through the chunk buffer. Which of the
// two is faster depends on how the page cache holds the host file and the
// image (a file written in one large write sits in large folios, which a read
// and a write copy fastest; one written in small pieces may favour the
// system's copy). A chunk's time varies by a quarter from one chunk to the
// next, and the first chunks of a way after the other way's are slow (the
// buffer and the caches are cold), so the choice is made once, from enough
// of each, and leans to reads and writes, which never stall:
// - A long file's first chunk goes by the system's copy in `trialPieces`
//   pieces, each timed, the first not counted: a try that costs the file
//   little where the system's copy is the slower way. Then reads and writes
//   follow, the first `plainSettling` chunks not counted, then
//   `plainCounted` that count.
// - The system's copy is taken when its pieces took `lead` less on average
//   (by the byte); else the file is read and written.
// - While the system's copy is taken, its last `window` chunks are timed, its
//   stalls included: once they took longer on average than the reads and
//   writes did, the rest of the file is read and written.
// A short file takes the system's copy throughout.
class CopyChoice {
 public:
  static const uint32_t trialPieces = 4;
  static const uint32_t plainSettling = 5;
  static const uint32_t plainCounted = 5;
  static const uint32_t window = 16;
  static const uint64_t longFile = 32;
  // How much less the system's copy must take a chunk to be taken.
  static const double lead;

  // kernelCopy: whether the system's copy may be tried at all.
  CopyChoice(uint64_t chunks, bool kernelCopy);
  // Whether the chunk (counted from 0, in order) goes through the system's
  // copy.
  bool kernelFor(uint64_t chunk) const;
  // How many equal pieces the chunk goes in, each timed on its own: the
  // try's pieces for the first chunk of a long file, else 1.
  uint32_t piecesOf(uint64_t chunk) const;
  // Whether the chunks are timed: while the choice is open.
  bool timed() const { return probing; }
  // What a timed chunk, or a piece of it, took; copiedWhole: the system
  // copied every byte of it. A piece that the system did not copy whole ends
  // the timing: the rest is read and written.
  void took(uint64_t chunk, double seconds, bool copiedWhole);

 private:
  void readAndWriteTheRest();

  bool kernel;  // the way taken
  bool probing;
  bool starting;          // the try is under way
  double kernelSum;       // by the chunk: each piece's time times trialPieces
  uint32_t kernelPieces;  // the pieces timed, the first not in kernelSum
  double plainSum;
  uint32_t plainCount;
  double plainMean;       // of the try's reads and writes
  uint64_t decidedAt;     // the last chunk of the try
  double recent[window];  // the system's copy's last chunks, once taken
  uint32_t recentCount;
  uint32_t recentNext;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_COPY_CHOICE_H

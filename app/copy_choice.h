#ifndef DISCGRAFT_APP_COPY_CHOICE_H
#define DISCGRAFT_APP_COPY_CHOICE_H

#include <stdint.h>

namespace Quendral {

// Which way the chunks of one host file go into a plain image: the system's
// in-file copy, or a read and a write through the chunk buffer. Which of the
// two is faster depends on how the page cache holds the host file and the
// image: a file written in one large write sits in large folios, which a read
// and a write copy fastest; one written in small pieces favours the system's
// copy. So the first chunks of a long file go both ways in turn, each timed,
// and the rest of the file goes the faster way. A short file takes the
// system's copy throughout.
class CopyChoice {
 public:
  // Chunks timed each way; files of fewer than `longFile` chunks are not
  // timed at all.
  static const uint32_t rounds = 4;
  static const uint64_t longFile = 32;

  // kernelCopy: whether the system's copy may be tried at all.
  CopyChoice(uint64_t chunks, bool kernelCopy);
  // Whether the chunk (counted from 0, in order) goes through the system's
  // copy.
  bool kernelFor(uint64_t chunk) const;
  // Whether the chunk is one of the timed ones.
  bool timed(uint64_t chunk) const;
  // What a timed chunk took; copiedWhole: the system copied every byte of it.
  void took(uint64_t chunk, double seconds, bool copiedWhole);

 private:
  bool kernel;  // after the timed chunks
  bool probing;
  double fastestKernel;
  double fastestPlain;
  bool kernelRefused;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_COPY_CHOICE_H

#ifndef DISCGRAFT_APP_COPY_CHOICE_H
#define DISCGRAFT_APP_COPY_CHOICE_H

#include <stdint.h>

#include <vector>

namespace Quendral {

// Which way the chunks of one host file go into a plain image: the system's
// in-file copy, or a read and a write through the chunk buffer. Which of the
// two is faster depends on how the page cache holds the host file and the
// image (a file written in one large write sits in large folios, which a read
// and a write copy fastest; one written in small pieces may favour the
// system's copy), and it shifts along a file. So a long file has chunks timed
// both ways, four of each at its start and then two in every `period`, and
// every other chunk goes the way whose timed chunks took less on average
// (the first read and write aside, which pays for the buffer's pages). A
// short file takes the system's copy throughout.
class CopyChoice {
 public:
  static const uint32_t rounds = 4;
  static const uint32_t period = 16;
  static const uint64_t longFile = 32;

  // kernelCopy: whether the system's copy may be tried at all.
  CopyChoice(uint64_t chunks, bool kernelCopy);
  // Whether the chunk (counted from 0, in order) goes through the system's
  // copy.
  bool kernelFor(uint64_t chunk) const;
  // Whether the chunk is one of the timed ones.
  bool timed(uint64_t chunk) const;
  // What a timed chunk took; copiedWhole: the system copied every byte of it.
  // A chunk that the system did not copy whole ends the timing: the rest is
  // read and written.
  void took(uint64_t chunk, double seconds, bool copiedWhole);

 private:
  bool kernel;
  bool probing;
  std::vector<double> kernelTimes;
  std::vector<double> plainTimes;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_COPY_CHOICE_H

#ifndef DISCGRAFT_APP_COPY_CHOICE_H
#define DISCGRAFT_APP_COPY_CHOICE_H

#include <stdint.h>

namespace Quendral {

// Which way the chunks of one host file go into a plain image: the system's
// in-file copy, or a read and a write through the chunk buffer. Which of the
// two is faster depends on how the page cache holds the host file and the
// image (a file written in one large write sits in large folios, which a read
// and a write copy fastest; one written in small pieces may favour the
// system's copy), and it shifts along a file. So a long file has its first
// `rounds` chunks copied by the system and the next `rounds` read and
// written, and then every chunk goes the way whose chunks took less on
// average. Every chunk is timed, so the way taken is measured all along the
// file, its stalls included; the other way is tried again on two chunks
// `period` chunks later, and while the choice holds, each try comes twice as
// far after the one before (up to `longestGap`), so that a way that keeps
// losing costs a few chunks of the file. A chunk that follows one of the
// other way does not count: the first read after the system's copies finds
// the buffer out of the processor's cache, and would make reads and writes
// look slower than they are. A short file takes the system's copy throughout.
class CopyChoice {
 public:
  static const uint32_t rounds = 4;
  static const uint32_t period = 16;
  static const uint32_t longestGap = 1024;
  static const uint64_t longFile = 32;

  // kernelCopy: whether the system's copy may be tried at all.
  CopyChoice(uint64_t chunks, bool kernelCopy);
  // Whether the chunk (counted from 0, in order) goes through the system's
  // copy.
  bool kernelFor(uint64_t chunk) const;
  // Whether the chunks are timed: while the choice is open.
  bool timed() const { return probing; }
  // What a timed chunk took; copiedWhole: the system copied every byte of it.
  // A chunk that the system did not copy whole ends the timing: the rest is
  // read and written.
  void took(uint64_t chunk, double seconds, bool copiedWhole);

 private:
  // The chunks a way copied and what they took in all.
  struct Way {
    double seconds;
    uint32_t count;
    void add(double took);
    double mean() const;
  };

  bool kernel;  // the way taken
  bool probing;
  bool copiedOne;     // a chunk has been copied
  bool lastByKernel;  // the way of the last chunk copied
  uint64_t probeAt;   // the next try of the other way: this chunk and the next
  uint64_t gap;       // from the last try to probeAt
  Way kernelWay;
  Way plainWay;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_COPY_CHOICE_H

// One thread that writes a run of sectors while the caller fills the next:
// at most one write is under way at a time. Where no thread can start, each
// write is made at once by start(), and finish() reports its failure.
#ifndef DISCGRAFT_DISC_RUN_WRITER_H
#define DISCGRAFT_DISC_RUN_WRITER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace Quendral {

class RunWriter {
 public:
  RunWriter();
  ~RunWriter();

  // Starts writing `length` bytes at `offset` of the file; the bytes must
  // stay as they are until finish() returns. Call finish() first when a
  // write was started before.
  void start(Platform::Handle file, uint64_t offset, const uint8_t* bytes, uint32_t length);
  // Waits for the write started last; false when it failed, with the
  // calling thread's Platform::transferFailure() the failed write's. True
  // when none is under way; a failure is given once.
  bool finish();

 private:
  RunWriter(const RunWriter&);
  RunWriter& operator=(const RunWriter&);

  void serve();
  // Under the lock: the outcome of a write, and why the first that failed did.
  void noteWrite(bool written, int32_t why);

  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  Platform::Handle file;
  uint64_t offset;
  const uint8_t* bytes;
  uint32_t length;
  // Changed under the lock; read without it by the threads that spin.
  std::atomic<bool> pending;  // a write is given to the thread and not finished
  bool failed;                // a write failed since the last finish()
  int32_t failure;            // why the first of them failed (Platform::transferFailure)
  std::atomic<bool> stopping;
  bool alone;  // the thread could not start: start() writes at once
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_RUN_WRITER_H

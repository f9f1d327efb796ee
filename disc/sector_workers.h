// Threads that share out the sectors of a run: the regeneration of the EDC
// and ECC of 512 sectors takes several times as long as reading and writing
// them, and every sector is worked on alone.
#ifndef DISCGRAFT_DISC_SECTOR_WORKERS_H
#define DISCGRAFT_DISC_SECTOR_WORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Quendral {

class SectorWorkers {
 public:
  // Works on the sectors [first, end) of the run.
  typedef void (*Job)(void* context, uint32_t first, uint32_t end);

  SectorWorkers();
  ~SectorWorkers();

  // Calls job on slices that cover [0, count) once, one on the calling
  // thread, and returns when every slice is done. The threads start at the
  // first call that has enough sectors for them, one for each processor
  // the process may run on (the caller's included, twelve at most); a small
  // count, a process pinned to one processor, or a system that lets no
  // thread start, keeps to the calling thread.
  void run(Job job, void* context, uint32_t count);

 private:
  SectorWorkers(const SectorWorkers&);
  SectorWorkers& operator=(const SectorWorkers&);

  void start();
  void serve(uint32_t index);
  void slice(uint32_t index, uint32_t* first, uint32_t* end) const;

  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable begun;
  std::condition_variable finished;
  Job job;
  void* context;
  uint32_t count;
  uint32_t slices;
  // Changed under the lock; read without it by the threads that spin.
  std::atomic<uint64_t> generation;
  std::atomic<uint32_t> pending;
  bool started;  // start() was called: the threads that could start run
  std::atomic<bool> stopping;
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_SECTOR_WORKERS_H

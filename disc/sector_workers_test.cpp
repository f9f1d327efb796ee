#include "disc/sector_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/one_processor.h"

namespace {

using Quendral::SectorWorkers;

struct Marks {
  std::vector<std::atomic<int>> times;
  std::atomic<int> emptySlices;
  explicit Marks(uint32_t count) : times(count), emptySlices(0) {}
};

void mark(void* context, uint32_t first, uint32_t end) {
  Marks& marks = *static_cast<Marks*>(context);
  if (first >= end)
    ++marks.emptySlices;
  for (uint32_t i = first; i < end; ++i)
    ++marks.times[i];
}

// Every sector of every run is worked on once, by the same workers from one
// run to the next, whatever the count: none, too few for the threads, or
// slices that do not divide it.
TEST(SectorWorkersTest, EveryRunCoversEachSectorOnce) {
  const uint32_t counts[] = {0, 1, 63, 64, 65, 100, 257, 512, 513, 0, 5000, 64};
  SectorWorkers workers;
  for (int round = 0; round < 3; ++round) {
    for (uint32_t count : counts) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " sectors");
      Marks marks(count);
      workers.run(&mark, &marks, count);
      for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(1, marks.times[i].load()) << "sector " << i;
      EXPECT_EQ(count == 0 ? 1 : 0, marks.emptySlices.load());
    }
  }
}

#ifndef _WIN32
struct Threads {
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> others{0};
};

void noteThread(void* context, uint32_t, uint32_t) {
  Threads& threads = *static_cast<Threads*>(context);
  if (std::this_thread::get_id() != threads.caller)
    ++threads.others;
}

// A process pinned to one processor (taskset -c 3) gains nothing from threads
// that would take turns on it: every slice runs on the calling thread.
TEST(SectorWorkersTest, PinnedToOneProcessorKeepsToTheCaller) {
  Threads threads;
  {
    TestSupport::OneProcessor one;
    ASSERT_TRUE(one.pinned());
    SectorWorkers workers;
    for (int round = 0; round < 3; ++round)
      workers.run(&noteThread, &threads, 5000);
  }
  EXPECT_EQ(0, threads.others.load());
}
#endif

}  // namespace

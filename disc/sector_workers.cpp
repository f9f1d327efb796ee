/*
 * Splits a range of sectors into slices that the caller and a set of lasting threads work on
 * together. run() publishes a job under the lock and raises generation to wake the threads, does
 * slice 0 itself, then waits until pending falls to 0. The job's fields are shared, so calls to
 * run() must not overlap.
 */
#include "disc/sector_workers.h"

#include <exception>

#include "disc/spin_wait.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// At most this many slices (the caller's and the threads'), and no slice
// under this many sectors: below that, waking a thread costs more than its
// work.
const uint32_t mostSlices = 12;
const uint32_t leastSectors = 32;

// The count includes the caller, so 1 starts no thread.
uint32_t slicesWanted() {
  uint32_t processors = Platform::usableProcessors();
  return processors < mostSlices ? processors : mostSlices;
}

}  // namespace

SectorWorkers::SectorWorkers()
    : job(nullptr),
      context(nullptr),
      count(0),
      slices(1),
      generation(0),
      pending(0),
      started(false),
      stopping(false) {}

SectorWorkers::~SectorWorkers() {
  {
    // Set under the lock, so that no thread can miss it between testing its condition and going to
    // sleep.
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  begun.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void SectorWorkers::start() {
  uint32_t wanted = slicesWanted();
  for (uint32_t i = 1; i < wanted; ++i) {
    try {
      threads.push_back(std::thread(&SectorWorkers::serve, this, i));
    } catch (const std::exception&) {
      break;  // no more threads: those started share the work with the caller
    }
  }
  started = true;
}

// Neighbouring slices share a bound, leaving no gap or overlap: 100 sectors in 3 slices give 0-33,
// 33-66 and 66-100. The 64-bit product cannot overflow.
void SectorWorkers::slice(uint32_t index, uint32_t* first, uint32_t* end) const {
  *first = static_cast<uint32_t>(uint64_t(count) * index / slices);
  *end = static_cast<uint32_t>(uint64_t(count) * (index + 1) / slices);
}

void SectorWorkers::run(Job work, void* workContext, uint32_t sectors) {
  if (sectors < 2 * leastSectors) {
    work(workContext, 0, sectors);
    return;
  }
  if (!started) {
    start();
  }
  if (threads.empty()) {
    work(workContext, 0, sectors);  // no thread could start: the caller does it all
    return;
  }
  uint32_t wanted = static_cast<uint32_t>(threads.size()) + 1;
  uint32_t fit = sectors / leastSectors;
  {
    std::lock_guard<std::mutex> hold(lock);
    job = work;
    context = workContext;
    count = sectors;
    // 100 sectors make at most 3 slices, however many threads there are.
    slices = fit < wanted ? fit : wanted;
    pending = slices - 1;
    ++generation;
  }
  begun.notify_all();
  uint32_t first = 0;
  uint32_t end = 0;
  slice(0, &first, &end);
  work(workContext, first, end);
  for (SpinWait spin; pending.load() != 0 && spin.goOn();) {
  }
  // Sleeps if the spin gave up. Taking the lock also waits for the last thread to finish its
  // notify.
  std::unique_lock<std::mutex> hold(lock);
  finished.wait(hold, [this] { return pending == 0; });
}

void SectorWorkers::serve(uint32_t index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    hold.unlock();
    for (SpinWait spin; generation.load() == seen && !stopping.load() && spin.goOn();) {
    }
    hold.lock();
    begun.wait(hold, [this, seen] { return stopping || generation != seen; });
    if (stopping) {
      return;
    }
    // A thread without a slice may skip generations; one with a slice cannot, since run() waits
    // for it.
    seen = generation;
    if (index >= slices) {
      continue;
    }
    uint32_t first = 0;
    uint32_t end = 0;
    slice(index, &first, &end);
    // Copied while the lock is held, as the work runs without it.
    Job work = job;
    void* workContext = context;
    hold.unlock();
    work(workContext, first, end);
    hold.lock();
    if (--pending == 0) {
      finished.notify_one();
    }
  }
}

}  // namespace Quendral

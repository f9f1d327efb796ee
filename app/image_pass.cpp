/*
 * Reads an image front to back once and takes from that reading the checksums of its present and
 * its former bytes, while a sink gets each block with the stretches that changed. The calling
 * thread reads a block while worker threads still digest the one before, and two buffers used in
 * turn keep them apart. The former bytes are the present ones with the change record's old bytes
 * laid over them. A wait must come between one start and whatever next touches the streams or the
 * jobs.
 */
#include "app/image_pass.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace Quendral {

namespace {

uint64_t smaller(uint64_t a, uint64_t b) {
  return a < b ? a : b;
}

// One thread for each checksum of each stream: job i feeds checksum i % 3
// of stream i / 3 (the image as it is, then as it was). Where no thread can
// be started, the jobs run on the calling thread.
class DigestThreads {
 public:
  // Either stream may be null: its three jobs then get neither a thread nor a place in the list of
  // jobs run by the caller, so the null pointer is never followed.
  DigestThreads(DigestStream* after, DigestStream* before)
      : generation(0), pending(0), stopping(false) {
    streams[0] = after;
    streams[1] = before;
    for (uint32_t i = 0; i < 2 * DigestStream::kinds; i++) {
      jobs[i] = Job{nullptr, 0};
      if (streams[i / DigestStream::kinds] == nullptr)
        continue;
      try {
        threads.push_back(std::thread(&DigestThreads::serve, this, i));
        threaded.push_back(i);
      } catch (const std::system_error&) {
        alone.push_back(i);
      }
    }
  }
  ~DigestThreads() {
    // A worker looks at stopping before it looks for new work, so stopping without this wait could
    // drop a block already handed out.
    wait();
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    begun.notify_all();
    for (std::thread& thread : threads)
      thread.join();
  }
  // Starts feeding the bytes: `now` to the stream of the image as it is,
  // `before` to the other.
  void start(const uint8_t* now, uint32_t nowLength, const uint8_t* before, uint32_t beforeLength) {
    // The jobs are written without the lock, which holds only while no worker is busy: the caller
    // must have waited since the last start. Raising the generation under the lock then makes them
    // visible to the workers.
    for (uint32_t i = 0; i < 2 * DigestStream::kinds; i++)
      jobs[i] = i < DigestStream::kinds ? Job{now, nowLength} : Job{before, beforeLength};
    {
      std::lock_guard<std::mutex> hold(lock);
      pending = uint32_t(threaded.size());
      generation++;
    }
    begun.notify_all();
    for (uint32_t i : alone)
      work(i);
  }
  void wait() {
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [this] { return pending == 0; });
  }

 private:
  struct Job {
    const uint8_t* bytes;
    uint32_t length;
  };
  void work(uint32_t i) {
    if (jobs[i].length != 0)
      streams[i / DigestStream::kinds]->update(i % DigestStream::kinds, jobs[i].bytes,
                                               jobs[i].length);
  }
  void serve(uint32_t i) {
    // Comparing generations tells a new block from a stray wakeup, and a thread that first gets
    // the lock after a start still finds generation 1 against its 0 and does the work.
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      begun.wait(hold, [&] { return stopping || generation != seen; });
      if (stopping)
        return;
      seen = generation;
      hold.unlock();
      work(i);
      hold.lock();
      if (--pending == 0)
        finished.notify_all();
    }
  }

  DigestStream* streams[2];
  Job jobs[2 * DigestStream::kinds];
  std::vector<std::thread> threads;
  std::vector<uint32_t> threaded;
  std::vector<uint32_t> alone;
  std::mutex lock;
  std::condition_variable begun;
  std::condition_variable finished;
  uint64_t generation;
  uint32_t pending;
  bool stopping;
};

// Adds [begin, end) to the stretches, joined to the last one when fewer
// than 8 bytes lie between them.
void addStretch(std::vector<Stretch>& stretches, uint32_t begin, uint32_t end) {
  const uint32_t joinedGap = 8;
  if (!stretches.empty() && begin <= stretches.back().end + joinedGap)
    stretches.back().end = std::max(stretches.back().end, end);
  else
    stretches.push_back(Stretch{begin, end});
}

}  // namespace

// The stretches returned count from offset, not from the start of the image. The ranges must be in
// order and apart, as the binary search goes by their ends.
std::vector<Stretch> changedStretches(const ChangeRecord& record,
                                      const std::vector<ChangeRecord::Range>& ranges,
                                      uint64_t offset, const uint8_t* now, const uint8_t* before,
                                      uint32_t length) {
  std::vector<Stretch> changed;
  uint64_t end = offset + length;
  auto range =
      std::upper_bound(ranges.begin(), ranges.end(), offset,
                       [](uint64_t at, const ChangeRecord::Range& r) { return at < r.end; });
  for (; range != ranges.end() && range->begin < end; ++range) {
    uint32_t begin = uint32_t(std::max(range->begin, offset) - offset);
    // With offset 1000, length 200, an old size of 1100 and a range of 1050 to 1180, begin is 50,
    // stop 180 and oldStop 100: bytes 50 to 99 are compared, and 100 to 179 count as changed
    // unseen.
    uint32_t stop = uint32_t(smaller(range->end, end) - offset);
    // Bytes past the old end are new whatever they hold.
    uint32_t oldStop = record.originalSize() > offset
                           ? uint32_t(smaller(smaller(record.originalSize(), end) - offset, stop))
                           : 0;
    // Without the old bytes there is nothing to compare, so the whole range counts as changed.
    if (!record.keepsOldBytes()) {
      addStretch(changed, begin, stop);
      continue;
    }
    for (uint32_t i = begin; i < oldStop;) {
      if (now[i] == before[i]) {
        i++;
        continue;
      }
      uint32_t j = i + 1;
      while (j < oldStop && now[j] != before[j])
        j++;
      addStretch(changed, i, j);
      i = j;
    }
    if (oldStop < stop)
      addStretch(changed, std::max(begin, oldStop), stop);
  }
  return changed;
}

bool readImageOnce(Platform::Handle file, const ChangeRecord& record, bool before, bool after,
                   PassSink* sink, PassOutcome& outcome, PassProgress* progress) {
  uint64_t size = 0;
  if (!Platform::fileSize(file, &size)) {
    outcome.readFailed = true;
    return false;
  }
  std::vector<ChangeRecord::Range> ranges = record.ranges();
  DigestStream nowStream, oldStream;
  std::vector<uint8_t> now[2], old[2];
  for (int i = 0; i < 2; i++) {
    now[i].resize(passStretch);
    old[i].resize(passStretch);
  }
  bool sound = true;
  {
    // The inner block ends the threads before the streams are finished below.
    DigestThreads threads(after ? &nowStream : nullptr, before ? &oldStream : nullptr);
    uint32_t k = 0;
    bool shared = before && after;
    for (uint64_t offset = 0; offset < size && sound; offset += passStretch, k ^= 1) {
      uint32_t length = uint32_t(smaller(passStretch, size - offset));
      // The buffers of k were fed to the threads two stretches ago, and
      // they have finished with them since.
      if (!Platform::readAt(file, offset, now[k].data(), length)) {
        outcome.readFailed = true;
        sound = false;
        break;
      }
      uint32_t oldLength = record.originalSize() > offset
                               ? uint32_t(smaller(record.originalSize() - offset, length))
                               : 0;
      const uint8_t* was = now[k].data();
      auto touched =
          std::upper_bound(ranges.begin(), ranges.end(), offset,
                           [](uint64_t at, const ChangeRecord::Range& r) { return at < r.end; });
      if (touched != ranges.end() && touched->begin < offset + oldLength &&
          record.keepsOldBytes()) {
        // Only oldLength bytes are filled; what follows in this buffer is left from an earlier
        // block and must not be read as old data.
        memcpy(old[k].data(), now[k].data(), oldLength);
        if (!record.overlayOldBytes(offset, old[k].data(), oldLength)) {
          outcome.readFailed = true;
          sound = false;
          break;
        }
        was = old[k].data();
      }
      // The workers must be done with the last block before a stream is copied or the jobs are
      // replaced.
      threads.wait();
      // Until the first change both images are the same bytes: one stream
      // takes them, and the other starts from its state at the change.
      bool same =
          oldLength == length && (was == now[k].data() || memcmp(was, now[k].data(), length) == 0);
      if (shared && !same) {
        oldStream = nowStream;
        shared = false;
      }
      // While the stream is shared the old image's jobs get length 0, which work skips.
      threads.start(now[k].data(), length, was, shared ? 0 : oldLength);
      if (sink != nullptr) {
        std::vector<Stretch> changed =
            changedStretches(record, ranges, offset, now[k].data(), was, length);
        // The threads may still be reading these buffers while the sink runs. A refusal ends the
        // pass with false but leaves readFailed as it was.
        if (!sink->take(offset, now[k].data(), was, length, changed))
          sound = false;
      }
      if (progress != nullptr)
        progress->advanced(offset + length, size);
    }
    threads.wait();
    // No block differed, so the old image's checksums are those of the present one.
    if (shared)
      oldStream = nowStream;
  }
  if (after)
    nowStream.finish(outcome.after);
  if (before)
    oldStream.finish(outcome.before);
  return sound;
}

}  // namespace Quendral

/*
 * Hands writes one at a time to a thread that the first start() launches and later ones reuse.
 * start() stores the request and sets pending; serve() makes the write, notes its outcome and
 * clears pending, which finish() waits for. Both sides spin for a while before they sleep on the
 * condition variable.
 */
#include "disc/run_writer.h"

#include <exception>

#include "disc/spin_wait.h"

namespace Quendral {

RunWriter::RunWriter()
    : file(Platform::invalidHandle),
      offset(0),
      bytes(nullptr),
      length(0),
      pending(false),
      failed(false),
      failure(0),
      stopping(false),
      alone(false) {}

RunWriter::~RunWriter() {
  // serve() looks at stopping before pending, so a write still waiting when stopping is set would
  // be dropped.
  finish();
  if (thread.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }
}

void RunWriter::start(Platform::Handle to, uint64_t at, const uint8_t* from, uint32_t count) {
  if (!thread.joinable() && !alone) {
    try {
      thread = std::thread(&RunWriter::serve, this);
    } catch (const std::exception&) {
      alone = true;  // no thread can start: every write is made here
    }
  }
  if (alone) {
    std::lock_guard<std::mutex> hold(lock);
    bool written = Platform::writeAt(to, at, from, count);
    noteWrite(written, Platform::transferFailure());
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    file = to;
    offset = at;
    bytes = from;
    length = count;
    pending = true;
  }
  changed.notify_all();
}

bool RunWriter::finish() {
  for (SpinWait spin; pending.load() && spin.goOn();) {
  }
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [this] { return !pending; });
  bool written = !failed;
  failed = false;
  if (!written)
    Platform::setTransferFailure(failure);  // why, for the caller's report
  return written;
}

void RunWriter::noteWrite(bool written, int32_t why) {
  if (!written && !failed)
    failure = why;
  failed = failed || !written;
}

void RunWriter::serve() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    hold.unlock();
    for (SpinWait spin; !pending.load() && !stopping.load() && spin.goOn();) {
    }
    hold.lock();
    changed.wait(hold, [this] { return stopping || pending; });
    if (stopping) {
      return;
    }
    hold.unlock();
    bool written = Platform::writeAt(file, offset, bytes, length);
    // Read on the thread that wrote, since the reason is kept per thread; finish() sets it again
    // on the caller's.
    int32_t why = Platform::transferFailure();
    hold.lock();
    noteWrite(written, why);
    // Cleared after the outcome is noted, so whoever sees it false under the lock also finds
    // failed and failure up to date.
    pending = false;
    changed.notify_all();
  }
}

}  // namespace Quendral

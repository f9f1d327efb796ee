// The one read of the whole image file after the writes: it gives the
// checksums of the image as it is and as it was (the old bytes of the
// written ranges put back), and hands each stretch to the patch, with the
// parts that the run changed. The checksums are worked out on threads while
// the next stretch is read.
#ifndef DISCGRAFT_APP_IMAGE_PASS_H
#define DISCGRAFT_APP_IMAGE_PASS_H

#include <cstdint>
#include <vector>

#include "app/image_digest.h"
#include "app/vcdiff_encoder.h"
#include "disc/change_record.h"
#include "platform/platform.h"

namespace Quendral {

// What receives the stretches of the image file, in order.
class PassSink {
 public:
  virtual ~PassSink() {}
  // `now`: the `length` bytes at `offset` as they are; `before`: as they
  // were (as far as the old file went); `changed`: the stretches of them
  // that differ, or that the old file did not have, sorted and apart.
  virtual bool take(uint64_t offset, const uint8_t* now, const uint8_t* before, uint32_t length,
                    const std::vector<Stretch>& changed) = 0;
};

// What is told how far the pass has come, after each stretch.
class PassProgress {
 public:
  virtual ~PassProgress() {}
  virtual void advanced(uint64_t done, uint64_t total) = 0;
};

// The bytes that the pass reads at a time: one VCDIFF window.
const uint32_t passStretch = vcdiffWindowSize;

struct PassOutcome {
  PassOutcome() : readFailed(false) {}
  ImageDigest before;
  ImageDigest after;
  bool readFailed;  // a read of the image or of the old bytes failed
};

// Reads `file` from its first byte to its last. `before` and `after` say
// which checksums are wanted; `sink` and `progress` may be null. False when
// a read failed or the sink refused a stretch.
bool readImageOnce(Platform::Handle file, const ChangeRecord& record, bool before, bool after,
                   PassSink* sink, PassOutcome& outcome, PassProgress* progress = nullptr);

// The stretches of [offset, offset + length) that the run changed: where
// the old bytes are kept, the bytes that differ from them (two that lie
// fewer than 8 bytes apart taken as one); else every recorded byte.
std::vector<Stretch> changedStretches(const ChangeRecord& record,
                                      const std::vector<ChangeRecord::Range>& ranges,
                                      uint64_t offset, const uint8_t* now, const uint8_t* before,
                                      uint32_t length);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_IMAGE_PASS_H

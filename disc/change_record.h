// The byte ranges of the image file that a run writes, each with the bytes
// it held before the run's first write to it: what a patch, the checksums
// of the image as it was and the check of the written sectors are made of.
//
// The image tells the record of every write before it makes it (data,
// zeros, size fields, tags, whole raw sectors with their EDC and ECC), in
// bytes of the image file. The old bytes of each part not written before
// are read then and kept in a file of their own, the spill; a part past the
// file's old end has none.
#ifndef DISCGRAFT_DISC_CHANGE_RECORD_H
#define DISCGRAFT_DISC_CHANGE_RECORD_H

#include <cstdint>
#include <map>
#include <vector>

#include "platform/platform.h"

namespace Quendral {

class ChangeRecord {
 public:
  struct Range {
    uint64_t begin;
    uint64_t end;
  };

  // `originalSize`: the image file's length before the run. `spill`: an
  // open file, empty, that receives the old bytes (readable and writable;
  // invalidHandle keeps none, only the ranges).
  ChangeRecord(uint64_t originalSize, Platform::Handle spill);

  // Records that [offset, offset + length) of `file` is about to be
  // written. False when the old bytes could not be read (*readFailed set)
  // or kept; nothing is recorded then.
  bool beforeWrite(Platform::Handle file, uint64_t offset, uint64_t length, bool* readFailed);

  // Every byte recorded, as sorted ranges that neither touch nor overlap.
  std::vector<Range> ranges() const;
  bool empty() const { return pieces.empty(); }
  uint64_t originalSize() const { return oldSize; }
  bool keepsOldBytes() const { return spill != Platform::invalidHandle; }

  // Puts the old bytes of the recorded parts of [offset, offset + length)
  // over `bytes`, which hold that stretch of the file as it is now; the
  // rest is left as it is. False when the spill cannot be read.
  bool overlayOldBytes(uint64_t offset, uint8_t* bytes, uint32_t length) const;

 private:
  // A stretch first written as one, and where its old bytes lie in the spill.
  struct Piece {
    uint64_t end;
    uint64_t spillAt;
  };
  bool keep(Platform::Handle file, uint64_t begin, uint64_t end, bool* readFailed);

  uint64_t oldSize;
  Platform::Handle spill;
  uint64_t spillSize;
  std::map<uint64_t, Piece> pieces;  // by their first byte
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_CHANGE_RECORD_H

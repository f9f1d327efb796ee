/*
 * Saves what a stretch of a file holds just before it is first overwritten. beforeWrite cuts a
 * write down to the gaps that no piece covers yet, and keep appends each gap's old bytes to the
 * spill and enters it in the map, so pieces never overlap. The call must come before the write,
 * because keep reads the old bytes from the file itself.
 */
#include "disc/change_record.h"

#include <iterator>
#include <vector>

namespace Quendral {

namespace {

uint64_t smaller(uint64_t a, uint64_t b) {
  return a < b ? a : b;
}

uint64_t larger(uint64_t a, uint64_t b) {
  return a > b ? a : b;
}

const uint32_t copyBlock = 1u << 20;

}  // namespace

ChangeRecord::ChangeRecord(uint64_t originalSize, Platform::Handle spill)
    : oldSize(originalSize), spill(spill), spillSize(0) {}

// Copies the old bytes of [begin, end) (within the old length) to the end
// of the spill and records the piece.
bool ChangeRecord::keep(Platform::Handle file, uint64_t begin, uint64_t end, bool* readFailed) {
  uint64_t at = spillSize;
  if (spill != Platform::invalidHandle) {
    uint64_t oldEnd = smaller(end, oldSize);
    // A gap wholly past the old length has no bytes to copy: the block stays empty, the loop does
    // not run and just the range is entered.
    std::vector<uint8_t> block(oldEnd > begin ? size_t(smaller(oldEnd - begin, copyBlock)) : 0);
    for (uint64_t from = begin; from < oldEnd;) {
      uint32_t take = uint32_t(smaller(oldEnd - from, copyBlock));
      if (!Platform::readAt(file, from, block.data(), take)) {
        *readFailed = true;
        return false;
      }
      if (!Platform::writeAt(spill, spillSize, block.data(), take))
        return false;
      spillSize += take;
      from += take;
    }
  }
  // Entered once the copy is complete, so that a failure above leaves no piece pointing at half of
  // its old bytes.
  pieces[begin] = Piece{end, at};
  return true;
}

bool ChangeRecord::beforeWrite(Platform::Handle file, uint64_t offset, uint64_t length,
                               bool* readFailed) {
  *readFailed = false;
  uint64_t end = offset + length;
  // The gaps that the recorded pieces leave in [offset, end).
  std::vector<Range> gaps;
  uint64_t at = offset;
  // Only the piece before this one can reach over offset. With [10, 14) recorded, a write of [12,
  // 18) moves at to 14 and leaves the gap [14, 18).
  auto piece = pieces.upper_bound(offset);
  if (piece != pieces.begin()) {
    auto before = std::prev(piece);
    if (before->second.end > at)
      at = before->second.end;
  }
  for (; piece != pieces.end() && piece->first < end && at < end; ++piece) {
    if (piece->first > at)
      gaps.push_back(Range{at, piece->first});
    at = larger(at, piece->second.end);
  }
  if (at < end)
    gaps.push_back(Range{at, end});
  for (const Range& gap : gaps) {
    if (!keep(file, gap.begin, gap.end, readFailed))
      return false;
  }
  return true;
}

std::vector<ChangeRecord::Range> ChangeRecord::ranges() const {
  std::vector<Range> merged;
  for (const auto& piece : pieces) {
    if (!merged.empty() && merged.back().end >= piece.first)
      merged.back().end = larger(merged.back().end, piece.second.end);
    else
      merged.push_back(Range{piece.first, piece.second.end});
  }
  return merged;
}

bool ChangeRecord::overlayOldBytes(uint64_t offset, uint8_t* bytes, uint32_t length) const {
  if (spill == Platform::invalidHandle)
    return true;
  uint64_t end = offset + length;
  auto piece = pieces.upper_bound(offset);
  if (piece != pieces.begin())
    --piece;
  for (; piece != pieces.end() && piece->first < end; ++piece) {
    uint64_t begin = larger(piece->first, offset);
    uint64_t stop = smaller(smaller(piece->second.end, end), oldSize);
    // Skips a piece that ends before offset or starts past the old length.
    if (begin >= stop)
      continue;
    uint64_t from = piece->second.spillAt + (begin - piece->first);
    if (!Platform::readAt(spill, from, bytes + (begin - offset), uint32_t(stop - begin)))
      return false;
  }
  return true;
}

}  // namespace Quendral

// The forms an image file's sectors can take, and one table that lays out
// the sectors of each: how big a sector is in the file, where its 2048 user
// bytes lie, what surrounds them and how that is made anew after a write.
// The code that reads and writes an image looks its layout up once and asks
// it, instead of asking the form.
#ifndef DISCGRAFT_DISC_SECTOR_LAYOUT_H
#define DISCGRAFT_DISC_SECTOR_LAYOUT_H

#include <cstdint>

namespace Quendral {

// The sectors of an image file: 2048 user bytes each with nothing around
// them, or raw 2352-byte sectors of Mode 1 or of Mode 2 (Form 1 for data).
enum SectorForm { plainSectors, rawMode1, rawMode2 };
const uint32_t sectorFormCount = 3;

struct SectorLayout {
  SectorForm form;
  uint32_t physicalSize;    // the bytes of one sector in the file
  uint32_t userDataOffset;  // where its user bytes begin in the sector
  uint32_t userDataSize;
  // The logical bytes are the file's own, end to end: reads, writes and the
  // system's copy take them whole, with no sector to fill or regenerate.
  bool copiesWhole;
  // Each sector carries the sync pattern and a header (address and mode)
  // before its user bytes, and EDC and ECC after them.
  bool framed;
  // The mode byte of the header of a data sector (0: none).
  uint8_t mode;
  // A Mode 2 subheader before the user bytes: its submode tells a Form 2
  // sector, which a write must not touch, and a new data sector takes the
  // subheader of one of the file's.
  bool subheader;
  // Bytes that a data sector holds as zeros (zerosLength 0: none).
  uint32_t zerosAt;
  uint32_t zerosLength;
  // The cue sheet's name for a track of this form (null: none).
  const char* cueTrackType;
  // Rewrites the EDC and ECC of a data sector from its other bytes; nothing
  // else of the sector changes (a form without them leaves it as it is).
  void (*regenerate)(uint8_t* sector);
};

// One row per form, in the order of SectorForm.
extern const SectorLayout sectorLayouts[sectorFormCount];

inline const SectorLayout& layoutOf(SectorForm form) {
  return sectorLayouts[form];
}

// The framed layout whose data sectors carry this mode byte; null when none
// does.
const SectorLayout* layoutOfMode(uint8_t mode);

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_SECTOR_LAYOUT_H

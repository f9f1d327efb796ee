// PPF 3.0, the PlayStation patch file: a 60-byte header (the "PPF30"
// magic, the encoding method 2, a 50-byte description, the image type, the
// block check and undo flags), the 1024 bytes of the original image at
// 0x9320 when the block check is on, then records of a 64-bit offset, a
// length of 1 to 255 and the new bytes (and, with undo data, the old ones),
// all little-endian; a FILE_ID.DIZ text may close the file.
#ifndef DISCGRAFT_APP_PPF_PATCH_H
#define DISCGRAFT_APP_PPF_PATCH_H

#include <cstdint>
#include <string>
#include <vector>

namespace Quendral {

struct PpfLayout {
  static const uint32_t headerSize = 60;
  static const uint32_t description = 6;
  static const uint32_t descriptionSize = 50;
  static const uint32_t imageType = 56;
  static const uint32_t blockCheck = 57;
  static const uint32_t undoData = 58;
  // The original's bytes that the block check compares (image type 0).
  static const uint32_t checkBlockAt = 0x9320;
  static const uint32_t checkBlockSize = 1024;
  static const uint32_t longestRecord = 255;
};

// The header, the description cut or padded with spaces to its 50 bytes;
// `checkBlock` null when the image is too short to have one (the check off).
void ppfHeader(const std::string& description, const uint8_t* checkBlock, bool undo,
               std::vector<uint8_t>& out);

// The records of `length` bytes at `offset`, now `now` (and before `before`
// when undo data is kept: non-null), cut at 255 bytes.
void ppfRecords(uint64_t offset, const uint8_t* now, const uint8_t* before, uint32_t length,
                std::vector<uint8_t>& out);

// The FILE_ID.DIZ trailer that holds `text` (at most 65535 bytes).
void ppfTrailer(const std::string& text, std::vector<uint8_t>& out);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_PPF_PATCH_H

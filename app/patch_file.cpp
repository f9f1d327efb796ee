/*
 * Writes a patch in one of two forms, chosen by the ending of its name, into a temporary file that
 * gets the final name last. The calls go create, take for each window of the image, then finish;
 * discard gives the patch up before or after it is named. Header fields that depend on the whole
 * original are first written as filler and overwritten in place by finish. Failures return false
 * with the error state set.
 */
#include "app/patch_file.h"

#include <cstdio>

#include "app/output_file.h"
#include "app/ppf_patch.h"
#include "app/vcdiff_encoder.h"
#include "error/error_state.h"

namespace Quendral {

bool namesPpf(const String& path) {
  uint32_t size = path.getSize();
  // The length test comes first, since the subtraction would wrap on a shorter name.
  if (size < 4 || path.charAt(size - 4) != '.')
    return false;
  const char* tail = path.text() + size - 3;
  // Setting bit 0x20 folds ASCII capitals to small letters: 'P' is 0x50 and becomes 0x70, 'p'.
  return (tail[0] | 0x20) == 'p' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'f';
}

std::string originalText(const ImageDigest& original) {
  return "Original image: " + original.text();
}

PatchFile::PatchFile()
    : ppf(false), undo(false), named(false), anyRecord(false), firstByte(0), sourceSize(0) {}

PatchFile::~PatchFile() {}

// Reports the name the user gave, not the temporary one.
bool PatchFile::fail(int32_t code) {
  setFileError(code, finalPath.text());
  return false;
}

bool PatchFile::append(const std::vector<uint8_t>& bytes) {
  // No bytes count as success without a write, as when a PPF window has no changed stretch.
  return bytes.empty() ||
         Platform::writeFile(place.handle(), bytes.data(), uint32_t(bytes.size())) ||
         fail(FileError::cannotWrite);
}

bool PatchFile::create(const String& path, bool keepUndo, Platform::Handle image,
                       const char* imagePath, uint64_t imageSize) {
  finalPath = path;
  ppf = namesPpf(path);
  undo = keepUndo;
  sourceSize = imageSize;
  std::vector<uint8_t> header;
  if (ppf) {
    uint8_t block[PpfLayout::checkBlockSize];
    // The block ends at 37664 + 1024 = 38688, so a shorter image goes without it.
    bool hasBlock = imageSize >= PpfLayout::checkBlockAt + PpfLayout::checkBlockSize;
    if ((hasBlock && !Platform::readAt(image, PpfLayout::checkBlockAt, block, sizeof block)) ||
        (imageSize > 0 && !Platform::readAt(image, 0, &firstByte, 1))) {
      setFileError(FileError::cannotRead, imagePath);
      return false;
    }
    ppfHeader("", hasBlock ? block : nullptr, undo, header);
  } else {
    // The checksums are known at the end: the header keeps room for them.
    vcdiffHeader(originalText(ImageDigest()), header);
  }
  // Made only after the image was read, so a failed read leaves no temporary file.
  if (!prepareOutput(place, path))
    return false;
  return append(header);
}

bool PatchFile::take(uint64_t offset, const uint8_t* now, const uint8_t* before, uint32_t length,
                     const std::vector<Stretch>& changed) {
  pending.clear();
  if (!ppf) {
    // VCDIFF gets a window even when nothing changed in it; PPF below records the changed
    // stretches alone.
    vcdiffWindow(offset, now, length, sourceSize, changed, pending);
    return append(pending);
  }
  for (const Stretch& stretch : changed) {
    // Stretches count from the window's start: with offset 1000, the stretch 20 to 25 becomes 5
    // bytes at 1020. When undo data is kept, before must not be null.
    ppfRecords(offset + stretch.begin, now + stretch.begin, undo ? before + stretch.begin : nullptr,
               stretch.end - stretch.begin, pending);
    anyRecord = true;
  }
  return append(pending);
}

bool PatchFile::finish(const ImageDigest& original) {
  std::vector<uint8_t> bytes;
  if (ppf) {
    if (!anyRecord) {
      // A reader takes one record at least: the first byte, as it is.
      ppfRecords(0, &firstByte, undo ? &firstByte : nullptr, 1, bytes);
    }
    ppfTrailer("Made by Discgraft.\r\n" + originalText(original) + "\r\n", bytes);
    if (!append(bytes))
      return false;
    bytes.clear();
    char crc[9];
    snprintf(crc, sizeof crc, "%08X", unsigned(original.crc32));
    std::string description = std::string("Discgraft patch, original CRC-32 ") + crc;
    // The text is 33 + 8 = 41 characters; nine spaces fill the field, so the write covers exactly
    // what the header reserved.
    description.resize(PpfLayout::descriptionSize, ' ');
    if (!Platform::writeAt(place.handle(), PpfLayout::description, description.data(),
                           PpfLayout::descriptionSize))
      return fail(FileError::cannotWrite);
  } else {
    // The windows follow the header directly, so this one must be as long as the one create wrote.
    vcdiffHeader(originalText(original), bytes);
    if (!Platform::writeAt(place.handle(), 0, bytes.data(), uint32_t(bytes.size())))
      return fail(FileError::cannotWrite);
  }
  if (!place.commit())
    return fail(FileError::cannotWrite);
  // From here on discard has to remove the final name too.
  named = true;
  ErrorState.code = noError;
  return true;
}

void PatchFile::discard() {
  place.discard();
  if (named) {
    Platform::removeFile(finalPath.text());
    named = false;
  }
}

}  // namespace Quendral

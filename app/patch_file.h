// The patch that a run writes with --patch: from the image as it was to
// the image as the run leaves it, in VCDIFF (any name) or in PPF 3.0 (a name
// that ends in .ppf). It is written to a temporary file beside its name,
// made before the first write of the image, filled from the one read of the
// image after the writes, and given its name at the end; a failed run
// removes it. Both forms record the original image's checksums: VCDIFF in
// its application header, PPF in its description and FILE_ID.DIZ text.
#ifndef DISCGRAFT_APP_PATCH_FILE_H
#define DISCGRAFT_APP_PATCH_FILE_H

#include <cstdint>
#include <vector>

#include "app/image_digest.h"
#include "app/image_pass.h"
#include "core/string.h"
#include "files/temporary_file.h"
#include "platform/platform.h"

namespace Quendral {

// Whether the patch's name asks for PPF 3.0: it ends in .ppf, in any case.
bool namesPpf(const String& path);

class PatchFile : public PassSink {
 public:
  PatchFile();
  ~PatchFile() override;

  // Makes the temporary file of the patch `path` and, for PPF, reads the
  // original's check block from `image` (whose length is imageSize). False
  // with ErrorState set (the patch's path, or the image's when its read
  // failed).
  bool create(const String& path, bool undo, Platform::Handle image, const char* imagePath,
              uint64_t imageSize);
  bool take(uint64_t offset, const uint8_t* now, const uint8_t* before, uint32_t length,
            const std::vector<Stretch>& changed) override;
  // Writes what depends on the whole image (the original's checksums) and
  // gives the patch its name. False with ErrorState set.
  bool finish(const ImageDigest& original);
  // Removes the temporary file, or the patch once named (the run failed
  // after). Going out of scope removes the temporary file only.
  void discard();
  bool isPpf() const { return ppf; }
  const String& path() const { return finalPath; }

 private:
  PatchFile(const PatchFile&);
  PatchFile& operator=(const PatchFile&);
  bool append(const std::vector<uint8_t>& bytes);
  bool fail(int32_t code);

  String finalPath;
  TemporaryFile place;
  bool ppf;
  bool undo;
  bool named;
  bool anyRecord;     // a PPF record was written
  uint8_t firstByte;  // the image's first byte, for a patch that changes nothing
  uint64_t sourceSize;
  std::vector<uint8_t> pending;
};

// The text that both forms keep of the original image.
std::string originalText(const ImageDigest& original);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_PATCH_FILE_H

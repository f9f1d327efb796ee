// The refusal of an image that is not a PlayStation disc's, with what was
// found in its place.
#ifndef DISCGRAFT_APP_IMAGE_REFUSAL_H
#define DISCGRAFT_APP_IMAGE_REFUSAL_H

#include <cstdint>

#include "core/string.h"
#include "files/dir.h"

namespace Quendral {

// What stands at sector 16 instead of a PlayStation disc's primary volume
// descriptor: the descriptor (null when the image ends before it).
String descriptorFinding(const uint8_t* descriptor);

// Shows the image's "File" line, the sentence that it is not a PS2 image and
// a line of what was found, then waits for a key.
void refuseNotPlayStation(const Dir& imagePath, const String& finding);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_IMAGE_REFUSAL_H

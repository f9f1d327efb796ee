#include "app/image_refusal.h"

#include <cstring>

#include "app/iso9660.h"
#include "core/console.h"
#include "core/shown_path.h"
#include "error/messages.h"

namespace Quendral {

namespace Pvd = Iso9660::Descriptor;

namespace {

const uint32_t systemIdentifierLength = 32;

}  // namespace

String descriptorFinding(const uint8_t* descriptor) {
  if (descriptor == nullptr || std::memcmp(descriptor + Pvd::standardIdentifier, "CD001", 5) != 0)
    return sentence(Message::noVolumeDescriptor);
  // The identifier without its padding; a byte that is no printable
  // character (only a crafted image holds one) is shown as '?'.
  const uint8_t* identifier = descriptor + Pvd::systemIdentifier;
  uint32_t length = systemIdentifierLength;
  while (length > 0 && (identifier[length - 1] == ' ' || identifier[length - 1] == 0))
    length--;
  String shown;
  for (uint32_t i = 0; i < length; i++) {
    char c = char(identifier[i] >= 0x20 && identifier[i] < 0x7F ? identifier[i] : '?');
    char text[2] = {c, 0};
    shown.append(text);
  }
  return sentence(Message::systemIdentifierFinding, shown);
}

void refuseNotPlayStation(const Dir& imagePath, const String& finding) {
  print(sentence(Message::fileLine, shownPath(imagePath.pathText())));
  print(sentence(Message::notAPlayStationImage, imagePath.fileName().pathText()));
  print(sentence(Message::imageFinding, finding));
  waitForKey();
}

}  // namespace Quendral

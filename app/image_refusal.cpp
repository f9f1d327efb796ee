#include "app/image_refusal.h"

#include <cstring>

#include "app/iso9660.h"
#include "core/console.h"
#include "core/shown_path.h"

namespace Quendral {

namespace Pvd = Iso9660::Descriptor;

const char rawModeFinding[] = "a raw image whose sectors are not Mode 1 or Mode 2";

namespace {

const uint32_t systemIdentifierLength = 32;

}  // namespace

String descriptorFinding(const uint8_t* descriptor) {
  if (descriptor == nullptr || std::memcmp(descriptor + Pvd::standardIdentifier, "CD001", 5) != 0)
    return String("no volume descriptor at sector 16");
  // The identifier without its padding; a byte that is no printable
  // character (only a crafted image holds one) is shown as '?'.
  const uint8_t* identifier = descriptor + Pvd::systemIdentifier;
  uint32_t length = systemIdentifierLength;
  while (length > 0 && (identifier[length - 1] == ' ' || identifier[length - 1] == 0))
    length--;
  String finding("the system identifier is \"");
  for (uint32_t i = 0; i < length; i++) {
    char c = char(identifier[i] >= 0x20 && identifier[i] < 0x7F ? identifier[i] : '?');
    char text[2] = {c, 0};
    finding.append(text);
  }
  finding.append("\"");
  return finding;
}

void refuseNotPlayStation(const Dir& imagePath, const String& finding) {
  print(beginLine(emptyString, "File      ")->append(shownPath(imagePath.pathText())).append("\n"));
  print(beginLine(emptyString, "Error: The file ")
            ->append(imagePath.fileName().pathText())
            .append(" is not a valid PS2 ISO file.\n"));
  print(beginLine(emptyString, "Found: ")->append(finding).append("."));
  waitForKey();
}

}  // namespace Quendral

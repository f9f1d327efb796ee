#include "core/shown_path.h"

#include "platform/platform.h"

namespace Quendral {

String shownPath(const String& path) {
  if (!Platform::showsLinuxPaths())
    return path;
  // A Linux name never holds a backslash (no path of the system could lead
  // to it), so each one is a separator.
  const char* text = path.text();
  uint32_t size = path.getSize();
  if (size >= 3 && (text[0] == 'Z' || text[0] == 'z') && text[1] == ':' && text[2] == '\\') {
    text += 2;
    size -= 2;
  }
  String shown(text);
  for (uint32_t i = 0; i < size; i++) {
    if (shown.charAt(i) == '\\')
      shown.setCharAt('/', i);
  }
  return shown;
}

}  // namespace Quendral

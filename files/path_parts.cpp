/*
 * Cuts a path at its last backslash; folderOf and lastName both rest on the offset folderEnd
 * finds.
 */
#include "files/path_parts.h"

namespace Quendral {

uint32_t folderEnd(const String& path) {
  uint32_t end = 0;
  for (uint32_t i = 0; i < path.getSize(); i++) {
    if (path.charAt(i) == '\\')
      end = i + 1;
  }
  return end;
}

String folderOf(const String& path) {
  uint32_t end = folderEnd(path);
  // C:\log.txt ends at 3 and keeps C:\, while C:\patch\log.txt ends at 9 and keeps 8 characters.
  bool root = end == 1 || (end == 3 && path.charAt(1) == ':');
  String folder(path);
  folder.setLength(root || end == 0 ? end : end - 1);
  return folder;
}

String lastName(const String& path) {
  return String(path.text() + folderEnd(path));
}

}  // namespace Quendral

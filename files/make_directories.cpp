#include "files/make_directories.h"

#include "files/file_access.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

bool isLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when the text starts with a drive: a letter and a colon.
bool startsWithDrive(const char* text) {
  return isLetter(uint8_t(text[0])) && text[1] == ':';
}

// The directory text without its trailing backslash, as the system calls take it.
String withoutTrailingSeparator(const Dir& path) {
  String text(path.pathText());
  uint32_t size = text.getSize();
  if (size > 0 && text.charAt(size - 1) == '\\') {
    text.setLength(size - 1);
  }
  return text;
}

// Splits the path into an absolute start (a directory path) and the rest
// whose steps are walked from it; false when the start cannot be had.
bool splitStart(const char* text, Dir& start, Dir& rest) {
  if (text[0] == '\\' && text[1] == '\\') {
    // The local long form names the same place as the plain one; no folder
    // is made on a network's share (\\srv\share, \\?\UNC) or a device.
    bool local = text[2] == '?' && text[3] == '\\' && startsWithDrive(text + 4) && text[6] == '\\';
    if (!local) {
      return false;
    }
    text += 4;
  }
  String startText;
  if (startsWithDrive(text) && text[2] == '\\') {
    startText.insertText(text, 0, 3, 0);
    text += 3;
  } else if (startsWithDrive(text)) {
    // The drive's own current directory.
    String drive;
    drive.insertText(text, 0, 2, 0);
    if (!readFullPath(drive.text(), &startText)) {
      return false;
    }
    text += 2;
  } else if (!readFullPath(nullptr, &startText)) {
    return false;
  }
  start.assign(startText, directory);
  rest.assign(text, directory);
  return true;
}

// Makes one level; false when it is not a directory afterwards.
bool makeLevel(const Dir& level, MadeDirectories& made) {
  String text = withoutTrailingSeparator(level);
  Platform::PathType type = Platform::pathType(text.text());
  if (type == Platform::pathMissing && Platform::makeDirectory(text.text()) == 0) {
    made.push_back(text);
    return true;
  }
  // Another one may have made it meanwhile.
  return Platform::pathType(text.text()) == Platform::pathDirectory;
}

}  // namespace

bool makeMissingDirectories(const Dir& path, MadeDirectories* made) {
  MadeDirectories local;
  MadeDirectories& record = made != nullptr ? *made : local;
  Dir directories(path);
  if (directories.getFileFlag()) {
    directories.removeLast();
  }
  if (directories.getComponentCount() == 0) {
    return true;
  }
  Dir base;
  Dir rest;
  if (!splitStart(directories.pathText().text(), base, rest)) {
    return false;
  }
  const uint32_t rootComponents = 1;
  for (uint32_t i = 0; i < rest.getComponentCount(); ++i) {
    Dir part = rest.subPath(i, 1);
    const String& text = part.pathText();
    if (text.equals(".\\")) {
      continue;
    }
    if (text.equals("..\\")) {
      if (base.getComponentCount() > rootComponents) {
        base.removeLast();
      }
      continue;
    }
    base.append(part);
    if (!makeLevel(base, record)) {
      removeMadeDirectories(record);
      record.clear();
      return false;
    }
  }
  return true;
}

void removeMadeDirectories(const MadeDirectories& made) {
  for (size_t i = made.size(); i > 0; --i) {
    Platform::removeDirectory(made[i - 1].text());
  }
}

}  // namespace Quendral

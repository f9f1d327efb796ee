#include "files/walker.h"

#include <cstdlib>
#include <cstring>

#include "core/string.h"
#include "error/error_state.h"

namespace Quendral {

namespace {

// The most components a path holds.
const uint32_t pathComponentLimit = 255;

// The current directory into a buffer of currentDirectoryLimit bytes; false
// when it cannot be read or does not fit.
bool readCurrentDirectory(char* buffer) {
  uint32_t length = Platform::getCurrentDirectory(buffer, currentDirectoryLimit);
  return length != 0 && length < currentDirectoryLimit;
}

// The whole current-directory text whatever its length ("." when the
// platform cannot give it), for the report of one that does not fit.
String wholeCurrentDirectory() {
  uint32_t needed = Platform::getCurrentDirectory(nullptr, 0);
  char* text = needed != 0 ? static_cast<char*>(malloc(needed)) : nullptr;
  uint32_t length = text != nullptr ? Platform::getCurrentDirectory(text, needed) : 0;
  String whole(length != 0 && length < needed ? text : ".");
  free(text);
  return whole;
}

bool failDirectory(const char* text) {
  setFileError(4, text);
  return false;
}

bool isDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// "*" takes every file; any other pattern is an extension, compared with
// A to Z taken as a to z. A name whose only dot comes first has none.
bool matchesPattern(const char* pattern, const char* name) {
  if (pattern == nullptr || std::strcmp(pattern, "*") == 0) {
    return true;
  }
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name) {
    return false;
  }
  String extension;
  String wanted;
  extension.assignLower(dot + 1);
  wanted.assignLower(pattern);
  return textEquals(extension, wanted);
}

// found (a directory path) made relative to the caller's directory when
// both start with the same drive and at least one more component. False,
// leaving found as it was, when they do not or the result cannot be held.
bool makeCurrentRelative(Dir& found, const char* callerText) {
  Dir caller;
  caller.assign(callerText, directory);
  if (caller.subPath(0, 1) != found.subPath(0, 1)) {
    return false;
  }
  uint32_t common = 1;
  while (common < caller.getComponentCount() &&
         caller.subPath(common, 1) == found.subPath(common, 1)) {
    ++common;
  }
  if (common <= 1) {
    return false;
  }
  Dir relative = found.subPath(common, pathComponentLimit);
  for (uint32_t up = common; up < caller.getComponentCount(); ++up) {
    if (!relative.insertAt("..", 0, directory)) {
      return false;
    }
  }
  found = relative;
  return true;
}

bool sameDirectory(const Platform::DirectoryId& a, const Platform::DirectoryId& b) {
  return a.volume == b.volume && a.index == b.index;
}

}  // namespace

WalkState::WalkState() : searchDepth(0) {
  for (uint32_t i = 0; i < walkLevels; ++i) {
    searchHandles[i] = Platform::invalidHandle;
    levelIds[i].volume = 0;
    levelIds[i].index = 0;
    levelIdKnown[i] = false;
  }
}

WalkState::WalkState(const WalkState&) : WalkState() {}

WalkState& WalkState::operator=(const WalkState&) {
  return *this;
}

WalkState::~WalkState() {
  closeSearches();
}

void WalkState::closeSearches() {
  for (uint32_t i = 0; i < walkLevels; ++i) {
    if (searchHandles[i] != Platform::invalidHandle) {
      Platform::findClose(searchHandles[i]);
      searchHandles[i] = Platform::invalidHandle;
    }
  }
}

void WalkState::begin(const Dir& start) {
  closeSearches();
  searchDepth = 0;
  walkRoot = start;
  walkDir = start;
}

bool WalkState::openLevel(Platform::FindData& entry) {
  if (!Platform::setCurrentDirectory(walkDir.pathText().text())) {
    return false;
  }
  if (searchDepth == 0) {
    levelIdKnown[0] = Platform::currentDirectoryId(&levelIds[0]);
  }
  searchHandles[searchDepth] = Platform::findFirst("*", &entry);
  return searchHandles[searchDepth] != Platform::invalidHandle;
}

bool WalkState::leaveLevel() {
  if (searchDepth == 0) {
    return false;
  }
  --searchDepth;
  walkDir.removeLast();
  return true;
}

bool WalkState::onWalkChain(const Platform::DirectoryId& id) const {
  for (int32_t level = 0; level <= searchDepth; ++level) {
    if (levelIdKnown[level] && sameDirectory(levelIds[level], id)) {
      return true;
    }
  }
  return false;
}

bool WalkState::enterLevel(const char* name) {
  // One more level, and room left in the path for the names found in it.
  if (uint32_t(searchDepth) + 1 >= walkLevels ||
      uint32_t(walkDir.getComponentCount()) + 2 > pathComponentLimit) {
    return false;
  }
  // A name that holds a separator is no single component.
  if (std::strchr(name, '\\') != nullptr || std::strchr(name, '/') != nullptr) {
    return false;
  }
  Dir next(walkDir);
  if (!next.insertAt(name, next.getComponentCount(), directory) ||
      !Platform::setCurrentDirectory(next.pathText().text())) {
    return false;
  }
  Platform::DirectoryId id;
  bool known = Platform::currentDirectoryId(&id);
  if (known && onWalkChain(id)) {
    return false;  // a link back to a directory being walked
  }
  ++searchDepth;
  walkDir = next;
  levelIds[searchDepth] = id;
  levelIdKnown[searchDepth] = known;
  searchHandles[searchDepth] = Platform::invalidHandle;
  return true;
}

bool WalkState::nextEntry(Platform::FindData& entry, uint8_t topLevelOnly) {
  for (;;) {
    Platform::Handle& search = searchHandles[searchDepth];
    if (search == Platform::invalidHandle) {
      if (!openLevel(entry)) {
        // The root: ends like the end of the walk. Below it: skipped.
        if (!leaveLevel()) {
          return false;
        }
        continue;
      }
    } else if (!Platform::findNext(search, &entry)) {
      Platform::findClose(search);
      search = Platform::invalidHandle;
      if (!leaveLevel()) {
        return false;  // level 0 exhausted: the walk is complete
      }
      continue;
    }
    if (isDotName(entry.name)) {
      continue;
    }
    if (!entry.isDirectory) {
      return true;
    }
    if (topLevelOnly == 0 && std::strchr(entry.name, '?') == nullptr) {
      enterLevel(entry.name);
    }
  }
}

bool WalkState::shape(const char* name, uint8_t pathForm, const char* dirText,
                      const char* callerText, Dir& found, Dir* relative) const {
  found = walkDir;
  uint32_t rootCount = walkRoot.getComponentCount();
  if (relative != nullptr) {
    *relative = walkDir;
    relative->removeComponents(0, rootCount);
    if (!relative->setFileName(name)) {
      return false;
    }
  }
  if (pathForm == GivenRelative) {
    Dir given(walkDir);
    given.removeComponents(0, rootCount);
    // Kept absolute when the directory text and the rest do not fit one path.
    if (dirText == nullptr || given.insertAt(dirText, 0, directory)) {
      found = given;
    }
  } else if (pathForm == CurrentRelative) {
    makeCurrentRelative(found, callerText);
  }
  return found.setFileName(name);
}

bool WalkState::step(Dir& own, const char* pattern, uint8_t pathForm, const char* dirText,
                     Dir* relativePath, uint8_t topLevelOnly) {
  char callerText[currentDirectoryLimit];
  if (!readCurrentDirectory(callerText)) {
    return failDirectory(wholeCurrentDirectory().text());
  }
  Dir start;
  if (dirText != nullptr) {
    char startText[currentDirectoryLimit];
    bool entered = Platform::setCurrentDirectory(dirText);
    bool known = entered && readCurrentDirectory(startText);
    if (entered) {
      Platform::setCurrentDirectory(callerText);
    }
    if (!known) {
      return failDirectory(dirText);
    }
    start.assign(startText, directory);
  } else {
    start.assign(callerText, directory);
  }
  // A directory deeper than a path can hold has no path to walk from.
  if (start.getComponentCount() == 0) {
    return failDirectory(dirText != nullptr ? dirText : callerText);
  }
  if (walkRoot.pathText().getSize() == 0 || walkRoot != start) {
    begin(start);
  }
  Platform::FindData entry;
  Dir found;
  Dir relative;
  bool any = false;
  while (!any && nextEntry(entry, topLevelOnly)) {
    any = matchesPattern(pattern, entry.name) &&
          shape(entry.name, pathForm, dirText, callerText, found,
                relativePath != nullptr ? &relative : nullptr);
  }
  Platform::setCurrentDirectory(callerText);
  if (any) {
    own = found;
    if (relativePath != nullptr) {
      *relativePath = relative;
    }
  }
  ErrorState.code = 0;
  return any;
}

}  // namespace Quendral

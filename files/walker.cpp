#include "files/walker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/string.h"
#include "error/error_state.h"
#include "files/file_access.h"

namespace Quendral {

namespace {

// The most components a path holds.
const uint32_t pathComponentLimit = 255;

bool failDirectory(const char* text) {
  setFileError(FileError::dirMissing, text);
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

bool idBefore(const Platform::DirectoryId& a, const Platform::DirectoryId& b) {
  return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

}  // namespace

WalkState::WalkState() : searchDepth(0), strict(false), skip(skipNone), rootSkipped(false) {
  for (uint32_t i = 0; i < walkLevels; ++i) {
    searchHandles[i] = Platform::invalidHandle;
    levelIds[i].volume = 0;
    levelIds[i].index = 0;
    levelIdKnown[i] = false;
  }
}

WalkState::WalkState(const WalkState& other) : WalkState() {
  strict = other.strict;
}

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
  rootSkipped = false;
  walked.clear();
}

void WalkState::noteSkip(WalkSkip why, const char* name) {
  skip = why;
  skippedWhy.assign(why == skipUnreadableFolder ? Platform::openFailure() : "");
  Dir at(walkDir);
  skipped.assign(at.pathText());
  if (name != nullptr) {
    skipped.append(name);
    skippedLast.assign(name);
    return;
  }
  if (skipped.getSize() > 1 && skipped.charAt(skipped.getSize() - 1) == '\\' &&
      skipped.charAt(skipped.getSize() - 2) != ':') {
    skipped.setLength(skipped.getSize() - 1);  // a folder is named without its last separator
  }
  // The folder's own name: the components of walkDir hold no separator.
  uint32_t start = 0;
  for (uint32_t i = 0; i < skipped.getSize(); ++i) {
    if (skipped.charAt(i) == '\\') {
      start = i + 1;
    }
  }
  skippedLast.assign(skipped.text() + start);
}

bool WalkState::walkedBefore(const Platform::DirectoryId& id) const {
  return std::binary_search(walked.begin(), walked.end(), id, idBefore);
}

bool WalkState::openLevel(Platform::FindData& entry) {
  if (searchDepth == 0) {
    levelIdKnown[0] = Platform::fileId(walkDir.pathText().text(), &levelIds[0]);
    if (strict && levelIdKnown[0] && walked.empty()) {
      walked.push_back(levelIds[0]);
    }
  }
  String everything(walkDir.pathText());
  everything.append("*");
  searchHandles[searchDepth] = Platform::findFirst(everything.text(), &entry);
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
    if (levelIdKnown[level] && Platform::sameId(levelIds[level], id)) {
      return true;
    }
  }
  return false;
}

WalkSkip WalkState::enterLevel(const char* name, bool* entered) {
  *entered = false;
  // One more level, and room left in the path for the names found in it.
  if (uint32_t(searchDepth) + 1 >= walkLevels ||
      uint32_t(walkDir.getComponentCount()) + 2 > pathComponentLimit) {
    return skipFolderTooDeep;
  }
  // A name that holds a separator or a wildcard is no single component.
  if (std::strpbrk(name, "\\/?*") != nullptr) {
    return skipBadName;
  }
  Dir next(walkDir);
  if (!next.insertAt(name, next.getComponentCount(), directory)) {
    return skipBadName;
  }
  // A folder that cannot be listed is found out when its level is opened.
  Platform::DirectoryId id;
  bool known = Platform::fileId(next.pathText().text(), &id);
  if (known && (onWalkChain(id) || (strict && walkedBefore(id)))) {
    return skipNone;  // a link back to a directory being walked, or walked already
  }
  if (strict && known) {
    walked.insert(std::upper_bound(walked.begin(), walked.end(), id, idBefore), id);
  }
  ++searchDepth;
  walkDir = next;
  levelIds[searchDepth] = id;
  levelIdKnown[searchDepth] = known;
  searchHandles[searchDepth] = Platform::invalidHandle;
  *entered = true;
  return skipNone;
}

WalkState::EntryKind WalkState::nextEntry(Platform::FindData& entry, uint8_t topLevelOnly) {
  if (rootSkipped) {
    rootSkipped = false;
    return entryEnd;
  }
  for (;;) {
    Platform::Handle& search = searchHandles[searchDepth];
    if (search == Platform::invalidHandle) {
      if (!openLevel(entry)) {
        if (strict) {
          noteSkip(skipUnreadableFolder, nullptr);
        }
        // The root: ends like the end of the walk. Below it: skipped.
        if (!leaveLevel()) {
          rootSkipped = strict;
          return strict ? entrySkipped : entryEnd;
        }
        if (strict) {
          return entrySkipped;
        }
        continue;
      }
    } else if (!Platform::findNext(search, &entry)) {
      Platform::findClose(search);
      search = Platform::invalidHandle;
      if (!leaveLevel()) {
        return entryEnd;  // level 0 exhausted: the walk is complete
      }
      continue;
    }
    if (isDotName(entry.name)) {
      continue;
    }
    if (!entry.isDirectory) {
      if (strict && std::strpbrk(entry.name, "\\/?*") != nullptr) {
        noteSkip(skipBadName, entry.name);
        return entrySkipped;
      }
      return entryFile;
    }
    if (topLevelOnly != 0) {
      continue;
    }
    bool entered;
    WalkSkip why = enterLevel(entry.name, &entered);
    if (why != skipNone && strict) {
      noteSkip(why, entry.name);
      return entrySkipped;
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
  // Read although nothing changes it: the base of a relative directory
  // text and of the CurrentRelative form.
  String callerText;
  if (!readFullPath(nullptr, &callerText)) {
    return failDirectory(".");
  }
  String startText(callerText);
  if (dirText != nullptr && !readFullPath(dirText, &startText)) {
    return failDirectory(dirText);
  }
  if (dirText != nullptr && Platform::pathType(startText.text()) != Platform::pathDirectory) {
    return failDirectory(dirText);
  }
  Dir start;
  start.assign(startText, directory);
  // A directory deeper than a path can hold has no path to walk from.
  if (start.getComponentCount() == 0) {
    return failDirectory(dirText != nullptr ? dirText : callerText.text());
  }
  if (walkRoot.pathText().getSize() == 0 || walkRoot != start) {
    begin(start);
  }
  Platform::FindData entry;
  Dir found;
  Dir relative;
  bool any = false;
  skip = skipNone;
  while (!any) {
    EntryKind kind = nextEntry(entry, topLevelOnly);
    if (kind == entryEnd) {
      break;
    }
    if (kind == entrySkipped) {
      any = true;
      break;
    }
    if (!matchesPattern(pattern, entry.name)) {
      continue;
    }
    any = shape(entry.name, pathForm, dirText, callerText.text(), found,
                relativePath != nullptr ? &relative : nullptr);
    if (!any && strict) {
      noteSkip(skipBadName, entry.name);
      any = true;
    }
  }
  if (any && skip == skipNone) {
    own = found;
    if (relativePath != nullptr) {
      *relativePath = relative;
    }
  }
  ErrorState.code = noError;
  return any;
}

}  // namespace Quendral

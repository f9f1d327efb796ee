// The directory walker: enumerates every file of a directory tree, one file
// per call, depth-first and pre-order, in the order in which the platform
// lists each directory. Both file classes carry one WalkState and hand their
// own path to step(), which leaves the found file's path in it.
//
// Each level is listed by its absolute path, whatever its length: the walk
// never changes the process's current directory, which it reads as the base
// of a relative directory text and of the CurrentRelative form.
#ifndef FILES_WALKER_H_
#define FILES_WALKER_H_

#include <cstdint>
#include <vector>

#include "core/string.h"
#include "files/dir.h"
#include "platform/platform.h"

namespace Quendral {

// The shape of the own path after a successful step.
enum WalkPathForm : uint8_t {
  // The directory text as the caller gave it, the subdirectories below the
  // walk root and the file name (without a directory text: the subdirectories
  // and the file name).
  GivenRelative = 0,
  // The walk root as the platform reports it, the subdirectories and the name.
  Absolute = 1,
  // Relative to the caller's current directory when both share the drive and
  // at least one more component; otherwise absolute.
  CurrentRelative = 2
};

// Why a strict walk gave back a step that names no file.
enum WalkSkip : uint8_t {
  skipNone = 0,
  skipUnreadableFolder,  // a folder that cannot be entered or listed
  skipFolderTooDeep,     // a folder past level 254 or past the components a path holds
  skipBadName            // a name that cannot be one component of a path
};

// Levels 0 (the walk root) to 254.
const uint32_t walkLevels = 255;

class WalkState {
 public:
  // No walk started.
  WalkState();
  // A copy starts with no walk: open searches belong to one object alone.
  WalkState(const WalkState& other);
  // Keeps this state: the walk of an object is never taken from another.
  WalkState& operator=(const WalkState& other);
  // Closes the searches of an unfinished walk.
  ~WalkState();

  // Finds the next file under dirText (null: the current directory).
  //   pattern: "*" takes every file; any other text is an extension without
  //            its dot, compared with A to Z taken as a to z.
  //   pathForm: a WalkPathForm; any other value gives Absolute.
  //   relativePath: when not null, receives the path below the walk root.
  //   topLevelOnly: non-zero: subdirectories are not entered.
  // True: own and relativePath name the found file, code 0. False with code
  // 0: no further file (the next call walks the tree again). False with
  // code 4: dirText is no directory, or the current directory cannot be
  // read; nothing is changed.
  //
  // A call whose directory resolves to the walk root continues the walk;
  // any other starts a new one, closing the searches of the old one.
  // A subdirectory that cannot be listed, that would go past
  // level 254 or past the components a path can hold, or that leads back to
  // a directory of the walk's own chain (a link to an ancestor) is skipped.
  bool step(Dir& own, const char* pattern, uint8_t pathForm, const char* dirText, Dir* relativePath,
            uint8_t topLevelOnly);

  // A strict walk passes over nothing in silence and walks each folder once:
  // where an ordinary walk skips a folder or a name, its step returns true
  // with own and relativePath unchanged, lastSkip() telling why and
  // skippedText() the absolute path of what was passed over and
  // skippedName() its last name as the listing gave it (which may hold a
  // separator, so that it is not the last component of the path); a folder
  // reached again through another link is left out, as a loop is.
  void setStrict(bool on) { strict = on; }
  WalkSkip lastSkip() const { return skip; }
  const String& skippedText() const { return skipped; }
  const String& skippedName() const { return skippedLast; }
  // For a folder that cannot be entered or listed, why the system refused
  // (Platform::openFailure's words); else empty.
  const String& skippedReason() const { return skippedWhy; }

  int32_t getSearchDepth() const { return searchDepth; }
  const Dir& getWalkRoot() const { return walkRoot; }
  const Dir& getWalkDir() const { return walkDir; }

 private:
  // Closes every open search and starts over at the root.
  void begin(const Dir& start);
  void closeSearches();
  enum EntryKind { entryEnd, entryFile, entrySkipped };
  // The next entry of the walk, entering and leaving levels.
  EntryKind nextEntry(Platform::FindData& entry, uint8_t topLevelOnly);
  // Opens the search of the current level; false when it cannot be listed.
  bool openLevel(Platform::FindData& entry);
  // Leaves the current level for its parent; false at the root.
  bool leaveLevel();
  // Makes a subdirectory of walkDir the next level; skipNone when it is
  // entered or left out as a loop, else why it is skipped.
  WalkSkip enterLevel(const char* name, bool* entered);
  bool onWalkChain(const Platform::DirectoryId& id) const;
  bool walkedBefore(const Platform::DirectoryId& id) const;
  // Records a skip of `name` in walkDir (null: walkDir itself).
  void noteSkip(WalkSkip why, const char* name);
  // The paths of the file `name` found in walkDir, shaped by pathForm; false
  // when they cannot be held as paths (the file is then passed over).
  bool shape(const char* name, uint8_t pathForm, const char* dirText, const char* callerText,
             Dir& found, Dir* relative) const;

  Platform::Handle searchHandles[walkLevels];
  int32_t searchDepth;
  Dir walkRoot;
  Dir walkDir;
  // The identity of the directory of each open level.
  Platform::DirectoryId levelIds[walkLevels];
  bool levelIdKnown[walkLevels];

  bool strict;
  WalkSkip skip;
  String skipped;
  String skippedLast;
  String skippedWhy;
  bool rootSkipped;  // the root could not be listed: the next step ends the walk
  // A strict walk: the folders entered so far, sorted.
  std::vector<Platform::DirectoryId> walked;
};

}  // namespace Quendral

#endif  // FILES_WALKER_H_

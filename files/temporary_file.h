// A file of the run's (the log, a list, a map, a patch) made beside the one
// it will become, before the run writes anything: its folder is held open
// and the new file is created in it under the first free name of NAME.tmp,
// NAME.tmp1 ... NAME.tmp99 (an earlier run may have left one), by an open
// that fails when the name exists, a link included, so that nothing another
// program put there is followed or overwritten. The finished file then takes
// its name by a rename in that folder, which replaces a link of that name
// rather than following it; a file that never took its name is removed when
// the object goes. A scratch file (the run's own store) is made so too but
// never takes a name: what holds the name it is made beside is no concern
// of it.
#ifndef DISCGRAFT_FILES_TEMPORARY_FILE_H
#define DISCGRAFT_FILES_TEMPORARY_FILE_H

#include <cstdint>

#include "core/string.h"
#include "platform/platform.h"

namespace Quendral {

class TemporaryFile {
 public:
  TemporaryFile();
  ~TemporaryFile();

  enum Outcome {
    ready,         // the new file is made
    noFolder,      // the folder cannot be opened (openFailure() tells why)
    noFile,        // the folder takes no new file (openFailure() tells why)
    noRoom,        // the room asked for cannot be written
    nameIsFolder,  // a folder holds the name: no rename can replace it
    nameHeld       // a file holds the name that nobody may replace now
  };
  // The new file of `path`, a file's path; a path without a folder names a
  // file of the current folder. With `room` bytes written in it: the disk
  // holds them for the file, which then only overwrites them.
  Outcome create(const String& path, uint32_t room = 0);
  // The new file of `name` in the current folder, held open whatever
  // becomes of its path.
  Outcome createInCurrentFolder(const char* name, uint32_t room = 0);
  // A scratch file of the current folder: the first free name of BASE.tmp,
  // BASE.tmp1 ..., whatever BASE is. It goes with discard(); commit() and
  // save() give it no name.
  Outcome createScratch(const char* base);

  // The new file, open for writing (invalidHandle once closed).
  Platform::Handle handle() const { return file; }
  // The path of the new file: the final path with its suffix.
  const String& temporaryPath() const { return temporary; }
  const String& finalPath() const { return target; }
  // The room written in the new file when it was made (0 for none).
  uint32_t room() const { return reserved; }
  // Whether the identity (Platform::fileId's) is the new file's.
  bool isFile(const Platform::DirectoryId& id) const;
  // Closes the new file, which keeps its temporary name (to be opened again
  // by its path).
  void close();
  // Writes the bytes over the file from its start, cut to their length,
  // and gives it its name. False when either fails (the new file is
  // removed).
  bool save(const char* bytes, uint32_t length);
  // save() in pieces, for a text too long to hold at once: rewind(), then
  // each piece in turn, then finish(), which cuts the file after the last
  // piece and gives it its name. False when one fails (the new file is
  // removed).
  bool rewind();
  bool writePiece(const char* bytes, uint32_t length);
  bool finish();
  // Closes the new file, written through handle(), and gives it its name.
  // False when the rename fails (the new file is removed).
  bool commit();
  // Removes the new file and lets the folder go.
  void discard();

 private:
  TemporaryFile(const TemporaryFile&);
  TemporaryFile& operator=(const TemporaryFile&);
  Outcome createIn(const char* name, uint32_t room);

  Platform::Handle folder;
  Platform::Handle file;
  String target;     // the final path
  String name;       // the final name in the folder
  String temporary;  // the new file's path, empty when there is none
  String temporaryName;
  uint32_t reserved;  // the room asked for
  bool renamed;       // the new file takes the final name at the end
  bool identified;
  Platform::DirectoryId identity;  // the new file's, when identified
};

}  // namespace Quendral

#endif  // DISCGRAFT_FILES_TEMPORARY_FILE_H

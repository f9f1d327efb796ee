// DiskFile: a disk file named by its path (its Dir), with what FileBin and
// FileTxt do to the file through the path alone: its length, a resize, its
// missing directories, a byte-for-byte copy and a backup, and a directory
// walk whose found files land in the path. The two file classes add the
// contents in memory and the reads and writes that move them. Tested
// through both file classes.
//
// Copies and assignments take the path alone: a walk belongs to its object.
#ifndef FILES_DISK_FILE_H_
#define FILES_DISK_FILE_H_

#include <cstdint>

#include "core/string.h"
#include "files/dir.h"
#include "files/walker.h"

namespace Quendral {

class DiskFile : public Dir {
 public:
  DiskFile();
  DiskFile(const char* path, const bool& lowerCase, const PathKind& kind);
  DiskFile(const String& path, const PathKind& kind);
  explicit DiskFile(const Dir& path);
  DiskFile(const DiskFile& other);
  DiskFile& operator=(const DiskFile& other);
  ~DiskFile() override;

  // The file's length; 0 when it cannot be opened.
  uint64_t fileSize();
  // Cuts or extends the existing file to `length` bytes.
  bool resizeFile(uint32_t length);

  // The missing directories of the own path.
  void makeDirectories();

  // Copies the disk file to the destination in 10 MiB chunks. A directory
  // destination receives a file of the same name. Copying a file onto
  // itself, whatever text leads to it (sub\..\c.txt, a name in other
  // letters where case does not count, a link), is no copy: false, with
  // ErrorState left as it was. A source that cannot be opened fails before
  // the destination is touched.
  bool copyTo(const char* destination);
  bool copyTo(const String& destination);
  bool copyTo(const Dir& destination);
  // A copy beside the file with ".bak" added to its name.
  bool backup();

  // The next file of a walk of dirText (see WalkState::step); the found
  // file's path becomes the own path.
  bool nextFile(const char* pattern, uint8_t pathForm, const char* dirText, Dir* relativePath,
                uint8_t topLevelOnly);

  const WalkState& walkState() const { return walk; }
  WalkState& walkState() { return walk; }

 protected:
  const char* ownPath() const { return path.text(); }

 private:
  WalkState walk;
};

}  // namespace Quendral

#endif  // FILES_DISK_FILE_H_

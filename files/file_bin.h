// FileBin: the contents of a disk file in memory (its Buffer) paired with
// the file (its DiskFile: the path, the operations on the file that need
// only the path, and a directory walk whose found files land in the path, so
// that its operations act on them at once), moving byte ranges between the
// two at 64-bit file offsets.
//
// Every disk operation opens the file, works and closes it within the call
// and records its outcome in ErrorState (domain Files, `subject` the path
// concerned typed as a file; success sets only code = 0). One read moves at
// most 1 GiB. Reads size the contents to exactly the bytes read (or the old
// size plus them); the block grows to the new size + 1 and never shrinks,
// and no zero byte is written after the bytes read. Writes never change the
// contents.
//
// The write operations take their target as a text, a String, a Dir,
// another FileBin (its path) or nothing (this object's own path); all
// forms behave alike on the target's path text.
#ifndef FILES_FILE_BIN_H_
#define FILES_FILE_BIN_H_

#include <cstdint>

#include "core/buffer.h"
#include "core/string.h"
#include "files/dir.h"
#include "files/disk_file.h"
#include "files/file_access.h"

namespace Quendral {

// Creates every missing directory of the path (a file path: its directory
// part), one level at a time, relative to the current directory or, after a
// drive designator such as C:, from that drive's root; ".." and "." steps
// are followed. Reports nothing: a directory that could not be made shows
// up in the open that follows. The current directory is the same afterwards.
void makeDirectories(Dir path);

// value rounded up to a multiple of `multiple`, in unsigned 32-bit
// arithmetic; a multiple of 0 leaves value as it is.
uint32_t roundUp(uint32_t value, uint32_t multiple);

class FileBin : public Buffer, public DiskFile {
 public:
  FileBin();
  FileBin(const char* path, const bool& lowerCase, const PathKind& kind);
  FileBin(const String& path, const PathKind& kind);
  explicit FileBin(const Dir& path);
  // Contents and path; the copy has no walk.
  FileBin(const FileBin& other);
  ~FileBin() override;

  // Reads of the own path. Replace the contents with `length` bytes at
  // `offset` (0: everything from offset to the end), or add them after the
  // present contents.
  bool readAt(uint64_t offset, uint64_t length);
  bool appendAt(uint64_t offset, uint64_t length);

  // Contents bytes [from, from + length) (length 0: up to the end) written
  // into the target at `offset`, creating the file and its missing
  // directories when needed, keeping every other byte.
  bool writeInto(const char* target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(const String& target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(const Dir& target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(const FileBin& target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(uint64_t offset, uint32_t from, uint32_t length);

  // As writeInto, the target first created empty (an existing one replaced).
  bool save(const char* target, uint64_t offset, uint32_t from, uint32_t length);
  bool save(const String& target, uint64_t offset, uint32_t from, uint32_t length);
  bool save(const Dir& target, uint64_t offset, uint32_t from, uint32_t length);
  bool save(const FileBin& target, uint64_t offset, uint32_t from, uint32_t length);
  bool save(uint64_t offset, uint32_t from, uint32_t length);

  // As writeInto, at the end of the target.
  bool appendTo(const char* target, uint32_t from, uint32_t length);
  bool appendTo(const String& target, uint32_t from, uint32_t length);
  bool appendTo(const Dir& target, uint32_t from, uint32_t length);
  bool appendTo(const FileBin& target, uint32_t from, uint32_t length);
  bool appendTo(uint32_t from, uint32_t length);

  // DiskFile's copies, and one to another FileBin's path.
  using DiskFile::copyTo;
  bool copyTo(const FileBin& destination);

  // Appends zero bytes until the size is a multiple of n (n 0: nothing).
  void padToMultiple(uint32_t n);

  // Lists the files of a walk of dirText for pattern, asks for the number
  // of one (see chooseListedFile) and reads it whole into the contents, its
  // path becoming the own path (an empty file gives empty contents). An entry
  // of 0 fails with code -1, nothing changed; a read fails with its code.
  bool chooseFile(const char* pattern, const char* dirText);

  // Assignment: the path, the contents, or both (the walk stays as it is).
  FileBin& operator=(const Dir& other);
  FileBin& operator=(const Buffer& other);
  FileBin& operator=(const FileBin& other);
  // The path's append; the contents extended by other's bytes.
  FileBin& operator+=(const Dir& other);
  FileBin& operator+=(const Buffer& other);
  // The path's last n components removed.
  FileBin& operator-=(int n);
  // With a Dir: the paths; with a Buffer or a FileBin: the contents.
  bool operator==(const Dir& other) const;
  bool operator==(const Buffer& other) const;
  bool operator==(const FileBin& other) const;
  bool operator!=(const Dir& other) const { return !(*this == other); }
  bool operator!=(const Buffer& other) const { return !(*this == other); }
  bool operator!=(const FileBin& other) const { return !(*this == other); }
  // The contents followed by other's bytes.
  Buffer operator+(const Buffer& other) const;

 private:
  bool readRange(uint64_t offset, uint64_t length, bool keep);
  bool write(const char* target, WritePlace place, uint64_t offset, uint32_t from, uint32_t length);
};

}  // namespace Quendral

#endif  // FILES_FILE_BIN_H_

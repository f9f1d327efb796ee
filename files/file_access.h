// The disk side shared by FileBin and FileTxt. Each operation opens the file,
// works and closes it before it returns (no handle outlives a call), and
// records its outcome in ErrorState: code 0 alone on success; on failure
// code, domain Files and `subject` the path text typed as a file. Offsets
// into files are 64-bit. Tested through both file classes.
#ifndef FILES_FILE_ACCESS_H_
#define FILES_FILE_ACCESS_H_

#include <cstdint>

#include "platform/platform.h"

namespace Quendral {

class String;

// The most one read may move (and, for an appending read, the most the
// contents may hold afterwards): 1 GiB.
const uint64_t readLimit = 0x40000000;

// A read whose file is open and whose range has been checked.
struct ReadRange {
  Platform::Handle file;
  uint64_t offset;
  uint32_t length;
};

// Opens pathText to read `length` bytes at `offset` (length 0: everything
// from offset to the end), checks the range and moves to it, in this order:
//   1 the file cannot be opened; 258 the range does not lie inside the file
//   (nothing at or after offset, for length 0); 259 present + length exceeds
//   readLimit (present: the bytes that stay in front of the ones read); 258
//   the position cannot be set (only asked for a non-zero offset).
// On failure nothing is left open.
bool beginRead(const char* pathText, uint64_t offset, uint64_t length, uint32_t present,
               ReadRange& range);
// Reads the range into `at` (room for range.length bytes) and closes the
// file: 257 the read fails.
bool finishRead(const char* pathText, const ReadRange& range, uint8_t* at);

// The file's length; 0 with code 1 when it cannot be opened (or its length
// cannot be had).
uint64_t fileLength(const char* pathText);

// Cuts or extends an existing file to `length` bytes: 1 cannot be opened,
// 514 the position cannot be set, 5 the end cannot be set.
bool resizeFile(const char* pathText, uint32_t length);

// Where a write puts its bytes.
enum WritePlace : uint8_t {
  // At the offset; every other byte of the file stays, a missing file is
  // created, a position past the end extends the file.
  writeAtOffset,
  // As writeAtOffset, but a non-zero offset past the file's end is refused
  // (514) before anything is written.
  writeWithinFile,
  // The file is created empty (an existing one is replaced), then written
  // at the offset.
  writeFresh,
  // After the file's present bytes.
  writeAtEnd
};

// Writes bytes [from, from + length) of a block of `size` bytes (length 0:
// from `from` to the end) into target, in this order:
//   2 the range does not lie inside the block (nothing opened yet);
//   1 the target cannot be opened, also after its missing directories have
//   been created; 514 the position cannot be set or is refused (for
//   writeAtEnd also the file's length cannot be had: nothing is written
//   where the end is not known); 513 the write fails (a partial write stays).
bool writeBytes(const char* target, WritePlace place, uint64_t offset, const uint8_t* bytes,
                uint32_t size, uint32_t from, uint32_t length);

// The current directory (path null) or the absolute form of path ("." and
// ".." resolved on the text, a drive-relative path from its drive's current
// directory), whatever its length; false when the platform cannot give it.
bool readFullPath(const char* path, String* text);

}  // namespace Quendral

#endif  // FILES_FILE_ACCESS_H_

// FileTxt: a text file held in memory, the text (its StringExp) paired with
// the file (its DiskFile: the path, the operations that need only the path
// and a directory walk, as FileBin's). It offers FileBin's disk operations
// on its text, with what keeps a text a text: a read fails when the bytes
// read hold a zero byte (code 260), the text always ends with its
// terminating zero, and padding adds blanks.
//
// Constructing a FileTxt resets the code of ErrorState to 0 (its StringExp
// base does), so a failure not checked before is lost.
#ifndef FILES_FILE_TXT_H_
#define FILES_FILE_TXT_H_

#include <cstdint>

#include "core/string.h"
#include "core/string_exp.h"
#include "files/dir.h"
#include "files/disk_file.h"
#include "files/file_access.h"

namespace Quendral {

class FileTxt : public StringExp, public DiskFile {
 public:
  FileTxt();
  // The path, with A to Z turned into a to z when lowerCase is set.
  FileTxt(const char* path, const bool& lowerCase, const PathKind& kind);
  explicit FileTxt(const Dir& path);
  FileTxt(const String& path, const PathKind& kind);
  // The other's text (every byte, with its delimiters and line state) and
  // path; the copy has no walk.
  FileTxt(const FileTxt& other);
  ~FileTxt() override;

  // Reads of the own path into the text (replacing it, or after it). After a
  // failure the text keeps its size and its terminating zero; its bytes may
  // have been overwritten by a read that failed. Bytes read that hold a zero
  // byte fail with code 260: appendAt keeps the old text, readAt (whose
  // bytes went over it) leaves the empty text.
  bool readAt(uint64_t offset, uint64_t length);
  bool appendAt(uint64_t offset, uint64_t length);

  // Text bytes [from, from + length) (length 0: up to the end) written into
  // the target at `offset`, keeping its other bytes. A non-zero offset past
  // the file's present end fails with code 514 before anything is written.
  bool writeInto(const char* target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(const String& target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(const Dir& target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(const FileTxt& target, uint64_t offset, uint32_t from, uint32_t length);
  bool writeInto(uint64_t offset, uint32_t from, uint32_t length);

  // Text bytes [start, start + length) (length 0: up to the end; the
  // terminating zero never) written to a file that is created or emptied
  // first: 2 the range lies outside the text, 1 the file cannot be opened
  // (also after its missing directories have been made), 513 the write
  // fails. The text and the own path are never changed.
  bool save(const char* target, uint32_t start, uint32_t length);
  bool save(const String& target, uint32_t start, uint32_t length);
  bool save(const Dir& target, uint32_t start, uint32_t length);
  bool save(const FileTxt& target, uint32_t start, uint32_t length);
  bool save(uint32_t start, uint32_t length);

  // Text bytes written at the end of the target.
  bool appendTo(const char* target, uint32_t from, uint32_t length);
  bool appendTo(const String& target, uint32_t from, uint32_t length);
  bool appendTo(const Dir& target, uint32_t from, uint32_t length);
  bool appendTo(const FileTxt& target, uint32_t from, uint32_t length);
  bool appendTo(uint32_t from, uint32_t length);

  // DiskFile's copies, and one to another FileTxt's path.
  using DiskFile::copyTo;
  bool copyTo(const FileTxt& destination);

  // Appends blanks until the text's size is a multiple of n (n 0: nothing).
  void padToMultiple(uint32_t n);

  // Lists the files of a walk of dirText for pattern, asks for the number
  // of one (see chooseListedFile) and reads it whole into the text, its
  // path becoming the own path (an empty file gives empty text). An entry
  // of 0 fails with code -1, nothing changed; a read fails with its code.
  bool chooseFile(const char* pattern, const char* dirText);

  // The text on the console, as it is or in the console's code page.
  void print() const;
  void printTranslated() const;

  // Text and path (the walk stays as it is); the path alone.
  FileTxt& operator=(const FileTxt& other);
  FileTxt& operator=(const Dir& other);
  // The path's append of a text; its last n components removed.
  FileTxt& operator+=(const char* text);
  FileTxt& operator-=(int n);
  // With a Dir: the paths; with a String: the texts.
  bool operator==(const Dir& other) const;
  bool operator!=(const Dir& other) const { return !(*this == other); }
  bool operator==(const String& other) const;
  bool operator!=(const String& other) const { return !(*this == other); }

 private:
  bool readRange(uint64_t offset, uint64_t length, bool keep);
  bool write(const char* target, WritePlace place, uint64_t offset, uint32_t from, uint32_t length);
};

}  // namespace Quendral

#endif  // FILES_FILE_TXT_H_

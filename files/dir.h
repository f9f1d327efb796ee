#ifndef DISCGRAFT_FILES_DIR_H
#define DISCGRAFT_FILES_DIR_H

#include <cstdint>

#include "core/string.h"

namespace Quendral {

// How a path text is typed when it is normalised.
typedef uint8_t PathKind;
const PathKind detect = 0;     // a dot in the last component makes it a file path
const PathKind file = 1;       // the path names a file
const PathKind directory = 2;  // the path names a directory; dots are ignored

// A Windows path (optional drive, directories, optional file name) in one
// normalised form: backslash separators, no leading separator, a directory
// path ending in one backslash. A network path keeps its two leading
// separators in its first component (\\server\share\x.iso: \\server,
// share and x.iso; \\?\C:\x.iso: \\?, C: and x.iso). The text, the file flag and the component
// count always agree.
//
// A path holds at most 255 components. normalize() turns a deeper text into
// the empty path (it never keeps a count that disagrees with the text), and
// every edit that would go past 255 components is refused, leaving the Dir
// as it was. Empty texts are refused by the editing operations (false, no
// change). The backwards searches for the file name's last dot look at the
// file name only; when it has none, the operation that needs it refuses. A
// file name without a backslash before it starts at the start of the text.
//
// Inserting before a file name keeps the path a file path, also when the
// name has no dot; a text inserted before other components always gets its
// own separator, whatever the kind.
class Dir {
 public:
  Dir();
  Dir(const Dir& other);
  Dir(const char* text, const bool& lowerCase, const PathKind& kind);
  Dir(const String& text, const PathKind& kind);
  Dir& operator=(const Dir& other);
  virtual ~Dir();

  // Queries.
  uint8_t getComponentCount() const { return componentCount; }
  uint8_t getFileFlag() const { return fileFlag; }
  String toString() const;
  const String& pathText() const { return path; }
  // The file name alone (a drive-relative D:game.iso gives game.iso); the
  // empty path for a directory path.
  Dir fileName() const;
  bool hasNetworkRoot() const;
  Dir subPath(uint32_t first, uint32_t count) const;

  // Editing used by the program.
  void normalize(PathKind kind);
  void assign(const char* text, PathKind kind);
  void assign(const String& text, PathKind kind);
  Dir& assign(const char* text);
  Dir& assign(const String& text);
  bool insertAt(const char* text, uint32_t index, PathKind kind);
  bool insertAt(const String& text, uint32_t index, PathKind kind);
  bool insertAt(const Dir& other, uint32_t index, PathKind kind);
  Dir& append(const char* text);
  Dir& append(const String& text);
  Dir& append(const Dir& other);
  Dir& prepend(const char* text);
  Dir& prepend(const String& text);
  bool removeComponents(uint32_t skip, uint32_t count);
  Dir& removeLast();
  Dir& removeLast(int n);
  bool setFileName(const char* name);
  bool setFileName(const String& name);

  // Editing that completes the class.
  bool setExtension(const char* text);
  bool removeFileName();
  Dir withExtension(const char* text) const;
  Dir withoutExtension() const;
  String extension() const;
  bool replaceComponent(const char* text, uint32_t n);
  bool appendToComponent(const char* text, uint32_t n);
  bool prependToComponent(const char* text, uint32_t n);
  bool appendToBaseName(const char* text);
  bool prependToFileName(const char* text);
  bool trimComponentStart(uint32_t k, uint32_t n);
  bool trimComponentEnd(uint32_t k, uint32_t n);
  bool trimBaseNameEnd(uint32_t k);
  bool trimFileNameStart(uint32_t k);

 protected:
  String path;
  uint8_t fileFlag;
  uint8_t componentCount;

 private:
  // normalize() without the fallback: false (count not stored) past 255 components.
  bool normalizeText(PathKind kind);
  // Position just after the index-th backslash (0 for index 0).
  bool positionAfter(uint32_t index, uint32_t& pos) const;
  // Position of the file name's first character (after the last backslash).
  uint32_t fileNameStart() const;
  bool lastDotInFileName(uint32_t& dot) const;
  // First character and separator position of directory component n.
  bool componentBounds(uint32_t n, uint32_t& start, uint32_t& end) const;
  bool insertIntoComponent(const char* text, uint32_t n, bool atEnd);
  bool trimComponent(uint32_t k, uint32_t n, bool atEnd);
};

bool operator==(const Dir& a, const Dir& b);
bool operator!=(const Dir& a, const Dir& b);
Dir operator+(const Dir& a, const char* text);
Dir operator+(const Dir& a, const String& text);
Dir operator+(const Dir& a, const Dir& b);

}  // namespace Quendral

#endif  // DISCGRAFT_FILES_DIR_H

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
// path ending in one backslash. The text, the file flag and the component
// count always agree.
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
  Dir fileName() const;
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
};

bool operator==(const Dir& a, const Dir& b);
bool operator!=(const Dir& a, const Dir& b);
Dir operator+(const Dir& a, const char* text);
Dir operator+(const Dir& a, const String& text);
Dir operator+(const Dir& a, const Dir& b);

}  // namespace Quendral

#endif  // DISCGRAFT_FILES_DIR_H

#include "files/dir.h"

#include <cstring>

namespace Quendral {

namespace {

const uint32_t maxComponents = 255;

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// A text that starts with a network root: two separators, then a name
// (\\server\share\..., \\?\C:\...).
bool startsNetworkRoot(const char* text) {
  return isSeparator(text[0]) && isSeparator(text[1]) && text[2] && !isSeparator(text[2]);
}

// The separators of a network root, which belong to its first component.
uint32_t rootSeparators(const String& path) {
  return startsNetworkRoot(path.text()) ? 2 : 0;
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const char* orEmpty(const char* text) {
  return text ? text : "";
}

bool hasSeparator(const char* text) {
  return std::strchr(text, '\\') || std::strchr(text, '/');
}

// A text that may go inside one component: not empty, no separator.
bool isComponentText(const char* text) {
  return text && *text && !hasSeparator(text);
}

// A text that may follow the dot of a file name.
bool isExtensionText(const char* text) {
  return isComponentText(text) && !std::strchr(text, '.');
}

// The last component of the text has at least two characters and a dot
// somewhere after its first character.
bool looksLikeFileName(const char* text) {
  const char* last = text;
  for (const char* p = text; *p; ++p) {
    if (isSeparator(*p)) {
      last = p + 1;
    }
  }
  return std::strlen(last) >= 2 && std::strchr(last + 1, '.');
}

// Moves pos just after the separator that ends the component at pos; false,
// with pos at the end, when the text ends first (the run after the last
// separator, which only a file name is).
bool passComponent(const String& path, uint32_t& pos) {
  const char* text = path.text();
  uint32_t root = rootSeparators(path);
  const char* sep = std::strchr(text + (pos < root ? root : pos), '\\');
  if (!sep) {
    pos = path.getSize();
    return false;
  }
  pos = static_cast<uint32_t>(sep - text) + 1;
  return true;
}

PathKind knownKind(PathKind kind) {
  return kind == file || kind == directory ? kind : detect;
}

}  // namespace

Dir::Dir() : fileFlag(0), componentCount(0) {}

Dir::Dir(const Dir& other)
    : path(other.path), fileFlag(other.fileFlag), componentCount(other.componentCount) {}

Dir::Dir(const char* text, const bool& lowerCase, const PathKind& kind)
    : path(orEmpty(text), lowerCase), fileFlag(0), componentCount(0) {
  normalize(kind);
}

Dir::Dir(const String& text, const PathKind& kind) : path(text), fileFlag(0), componentCount(0) {
  normalize(kind);
}

Dir& Dir::operator=(const Dir& other) {
  if (this != &other) {
    path.assign(other.path.text());
    fileFlag = other.fileFlag;
    componentCount = other.componentCount;
  }
  return *this;
}

Dir::~Dir() {}

String Dir::toString() const {
  return String(path);
}

Dir Dir::fileName() const {
  if (!fileFlag) {
    return Dir();
  }
  Dir name(*this);
  name.removeComponents(0, componentCount - 1u);
  // A drive-relative file (D:game.iso) is named without its drive.
  const char* text = name.path.text();
  if (isLetter(text[0]) && text[1] == ':' && text[2]) {
    name.path.erase(0, 2);
  }
  return name;
}

Dir Dir::subPath(uint32_t first, uint32_t count) const {
  Dir part(*this);
  uint32_t c = componentCount;
  if (first >= c) {
    part.assign("", detect);
    return part;
  }
  uint32_t n = count < c - first ? count : c - first;
  part.removeComponents(0, first);
  if (n < c - first) {
    part.removeComponents(n, c - first - n);
  }
  return part;
}

bool Dir::hasNetworkRoot() const {
  return rootSeparators(path) != 0;
}

bool Dir::normalizeText(PathKind kind) {
  kind = knownKind(kind);
  uint32_t count = 0;
  // A network root keeps both its separators; any other path loses a
  // leading one.
  uint32_t root = 0;
  if (startsNetworkRoot(path.text())) {
    path.setCharAt('\\', 0);
    path.setCharAt('\\', 1);
    root = 2;
  } else if (isSeparator(path.charAt(0))) {
    path.erase(0, 1);
  }
  bool noDotInLast = true;
  const char* text = path.text();
  for (uint32_t i = root, size = path.getSize(); i < size; ++i) {
    char c = text[i];
    if (c == '.') {
      if (kind != directory) {
        noDotInLast = false;
      }
    } else if (isSeparator(c)) {
      if (c != '\\') {
        path.setCharAt('\\', i);  // in place: the text stays where it is
      }
      ++count;
      noDotInLast = true;
    }
  }
  if (kind == file || (kind == detect && !noDotInLast)) {
    fileFlag = 1;
    ++count;
  } else {
    uint32_t size = path.getSize();
    if (size == 0 || path.charAt(size - 1) != '\\') {
      path.append("\\");
      ++count;
    }
    fileFlag = 0;
  }
  if (root == 0 && path.getSize() > 0 && path.charAt(0) == '\\') {
    path.erase(0, 1);
    --count;
  }
  if (count > maxComponents) {
    return false;
  }
  componentCount = static_cast<uint8_t>(count);
  return true;
}

void Dir::normalize(PathKind kind) {
  if (!normalizeText(kind)) {
    path.assign("");
    fileFlag = 0;
    componentCount = 0;
  }
}

void Dir::assign(const char* text, PathKind kind) {
  // Through a copy: the text may lie inside this path.
  path = String(orEmpty(text));
  normalize(kind);
}

void Dir::assign(const String& text, PathKind kind) {
  assign(text.text(), kind);
}

Dir& Dir::assign(const char* text) {
  assign(text, detect);
  return *this;
}

Dir& Dir::assign(const String& text) {
  assign(text.text(), detect);
  return *this;
}

bool Dir::positionAfter(uint32_t index, uint32_t& pos) const {
  const char* text = path.text();
  pos = 0;
  for (uint32_t i = 0; i < index; ++i) {
    const char* sep = std::strchr(text + (i == 0 ? rootSeparators(path) : pos), '\\');
    if (!sep) {
      return false;
    }
    pos = static_cast<uint32_t>(sep - text) + 1;
  }
  return true;
}

bool Dir::insertAt(const char* text, uint32_t index, PathKind kind) {
  kind = knownKind(kind);
  if (!text || !*text) {
    return false;
  }
  // A network root stays whole in front; elsewhere a leading separator goes.
  bool networkRoot = index == 0 && startsNetworkRoot(text);
  uint32_t from = isSeparator(text[0]) && !networkRoot ? 1 : 0;
  uint32_t pos;
  if (!positionAfter(index, pos)) {
    return false;
  }
  Dir work(*this);
  // A lone separator inserts nothing; the path is still normalised again.
  if (text[from] != 0) {
    bool separator;
    if (isSeparator(text[std::strlen(text) - 1])) {
      separator = false;
    } else if (kind == directory) {
      separator = true;
    } else if (index == componentCount && looksLikeFileName(text)) {
      separator = false;
    } else if (kind == file) {
      // Keep the text apart from a component that follows it.
      separator = pos < path.getSize();
    } else {
      separator = true;
    }
    if (separator) {
      work.path.insertText("\\", pos, 0, 0);
    }
    if (!work.path.insertText(text, pos, 0, from)) {
      return false;
    }
  }
  // Inserted before a file name, the text leaves that name in place: the path
  // stays a file path even when the name has no dot.
  PathKind finalKind = kind == detect && fileFlag ? file : kind;
  if (!work.normalizeText(finalKind)) {
    return false;
  }
  *this = work;
  return true;
}

bool Dir::insertAt(const String& text, uint32_t index, PathKind kind) {
  return insertAt(text.text(), index, kind);
}

bool Dir::insertAt(const Dir& other, uint32_t index, PathKind kind) {
  return insertAt(other.path.text(), index, kind);
}

Dir& Dir::append(const char* text) {
  insertAt(text, componentCount - fileFlag, detect);
  return *this;
}

Dir& Dir::append(const String& text) {
  return append(text.text());
}

Dir& Dir::append(const Dir& other) {
  return append(other.path.text());
}

Dir& Dir::prepend(const char* text) {
  insertAt(text, 0, detect);
  return *this;
}

Dir& Dir::prepend(const String& text) {
  return prepend(text.text());
}

bool Dir::removeComponents(uint32_t skip, uint32_t count) {
  uint32_t pos = 0;
  bool namePassed = false;
  for (uint32_t i = 0; i < skip; ++i) {
    if (!passComponent(path, pos)) {
      if (i + 1 != skip || !fileFlag) {
        return false;
      }
      namePassed = true;
    }
  }
  uint32_t start = pos;
  bool nameRemoved = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!passComponent(path, pos)) {
      if (!fileFlag || namePassed || nameRemoved) {
        return false;
      }
      nameRemoved = true;
    }
  }
  if (!path.erase(start, pos - start)) {
    return false;
  }
  componentCount = static_cast<uint8_t>(componentCount - count);
  if (nameRemoved) {
    fileFlag = 0;
  }
  return true;
}

Dir& Dir::removeLast() {
  removeComponents(componentCount - 1u, 1);
  return *this;
}

Dir& Dir::removeLast(int n) {
  if (n <= 0) {
    return *this;
  }
  uint32_t count = static_cast<uint32_t>(n);
  if (count > componentCount) {
    count = componentCount;
  }
  removeComponents(componentCount - count, count);
  return *this;
}

uint32_t Dir::fileNameStart() const {
  const char* text = path.text();
  const char* sep = std::strrchr(text, '\\');
  if (sep && uint32_t(sep - text) < rootSeparators(path)) {
    return 0;  // the separators of a network root
  }
  return sep ? static_cast<uint32_t>(sep - text) + 1 : 0;
}

bool Dir::lastDotInFileName(uint32_t& dot) const {
  if (!fileFlag) {
    return false;
  }
  uint32_t start = fileNameStart();
  for (uint32_t i = path.getSize(); i > start; --i) {
    if (path.charAt(i - 1) == '.') {
      dot = i - 1;
      return true;
    }
  }
  return false;
}

bool Dir::setFileName(const char* name) {
  if (!isComponentText(name) || name[std::strlen(name) - 1] == '.') {
    return false;
  }
  if (!fileFlag && componentCount >= maxComponents) {
    return false;
  }
  // Through a copy: the name may lie inside this path.
  String copy(name);
  path.setLength(fileNameStart());
  path.append(copy);
  if (!fileFlag) {
    ++componentCount;
  }
  fileFlag = 1;
  return true;
}

bool Dir::setFileName(const String& name) {
  return setFileName(name.text());
}

bool Dir::setExtension(const char* text) {
  uint32_t dot;
  if (!isExtensionText(text) || !lastDotInFileName(dot)) {
    return false;
  }
  String copy(text);
  path.setLength(dot + 1);
  path.append(copy);
  return true;
}

bool Dir::removeFileName() {
  if (!fileFlag) {
    return false;
  }
  if (componentCount <= 1) {
    assign("");
    return true;
  }
  path.setLength(fileNameStart());
  --componentCount;
  fileFlag = 0;
  return true;
}

Dir Dir::withExtension(const char* text) const {
  Dir result(*this);
  uint32_t size = path.getSize();
  if (fileFlag || size == 0 || !isExtensionText(text)) {
    return result;
  }
  result.path.setLength(size - 1);
  result.path.append(".").append(text);
  result.fileFlag = 1;
  return result;
}

Dir Dir::withoutExtension() const {
  Dir result(*this);
  uint32_t dot;
  if (!lastDotInFileName(dot)) {
    return result;
  }
  // A name whose only dot comes first leaves no base name: A\.cfg gives the
  // empty run A\\ (two components), .cfg alone the empty path.
  if (dot == 0) {
    result.assign("", directory);
    return result;
  }
  result.path.setLength(dot);
  result.path.append("\\");
  result.fileFlag = 0;
  return result;
}

String Dir::extension() const {
  Dir name = fileName();
  const char* dot = std::strchr(name.path.text(), '.');
  return dot ? String(dot + 1) : String();
}

bool Dir::componentBounds(uint32_t n, uint32_t& start, uint32_t& end) const {
  if (!positionAfter(n, start)) {
    return false;
  }
  const char* text = path.text();
  uint32_t root = rootSeparators(path);
  const char* sep = std::strchr(text + (start < root ? root : start), '\\');
  if (!sep) {
    return false;
  }
  end = static_cast<uint32_t>(sep - text);
  return true;
}

bool Dir::replaceComponent(const char* text, uint32_t n) {
  uint32_t start, end;
  if (!isComponentText(text) || !componentBounds(n, start, end)) {
    return false;
  }
  path.erase(start, end - start);
  path.insertText(text, start, 0, 0);
  return true;
}

bool Dir::insertIntoComponent(const char* text, uint32_t n, bool atEnd) {
  uint32_t start, end;
  if (!isComponentText(text) || !componentBounds(n, start, end)) {
    return false;
  }
  path.insertText(text, atEnd ? end : start, 0, 0);
  return true;
}

bool Dir::appendToComponent(const char* text, uint32_t n) {
  return insertIntoComponent(text, n, true);
}

bool Dir::prependToComponent(const char* text, uint32_t n) {
  return insertIntoComponent(text, n, false);
}

bool Dir::appendToBaseName(const char* text) {
  uint32_t dot;
  if (!isComponentText(text) || !lastDotInFileName(dot)) {
    return false;
  }
  path.insertText(text, dot, 0, 0);
  return true;
}

bool Dir::prependToFileName(const char* text) {
  if (!isComponentText(text) || !fileFlag) {
    return false;
  }
  path.insertText(text, fileNameStart(), 0, 0);
  return true;
}

bool Dir::trimComponent(uint32_t k, uint32_t n, bool atEnd) {
  uint32_t start, end;
  if (!componentBounds(n, start, end)) {
    return false;
  }
  if (k == 0) {
    return true;
  }
  if (k >= end - start) {
    return false;  // the component would become empty
  }
  path.erase(atEnd ? end - k : start, k);
  return true;
}

bool Dir::trimComponentStart(uint32_t k, uint32_t n) {
  return trimComponent(k, n, false);
}

bool Dir::trimComponentEnd(uint32_t k, uint32_t n) {
  return trimComponent(k, n, true);
}

// Both trims of the file name keep at least one character before its last dot.
bool Dir::trimBaseNameEnd(uint32_t k) {
  uint32_t dot;
  if (!lastDotInFileName(dot)) {
    return false;
  }
  uint32_t base = dot - fileNameStart();
  if (k == 0) {
    return true;
  }
  if (k >= base) {
    return false;
  }
  path.erase(dot - k, k);
  return true;
}

bool Dir::trimFileNameStart(uint32_t k) {
  uint32_t dot;
  if (!lastDotInFileName(dot)) {
    return false;
  }
  uint32_t start = fileNameStart();
  if (k == 0) {
    return true;
  }
  if (k >= dot - start) {
    return false;
  }
  path.erase(start, k);
  return true;
}

bool operator==(const Dir& a, const Dir& b) {
  return textEquals(a.pathText(), b.pathText()) && a.getFileFlag() == b.getFileFlag();
}

bool operator!=(const Dir& a, const Dir& b) {
  return !(a == b);
}

Dir operator+(const Dir& a, const char* text) {
  Dir result(a);
  result.append(text);
  return result;
}

Dir operator+(const Dir& a, const String& text) {
  Dir result(a);
  result.append(text);
  return result;
}

Dir operator+(const Dir& a, const Dir& b) {
  Dir result(a);
  result.append(b);
  return result;
}

}  // namespace Quendral

#include "disc/cue_sheet.h"

#include <cstring>
#include <string>
#include <vector>

#include "disc/raw_sector.h"
#include "error/messages.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// A text of the sheet as an argument of a sentence.
String asText(const std::string& text) {
  return String(text.c_str());
}

// A cue sheet is a few lines per track: anything larger is not one.
const uint64_t largestCueSheet = 1 << 20;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameWord(const std::string& word, const char* keyword) {
  if (word.size() != strlen(keyword)) {
    return false;
  }
  for (size_t i = 0; i < word.size(); ++i) {
    if (upper(word[i]) != keyword[i]) {
      return false;
    }
  }
  return true;
}

// The layout of a data track of this type; null when the program has none.
const SectorLayout* layoutOfCueType(const std::string& type) {
  for (const SectorLayout& layout : sectorLayouts) {
    if (layout.cueTrackType != nullptr && sameWord(type, layout.cueTrackType)) {
      return &layout;
    }
  }
  return nullptr;
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool isUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    size_t extra = c < 0x80                 ? 0
                   : c >= 0xC2 && c <= 0xDF ? 1
                   : c >= 0xE0 && c <= 0xEF ? 2
                   : c >= 0xF0 && c <= 0xF4 ? 3
                                            : 4;
    if (extra == 4 || text.size() - i <= extra) {
      return false;
    }
    uint32_t point = extra == 0 ? c : c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      point = (point << 6) | (next & 0x3F);
    }
    bool overlong = (extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000);
    if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// The file name of a path: what follows its last separator.
std::string fileNameOf(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (isSeparator(*at) || (at == path + 1 && *at == ':')) {
      name = at + 1;
    }
  }
  return name;
}

// One line of the sheet cut into words; a word in double quotes may hold
// blanks (and loses its quotes).
struct Line {
  std::string text;
  std::vector<std::string> words;
  std::vector<size_t> starts;  // where each word starts in text, its quote included
  std::vector<size_t> ends;    // where it ends, past its closing quote
  std::vector<bool> quoted;
  bool readable;  // false when a quote is left open
};

// A remark says nothing of where data lies, whatever it holds (an open quote
// too).
bool isRemark(const std::string& text) {
  size_t at = text.find_first_not_of(" \t");
  return at != std::string::npos && text.size() - at >= 3 && sameWord(text.substr(at, 3), "REM") &&
         (text.size() - at == 3 || isBlank(text[at + 3]));
}

Line splitLine(const std::string& text) {
  Line line;
  line.text = text;
  line.readable = true;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) {
      ++at;
    }
    if (at == text.size()) {
      break;
    }
    std::string word;
    line.starts.push_back(at);
    line.quoted.push_back(text[at] == '"');
    if (text[at] == '"') {
      size_t close = text.find('"', at + 1);
      if (close == std::string::npos) {
        line.readable = false;
        return line;
      }
      word = text.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      size_t end = at;
      while (end < text.size() && !isBlank(text[end])) {
        ++end;
      }
      word = text.substr(at, end - at);
      at = end;
    }
    line.ends.push_back(at);
    line.words.push_back(word);
  }
  return line;
}

bool readNumber(const std::string& text, size_t from, size_t to, uint32_t* value) {
  if (from >= to || to - from > 3) {
    return false;
  }
  *value = 0;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    *value = *value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return true;
}

// mm:ss:ff, 75 frames (sectors) a second: the byte of that sector.
bool readTime(const std::string& text, uint64_t* byte) {
  size_t first = text.find(':');
  size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  uint32_t minutes, seconds, frames;
  if (second == std::string::npos || !readNumber(text, 0, first, &minutes) ||
      !readNumber(text, first + 1, second, &seconds) ||
      !readNumber(text, second + 1, text.size(), &frames) || seconds >= 60 || frames >= 75) {
    return false;
  }
  *byte = ((static_cast<uint64_t>(minutes) * 60 + seconds) * 75 + frames) * RawSector::size;
  return true;
}

// Where the search through the sheet stands.
enum Stage { lookingForDataTrack, inDataTrack, lookingForEnd, done };

class CueReader {
 public:
  CueReader(const char* cuePath, CueTrack* track, String* problem)
      : cuePath(cuePath), name(fileNameOf(cuePath)), track(track), problem(problem) {}

  bool read(const char* text, uint32_t length);

 private:
  bool readLine(const Line& line);
  bool readFile(const Line& line);
  bool readTrack(const Line& line);
  bool readIndex(const Line& line);
  bool fail(const String& text);
  bool findDataFile(std::string* path);
  std::string binPath(const std::string& file) const;

  const char* cuePath;
  std::string name;
  CueTrack* track;
  String* problem;
  Stage stage = lookingForDataTrack;
  uint32_t lineNumber = 0;
  bool haveFile = false;
  std::string fileName;
  std::string fileType;
  uint32_t fileLine = 0;
  std::string trackNumber;
  bool nextTrackSeen = false;  // a TRACK line after the data track's INDEX 01
};

bool CueReader::fail(const String& text) {
  problem->assign(text);
  return false;
}

bool CueReader::read(const char* text, uint32_t length) {
  uint32_t at = 0;
  if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    at = 3;  // a UTF-8 byte order mark
  }
  while (at < length && stage != done) {
    uint32_t end = at;
    while (end < length && text[end] != '\n') {
      ++end;
    }
    std::string lineText(text + at, end - at);
    if (!lineText.empty() && lineText.back() == '\r') {
      lineText.pop_back();
    }
    ++lineNumber;
    if (isRemark(lineText)) {
      at = end + 1;
      continue;
    }
    Line line = splitLine(lineText);
    if (!line.readable) {
      return fail(sentence(Message::cueLineUnreadable, String(lineNumber), asText(name)));
    }
    if (!line.words.empty() && !readLine(line)) {
      return false;
    }
    at = end + 1;
  }
  if (stage == lookingForDataTrack) {
    return fail(sentence(Message::cueNoDataTrack, asText(name)));
  }
  if (stage == inDataTrack) {
    return fail(sentence(Message::cueTrackWithoutIndex, asText(name), asText(trackNumber)));
  }
  if (stage == lookingForEnd) {
    track->endByte = toEndOfFile;
  }
  return true;
}

bool CueReader::readLine(const Line& line) {
  const std::string& keyword = line.words[0];
  bool known =
      sameWord(keyword, "FILE") || sameWord(keyword, "TRACK") || sameWord(keyword, "INDEX");
  // An unquoted file name may hold blanks: it runs up to the last word, the
  // file's type.
  bool unquotedName = sameWord(keyword, "FILE") && line.words.size() > 3 && !line.quoted[1];
  if (known && line.words.size() != 3 && !unquotedName) {
    return fail(sentence(Message::cueLineUnreadable, String(lineNumber), asText(name)));
  }
  if (sameWord(keyword, "FILE")) {
    return readFile(line);
  }
  if (sameWord(keyword, "TRACK")) {
    return readTrack(line);
  }
  if (sameWord(keyword, "INDEX")) {
    return readIndex(line);
  }
  return true;  // REM, TITLE, PREGAP, FLAGS and the like say nothing of where data lies
}

bool CueReader::readFile(const Line& line) {
  if (stage == inDataTrack) {
    return fail(sentence(Message::cueTrackWithoutIndex, asText(name), asText(trackNumber)));
  }
  if (stage == lookingForEnd) {
    track->endByte = toEndOfFile;  // the data track's file ends with it
    stage = done;
    return true;
  }
  haveFile = true;
  size_t last = line.words.size() - 1;
  fileName = last == 2 ? line.words[1]
                       : line.text.substr(line.starts[1], line.ends[last - 1] - line.starts[1]);
  fileType = line.words[last];
  fileLine = lineNumber;
  return true;
}

bool CueReader::readTrack(const Line& line) {
  const std::string& type = line.words[2];
  if (stage == inDataTrack) {
    return fail(sentence(Message::cueTrackWithoutIndex, asText(name), asText(trackNumber)));
  }
  if (stage == lookingForEnd) {
    trackNumber = line.words[1];
    nextTrackSeen = true;
    return true;
  }
  if (sameWord(type, "AUDIO")) {
    return true;
  }
  trackNumber = line.words[1];
  if (!haveFile) {
    return fail(sentence(Message::cueTrackBeforeFile, asText(name), asText(trackNumber)));
  }
  const SectorLayout* layout = layoutOfCueType(type);
  if (layout == nullptr) {
    return fail(sentence(Message::cueTrackTypeUnsupported, asText(name), asText(type)));
  }
  track->form = layout->form;
  if (!sameWord(fileType, "BINARY")) {
    return fail(sentence(Message::cueFileTypeUnsupported, asText(name), asText(fileType)));
  }
  std::string path;
  if (!findDataFile(&path)) {
    return false;
  }
  track->binPath.assign(path.c_str());
  stage = inDataTrack;
  return true;
}

bool CueReader::readIndex(const Line& line) {
  uint64_t byte = 0;
  if (!readTime(line.words[2], &byte)) {
    return fail(sentence(Message::cueLineUnreadable, String(lineNumber), asText(name)));
  }
  uint32_t index = 0;
  if (!readNumber(line.words[1], 0, line.words[1].size(), &index)) {
    return true;
  }
  // The next track's pregap (INDEX 00) is that track's already: the data
  // track ends where it starts.
  bool endsDataTrack = stage == lookingForEnd && nextTrackSeen && index == 0;
  if (index != 1 && !endsDataTrack) {
    return true;  // pregaps (INDEX 00) and subindexes do not move a track's start
  }
  if (stage == inDataTrack) {
    track->startByte = byte;
    stage = lookingForEnd;
  } else if (stage == lookingForEnd) {
    if (byte < track->startByte) {
      return fail(sentence(Message::cueTrackBeforeDataTrack, asText(name), asText(trackNumber)));
    }
    track->endByte = byte;
    stage = done;
  }
  return true;
}

// The data track's file as its FILE line names it. A name that is no UTF-8
// text was written in a code page by a Windows tool: the first of its
// readings that names an existing file is the one.
bool CueReader::findDataFile(std::string* path) {
  String line(fileLine);
  if (fileName.find('\0') != std::string::npos) {
    return fail(sentence(Message::cueNameHoldsNul, line, asText(name)));
  }
  // The last name of a UTF-8 text; a name in a code page may end with the
  // byte of a backslash (Shift-JIS 0x945C), which only its reading tells.
  std::string last = isUtf8(fileName) ? fileNameOf(fileName.c_str()) : fileName;
  if (last.empty() || last == "." || last == "..") {
    return fail(sentence(Message::cueNotAFileName, line, asText(name), asText(fileName)));
  }
  if (isSeparator(fileName[0]) && fileName.size() > 1 && isSeparator(fileName[1]) &&
      !Platform::reachesNetworkPaths()) {
    return fail(sentence(Message::networkPath, asText(fileName)));
  }
  if (isUtf8(fileName)) {
    *path = binPath(fileName);
    return true;
  }
  String tried;
  if (Platform::ansiCodePage() == 0) {
    // Linux names are bytes: the name as it stands may be one.
    *path = binPath(fileName);
    if (Platform::pathType(path->c_str()) == Platform::pathFile) {
      return true;
    }
    tried = sentence(Message::cueReadAsBytes);
  }
  uint32_t pages[] = {Platform::ansiCodePage(), 932, 1252};
  for (size_t i = 0; i < 3; ++i) {
    if (pages[i] == 0 || (i > 0 && pages[i] == pages[0]) || (i == 2 && pages[2] == pages[1])) {
      continue;
    }
    std::vector<char> text(fileName.size() * 3 + 1);
    bool read =
        Platform::fromCodePage(pages[i], fileName.data(), static_cast<uint32_t>(fileName.size()),
                               text.data(), static_cast<uint32_t>(text.size()));
    std::string reading = read ? std::string(text.data()) : std::string();
    tried.append(tried.getSize() == 0 ? "" : ", ");
    tried.append(read ? sentence(Message::cueReadInCodePage, asText(reading), String(pages[i]))
                      : sentence(Message::cueNoTextInCodePage, String(pages[i])));
    if (read && Platform::pathType(binPath(reading).c_str()) == Platform::pathFile) {
      *path = binPath(reading);
      return true;
    }
  }
  return fail(sentence(Message::cueNameNotUtf8, line, asText(name), tried));
}

// A file of the sheet: a relative name lies in the cue sheet's folder.
std::string CueReader::binPath(const std::string& file) const {
  std::string path = file;
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  bool absolute = (!path.empty() && path[0] == '\\') || (path.size() >= 2 && path[1] == ':');
  if (!absolute) {
    std::string cue = cuePath;
    size_t nameStart = cue.size() - name.size();
    path = cue.substr(0, nameStart) + path;
  }
  return path;
}

}  // namespace

bool parseCueSheet(const char* text, uint32_t length, const char* cuePath, CueTrack* track,
                   String* problem) {
  CueReader reader(cuePath, track, problem);
  return reader.read(text, length);
}

bool readCueSheet(const char* cuePath, CueTrack* track, String* problem) {
  std::string name = fileNameOf(cuePath);
  Platform::Handle file = Platform::openFile(cuePath, Platform::openReadShared);
  if (file == Platform::invalidHandle) {
    problem->assign(sentence(Message::fileCannotOpen, asText(name)));
    problem->append(sentence(Message::fileReason, String(Platform::openFailure())));
    return false;
  }
  uint64_t size = 0;
  bool sized = Platform::fileSize(file, &size);
  if (sized && size > largestCueSheet) {
    Platform::closeFile(file);
    problem->assign(sentence(Message::cueSheetTooLarge, asText(name)));
    return false;
  }
  std::vector<char> text(static_cast<size_t>(size) + 1);
  bool read =
      sized && (size == 0 || Platform::readFile(file, text.data(), static_cast<uint32_t>(size)));
  Platform::closeFile(file);
  if (!read) {
    problem->assign(sentence(Message::fileCannotRead, asText(name)));
    return false;
  }
  return parseCueSheet(text.data(), static_cast<uint32_t>(size), cuePath, track, problem);
}

}  // namespace Quendral

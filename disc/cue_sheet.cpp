#include "disc/cue_sheet.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace Quendral {

namespace {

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

bool isSeparator(char c) {
  return c == '\\' || c == '/';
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
  std::vector<std::string> words;
  bool readable;  // false when a quote is left open
};

Line splitLine(const std::string& text) {
  Line line;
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
  bool fail(const std::string& sentence);
  std::string binPath() const;

  const char* cuePath;
  std::string name;
  CueTrack* track;
  String* problem;
  Stage stage = lookingForDataTrack;
  uint32_t lineNumber = 0;
  bool haveFile = false;
  std::string fileName;
  std::string fileType;
  std::string trackNumber;
  bool nextTrackSeen = false;  // a TRACK line after the data track's INDEX 01
};

bool CueReader::fail(const std::string& sentence) {
  problem->assign(("Error: " + sentence).c_str());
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
    Line line = splitLine(lineText);
    if (!line.readable) {
      return fail("Line " + std::to_string(lineNumber) + " of the cue sheet " + name +
                  " cannot be read.");
    }
    if (!line.words.empty() && !readLine(line)) {
      return false;
    }
    at = end + 1;
  }
  if (stage == lookingForDataTrack) {
    return fail("The cue sheet " + name + " names no data track.");
  }
  if (stage == inDataTrack) {
    return fail("The cue sheet " + name + " gives track " + trackNumber + " no INDEX 01.");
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
  if (known && line.words.size() != 3) {
    return fail("Line " + std::to_string(lineNumber) + " of the cue sheet " + name +
                " cannot be read.");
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
    return fail("The cue sheet " + name + " gives track " + trackNumber + " no INDEX 01.");
  }
  if (stage == lookingForEnd) {
    track->endByte = toEndOfFile;  // the data track's file ends with it
    stage = done;
    return true;
  }
  haveFile = true;
  fileName = line.words[1];
  fileType = line.words[2];
  return true;
}

bool CueReader::readTrack(const Line& line) {
  const std::string& type = line.words[2];
  if (stage == inDataTrack) {
    return fail("The cue sheet " + name + " gives track " + trackNumber + " no INDEX 01.");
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
    return fail("The cue sheet " + name + " names track " + trackNumber + " before any FILE line.");
  }
  if (sameWord(type, "MODE1/2352")) {
    track->form = rawMode1;
  } else if (sameWord(type, "MODE2/2352")) {
    track->form = rawMode2;
  } else {
    return fail("The cue sheet " + name + " names the track type " + type +
                ", which is not supported.");
  }
  if (!sameWord(fileType, "BINARY")) {
    return fail("The cue sheet " + name + " names the file type " + fileType +
                " for its data track, which is not supported.");
  }
  track->binPath.assign(binPath().c_str());
  stage = inDataTrack;
  return true;
}

bool CueReader::readIndex(const Line& line) {
  uint64_t byte = 0;
  if (!readTime(line.words[2], &byte)) {
    return fail("Line " + std::to_string(lineNumber) + " of the cue sheet " + name +
                " cannot be read.");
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
      return fail("The cue sheet " + name + " starts track " + trackNumber +
                  " before the data track.");
    }
    track->endByte = byte;
    stage = done;
  }
  return true;
}

// The data track's file: a relative name lies in the cue sheet's folder.
std::string CueReader::binPath() const {
  std::string path = fileName;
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
    problem->assign(
        ("Error: Impossible to open the file " + name + ".\nReason: " + Platform::openFailure())
            .c_str());
    return false;
  }
  uint64_t size = 0;
  bool sized = Platform::fileSize(file, &size);
  if (sized && size > largestCueSheet) {
    Platform::closeFile(file);
    problem->assign(("Error: The file " + name + " is too large to be a cue sheet.").c_str());
    return false;
  }
  std::vector<char> text(static_cast<size_t>(size) + 1);
  bool read =
      sized && (size == 0 || Platform::readFile(file, text.data(), static_cast<uint32_t>(size)));
  Platform::closeFile(file);
  if (!read) {
    problem->assign(("Error: Impossible to read the file " + name + ".").c_str());
    return false;
  }
  return parseCueSheet(text.data(), static_cast<uint32_t>(size), cuePath, track, problem);
}

}  // namespace Quendral

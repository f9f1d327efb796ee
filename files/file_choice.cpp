#include "files/file_choice.h"

#include <cstdio>

#include "core/console.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "files/disk_file.h"
#include "files/file_bin.h"
#include "files/file_txt.h"
#include "files/walker.h"

namespace Quendral {

namespace {

bool isBlank(int c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Reads one line of standard input as a decimal number with blanks around it.
// False at the end of the input; `valid` false when the line holds anything
// else (or a number above 32 bits).
bool readNumber(uint32_t& value, bool& valid) {
  int c = std::getchar();
  if (c == EOF) {
    return false;
  }
  uint64_t number = 0;
  bool digits = false;
  bool after = false;  // blanks after the digits
  valid = true;
  for (; c != EOF && c != '\n'; c = std::getchar()) {
    if (isBlank(c)) {
      after = digits;
    } else if (c >= '0' && c <= '9' && !after) {
      number = number * 10 + uint64_t(c - '0');
      digits = true;
      valid = valid && number <= UINT32_MAX;
    } else {
      valid = false;
    }
  }
  valid = valid && digits;
  value = uint32_t(number);
  return true;
}

// The number entered, asked again until it is 0 or one of the listed files;
// 0 too at the end of the input.
uint32_t askNumber(uint32_t count) {
  for (;;) {
    print(sentence(Message::fileChoicePrompt));
    uint32_t value = 0;
    bool valid = false;
    if (!readNumber(value, valid)) {
      return 0;
    }
    if (valid && value <= count) {
      return value;
    }
  }
}

// The first step of chooseFile: the chosen file becomes the own path. False
// when none was chosen or its length cannot be had. A whole read of an empty
// file has nothing to read, which is no failure here: emptyFile tells the
// caller to empty its contents instead of reading.
bool takeChosenFile(DiskFile& own, const char* pattern, const char* dirText, bool& emptyFile) {
  Dir chosen;
  if (!chooseListedFile(pattern, dirText, chosen)) {
    return false;
  }
  static_cast<Dir&>(own) = chosen;
  emptyFile = own.fileSize() == 0;
  return ErrorState.code == noError;
}

}  // namespace

bool listFiles(const char* pattern, const char* dirText, std::vector<Dir>& listed) {
  FileBin walker;
  Dir relative;
  listed.clear();
  while (walker.nextFile(pattern, Absolute, dirText, &relative, 0)) {
    listed.push_back(static_cast<const Dir&>(walker));
    print(sentence(Message::fileChoiceLine, String(uint32_t(listed.size())), relative.pathText()));
  }
  return ErrorState.code == noError;
}

bool pickListedFile(const std::vector<Dir>& listed, Dir& chosen) {
  uint32_t number = askNumber(uint32_t(listed.size()));
  if (number == 0) {
    ErrorState.code = errorTold;
    return false;
  }
  chosen = listed[number - 1];
  return true;
}

bool chooseListedFile(const char* pattern, const char* dirText, Dir& chosen) {
  std::vector<Dir> listed;
  return listFiles(pattern, dirText, listed) && pickListedFile(listed, chosen);
}

bool FileBin::chooseFile(const char* pattern, const char* dirText) {
  bool emptyFile = false;
  if (!takeChosenFile(*this, pattern, dirText, emptyFile)) {
    return false;
  }
  if (emptyFile) {
    Buffer::empty();
    return true;
  }
  return readAt(0, 0);
}

bool FileTxt::chooseFile(const char* pattern, const char* dirText) {
  bool emptyFile = false;
  if (!takeChosenFile(*this, pattern, dirText, emptyFile)) {
    return false;
  }
  if (emptyFile) {
    String::empty();
    return true;
  }
  return readAt(0, 0);
}

}  // namespace Quendral

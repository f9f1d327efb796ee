#include "files/file_choice.h"

#include <cstdio>

#include "core/console.h"
#include "error/error_state.h"
#include "files/file_bin.h"
#include "files/walker.h"

namespace Quendral {

namespace {

const char* const prompt = "\nWhat is the file to open ?\nEnter number (0 : none): ";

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

// Lists the files and counts them; false when the walk cannot start.
bool listFiles(const char* pattern, const char* dirText, uint32_t& count) {
  FileBin walker;
  Dir relative;
  count = 0;
  while (walker.nextFile(pattern, Absolute, dirText, &relative, 0)) {
    ++count;
    print(beginLine(emptyString, "")
              ->appendUnsigned(count)
              .append(" : ")
              .append(relative.pathText())
              .append("\n"));
  }
  return ErrorState.code == 0;
}

// The number entered, asked again until it is 0 or one of the listed files;
// 0 too at the end of the input.
uint32_t askNumber(uint32_t count) {
  for (;;) {
    print(prompt);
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

}  // namespace

bool chooseListedFile(const char* pattern, const char* dirText, Dir& chosen) {
  uint32_t count = 0;
  if (!listFiles(pattern, dirText, count)) {
    return false;
  }
  uint32_t number = askNumber(count);
  // The listing walked again up to the chosen file; its own walk ends with it.
  FileBin walker;
  uint32_t found = 0;
  while (number != 0 && found < number && walker.nextFile(pattern, Absolute, dirText, nullptr, 0)) {
    ++found;
  }
  if (number == 0 || found < number) {
    ErrorState.code = -1;
    return false;
  }
  chosen = static_cast<const Dir&>(walker);
  return true;
}

}  // namespace Quendral

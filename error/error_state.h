#ifndef DISCGRAFT_ERROR_ERROR_STATE_H
#define DISCGRAFT_ERROR_ERROR_STATE_H

#include <cstdint>

#include "core/string.h"
#include "files/dir.h"

namespace Quendral {

// Category of the last error.
enum ErrorDomain : int32_t { noDomain = 0, Arguments = 1, Files = 2, Images = 3 };

// The outcome of the most recent fallible operation. `code` 0 means success;
// -1 means a failure that has already been told to the user; any other value
// is a code of `domain`.
struct ErrorRecord {
  int32_t code;
  ErrorDomain domain;
  uint32_t argumentIndex;
  uint64_t minimum;  // a sign-extended integer or the bits of a double, as the code says
  uint64_t maximum;
  String testedText;
  uint32_t lineNumber;
  Dir subject;
  String reason;  // why the system refused the open of a code 1 report; may be empty
};

// The one process-wide record.
extern ErrorRecord ErrorState;

// Records a failure of the Files domain on the given path, typed as a file;
// for code 1 (the file cannot be opened) with the reason of the last failed
// open.
void setFileError(int32_t code, const char* pathText);

// The bits of a double bound as stored in `minimum` and `maximum`, and back.
uint64_t boundFromDouble(double value);
double boundAsDouble(uint64_t bits);

// True when the last fallible operation succeeded. Otherwise prints the
// report of the error (unless its code is -1), waits for one character of
// standard input and returns false.
bool checkError();

// The report of a Files error without the wait: the "File" line of the
// subject and the sentence.
void printFileReport();

// The report printers of each domain; each ends by waiting for a character.
void reportArgumentError();
void reportFileError();
void reportImageError();

}  // namespace Quendral

#endif  // DISCGRAFT_ERROR_ERROR_STATE_H

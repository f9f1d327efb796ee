#ifndef DISCGRAFT_ERROR_ERROR_STATE_H
#define DISCGRAFT_ERROR_ERROR_STATE_H

#include <cstdint>

#include "core/string.h"
#include "files/dir.h"

namespace Quendral {

// Category of the last error.
enum ErrorDomain : int32_t { noDomain = 0, Arguments = 1, Files = 2, Images = 3 };

// The codes of ErrorRecord.code; their numbers are kept by callers and tests.
// Every domain: 0 success, -1 a failure already told to the user.
const int32_t noError = 0;
const int32_t errorTold = -1;

// The codes of the Files domain: opening and the buffer (1-5), reading
// (257-260), writing (513-514).
namespace FileError {
enum Code : int32_t {
  cannotOpen = 1,
  bufferPositionTooHigh = 2,
  copyWithoutFile = 3,
  dirMissing = 4,
  cannotResize = 5,
  cannotRead = 257,
  readPositionTooHigh = 258,
  readTooLong = 259,
  notText = 260,
  cannotWrite = 513,
  writePositionTooHigh = 514,
};
}  // namespace FileError

// The codes of the Arguments domain: the field and the range (1-5), a field
// that is no number of its type (notANumber + the type, 257-261), a number
// outside the range (outOfRange + the type, 513-517), a field that differs
// from what was expected (1025-1026).
namespace ArgumentError {
enum Code : int32_t {
  missing = 1,
  tooMany = 2,
  intRangeReversed = 3,
  uintRangeReversed = 4,
  doubleRangeReversed = 5,
  notANumber = 0x100,
  notAChar = 257,
  notAShort = 258,
  notALong = 259,
  notAnUnsigned = 260,
  notAFloat = 261,
  outOfRange = 0x200,
  charOutOfRange = 513,
  shortOutOfRange = 514,
  longOutOfRange = 515,
  unsignedOutOfRange = 516,
  floatOutOfRange = 517,
  textDiffers = 1025,
  numberDiffers = 1026,
};
}  // namespace ArgumentError

// The codes of the Images domain.
namespace ImageError {
enum Code : int32_t {
  notPsd = 1,
  bitsNotEight = 2,
  colorModeWrong = 3,
  bufferTooSmall = 4,
  notRleOrRaw = 5,
  layerMissing = 6,
  layerOfIndexedPsd = 7,
  notTim = 8,
  channelMissing = 9,
  paletteMismatch = 10,
  channelSizeMismatch = 11,
};
}  // namespace ImageError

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
  String
      reason;  // why the system refused the open, read, write or resize of the report; may be empty
};

// The one process-wide record.
extern ErrorRecord ErrorState;

// Records a failure of the Files domain on the given path, typed as a file;
// for FileError::cannotOpen with the reason of the last failed open, for
// cannotRead, cannotWrite and cannotResize with the reason of this thread's
// last transfer (Platform::transferFailure) when it failed.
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

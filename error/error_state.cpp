/*
 * Keeps the process-wide record of the last failure and turns it into printed sentences. A failing
 * operation fills the record, for file errors through setFileError, and checkError later picks the
 * report by domain. Each report prints its lines from the record's fields, finding most sentences
 * in tables that pair a code with a message, and then waits for a key. What a report needs must
 * therefore be in the record before checkError runs.
 */
#include "error/error_state.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/shown_path.h"
#include "error/messages.h"
#include "platform/platform.h"

namespace Quendral {

// Starts as a success, so checkError returns true until something records a failure.
ErrorRecord ErrorState = {0, noDomain, 0, 0, 0, String(), 0, Dir(), String()};

namespace {

bool isTransferCode(int32_t code) {
  return code == FileError::cannotRead || code == FileError::cannotWrite ||
         code == FileError::cannotResize;
}

// Why the system refused what the code reports: the last failed open's
// reason, or the last transfer's; empty when the system gave none.
String systemReasonOf(int32_t code) {
  if (code == FileError::cannotOpen)
    return String(Platform::openFailure());
  int32_t failure = Platform::transferFailure();
  if (!isTransferCode(code) || failure == 0)
    return String();
  // A short transfer is told apart by its own value and gets a sentence from the message table
  // instead of a system text. Codes other than cannotRead, cannotResize included, get the write
  // sentence.
  if (failure == Platform::transferShort)
    return sentence(code == FileError::cannotRead ? Message::readEndedEarly
                                                  : Message::writeTakenInPart);
  return String(Platform::systemReason(failure));
}

}  // namespace

// The reason is fetched here, not when the report is printed, because a later open or transfer may
// replace what the platform remembers. The argument fields and bounds keep their old values, which
// the file report does not read.
void setFileError(int32_t code, const char* pathText) {
  ErrorState.subject.assign("", detect);
  ErrorState.subject.insertAt(pathText, 0, file);
  ErrorState.domain = Files;
  ErrorState.code = code;
  ErrorState.reason.assign(systemReasonOf(code));
}

uint64_t boundFromDouble(double value) {
  uint64_t bits;
  // Copies the bit pattern, not the numeric value: 1.0 becomes 0x3FF0000000000000, and
  // boundAsDouble restores it exactly. A cast would drop the fraction.
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

double boundAsDouble(uint64_t bits) {
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// Does not reset the code, so a second call on the same failure prints and waits again unless the
// code has become errorTold in between.
bool checkError() {
  if (ErrorState.code == noError)
    return true;
  if (ErrorState.code == errorTold)
    return false;
  // The domain has to be chosen before the code is read, since the numbers overlap: 257 is
  // cannotRead in Files but notAChar in Arguments.
  switch (ErrorState.domain) {
    case Arguments:
      reportArgumentError();
      break;
    case Files:
      reportFileError();
      break;
    case Images:
      reportImageError();
      break;
    // A failure without a known domain still returns false, but prints nothing and does not wait.
    default:
      break;
  }
  return false;
}

namespace {

void printSubjectLine() {
  print(sentence(Message::fileLine, shownPath(ErrorState.subject.pathText())));
}

String subjectFileName() {
  return ErrorState.subject.fileName().toString();
}

// The low 32 bits of a stored integer bound.
String signedBound(uint64_t bits) {
  String text;
  // Dropping the high half undoes the sign extension: 0xFFFFFFFFFFFFFF80 becomes 0xFFFFFF80,
  // printed as -128.
  text.appendInt(static_cast<int32_t>(static_cast<uint32_t>(bits)));
  return text;
}

String unsignedBound(uint64_t bits) {
  String text;
  text.appendUnsigned64(bits);
  return text;
}

String doubleBound(uint64_t bits) {
  // Room for the longest finite double: a sign, 309 digits, the point, three decimals and the
  // final zero make 315 characters.
  char text[400];
  snprintf(text, sizeof text, "%.3f", boundAsDouble(bits));
  return String(text);
}

// The sentence of each code of a table, which ends with unknownError.
struct PlainMessage {
  int32_t code;
  Message message;
};

// The search ends at the row whose message is unknownError, whatever its code, so every table must
// close with one or the loop runs past its end. A code without a row yields unknownError, which
// callers use to try another table.
Message plainMessage(const PlainMessage* table, int32_t code) {
  for (; table->message != Message::unknownError; table++) {
    if (table->code == code)
      return table->message;
  }
  return Message::unknownError;
}

// The sentences of the codes that name nothing.
const PlainMessage plainFileMessages[] = {
    {FileError::bufferPositionTooHigh, Message::bufferPositionTooHigh},
    {FileError::copyWithoutFile, Message::copyWithoutFile},
    {FileError::readTooLong, Message::readTooLong},
    {noError, Message::unknownError},
};

// The sentences of the codes that name the subject's file name.
const PlainMessage namingFileMessages[] = {
    {FileError::cannotOpen, Message::fileCannotOpen},
    {FileError::cannotResize, Message::fileCannotResize},
    {FileError::cannotRead, Message::fileCannotRead},
    {FileError::readPositionTooHigh, Message::readPositionTooHigh},
    {FileError::notText, Message::notATextFile},
    {FileError::cannotWrite, Message::fileCannotWrite},
    {FileError::writePositionTooHigh, Message::writePositionTooHigh},
    {noError, Message::unknownError},
};

// Tries the sentences in turn: dirMissing shows the whole path, the naming table shows only the
// file name, and the plain table takes the rest. Thus 257 is found in the naming table, while 259
// falls through to the plain one.
void printFileMessage(int32_t code) {
  if (code == FileError::dirMissing) {
    print(sentence(Message::dirMissing, shownPath(ErrorState.subject.pathText())));
    return;
  }
  Message naming = plainMessage(namingFileMessages, code);
  if (naming != Message::unknownError)
    print(sentence(naming, subjectFileName()));
  else
    print(sentence(plainMessage(plainFileMessages, code)));
  // The code is tested as well as the reason, so that text held in the record is printed only
  // under an open or transfer failure.
  if ((code == FileError::cannotOpen || isTransferCode(code)) && ErrorState.reason.getSize() != 0)
    print(sentence(Message::fileReason, ErrorState.reason));
}

const PlainMessage plainArgumentMessages[] = {
    {ArgumentError::intRangeReversed, Message::intRangeReversed},
    {ArgumentError::uintRangeReversed, Message::uintRangeReversed},
    {ArgumentError::doubleRangeReversed, Message::doubleRangeReversed},
    {ArgumentError::notALong, Message::notALongNumber},
    {ArgumentError::notAnUnsigned, Message::notAnUnsignedNumber},
    {ArgumentError::notAFloat, Message::notAFloatNumber},
    {noError, Message::unknownError},
};

// The sentences of the codes that show the range's signed bounds.
const PlainMessage signedRangeMessages[] = {
    {ArgumentError::notAChar, Message::notACharNumber},
    {ArgumentError::notAShort, Message::notAShortNumber},
    {ArgumentError::charOutOfRange, Message::charOutOfRange},
    {ArgumentError::shortOutOfRange, Message::shortOutOfRange},
    {ArgumentError::longOutOfRange, Message::longOutOfRange},
    {noError, Message::unknownError},
};

void printArgumentMessage(int32_t code) {
  // These codes share one sentence shape with two 32-bit bounds, so they are settled before the
  // switch.
  Message ranged = plainMessage(signedRangeMessages, code);
  if (ranged != Message::unknownError) {
    print(sentence(ranged, signedBound(ErrorState.minimum), signedBound(ErrorState.maximum)));
    return;
  }
  switch (code) {
    case ArgumentError::missing:
      print(sentence(Message::argumentMissing, String(ErrorState.argumentIndex)));
      break;
    case ArgumentError::tooMany:
      // The index is that of the first field too many: 4 prints 3. It must be at least 1, because
      // the unsigned subtraction would wrap at 0.
      print(sentence(Message::tooManyArguments, String(ErrorState.argumentIndex - 1)));
      break;
    case ArgumentError::unsignedOutOfRange:
      // The unsigned check's bounds are 64-bit: printed whole.
      print(sentence(Message::unsignedOutOfRange, unsignedBound(ErrorState.minimum),
                     unsignedBound(ErrorState.maximum)));
      break;
    case ArgumentError::floatOutOfRange:
      // Here the bounds hold the bits of doubles; printing them as integers would give meaningless
      // numbers.
      print(sentence(Message::floatOutOfRange, doubleBound(ErrorState.minimum),
                     doubleBound(ErrorState.maximum)));
      break;
    case ArgumentError::textDiffers:
      print(sentence(Message::textDiffers, ErrorState.testedText));
      break;
    case ArgumentError::numberDiffers:
      // The single number of this sentence travels in minimum; maximum is not read.
      print(sentence(Message::numberDiffers, signedBound(ErrorState.minimum)));
      break;
    default:
      print(sentence(plainMessage(plainArgumentMessages, code)));
      break;
  }
}

// notPsd has no row here because its sentence takes the file name, which reportImageError
// supplies.
const PlainMessage imageMessages[] = {
    {ImageError::bitsNotEight, Message::bitsNotEight},
    {ImageError::colorModeWrong, Message::colorModeWrong},
    {ImageError::bufferTooSmall, Message::imageBufferTooSmall},
    {ImageError::notRleOrRaw, Message::notRleOrRaw},
    {ImageError::layerMissing, Message::psdLayerMissing},
    {ImageError::layerOfIndexedPsd, Message::layerOfIndexedPsd},
    {ImageError::notTim, Message::notATimFile},
    {ImageError::channelMissing, Message::psdChannelMissing},
    {ImageError::paletteMismatch, Message::paletteMismatch},
    {ImageError::channelSizeMismatch, Message::channelSizeMismatch},
    {noError, Message::unknownError},
};

}  // namespace

void printFileReport() {
  printSubjectLine();
  printFileMessage(ErrorState.code);
}

void reportFileError() {
  printFileReport();
  waitForKey();
}

// The subject is optional here: with no path components the file line is left out, and the report
// starts with the line number and argument index.
void reportArgumentError() {
  if (ErrorState.subject.getComponentCount() != 0)
    printSubjectLine();
  print(sentence(Message::argumentLines, String(ErrorState.lineNumber),
                 String(ErrorState.argumentIndex)));
  printArgumentMessage(ErrorState.code);
  waitForKey();
}

void reportImageError() {
  printSubjectLine();
  // Handled before the table lookup, which would answer unknownError for this code.
  if (ErrorState.code == ImageError::notPsd)
    print(sentence(Message::notAPsdFile, subjectFileName()));
  else
    print(sentence(plainMessage(imageMessages, ErrorState.code)));
  waitForKey();
}

}  // namespace Quendral

#include "error/error_state.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/shown_path.h"
#include "platform/platform.h"

namespace Quendral {

ErrorRecord ErrorState = {0, noDomain, 0, 0, 0, String(), 0, Dir(), String()};

void setFileError(int32_t code, const char* pathText) {
  ErrorState.subject.assign("", detect);
  ErrorState.subject.insertAt(pathText, 0, file);
  ErrorState.domain = Files;
  ErrorState.code = code;
  ErrorState.reason.assign(code == 1 ? Platform::openFailure() : "");
}

uint64_t boundFromDouble(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

double boundAsDouble(uint64_t bits) {
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

bool checkError() {
  if (ErrorState.code == 0)
    return true;
  if (ErrorState.code == -1)
    return false;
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
    default:
      break;
  }
  return false;
}

namespace {

void printSubjectLine() {
  print(beginLine(emptyString, "File      ")
            ->append(shownPath(ErrorState.subject.pathText()))
            .append("\n"));
}

String subjectFileName() {
  return ErrorState.subject.fileName().toString();
}

// The low 32 bits of a stored integer bound.
int32_t signedBound(uint64_t bits) {
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

String doubleBound(uint64_t bits) {
  char text[400];
  snprintf(text, sizeof text, "%.3f", boundAsDouble(bits));
  return String(text);
}

// "<lead><min><middle><max>." with signed bounds.
void printSignedRange(const char* lead, const char* middle) {
  int32_t low = signedBound(ErrorState.minimum);
  int32_t high = signedBound(ErrorState.maximum);
  print(beginLine(emptyString, lead)->appendInt(low).append(middle).appendInt(high).append("."));
}

void printFileMessage(int32_t code) {
  switch (code) {
    case 1:
      print(beginLine(emptyString, "Error: Impossible to open the file ")
                ->append(subjectFileName())
                .append("."));
      if (ErrorState.reason.getSize() != 0)
        print(beginLine(emptyString, "\nReason: ")->append(ErrorState.reason));
      break;
    case 2:
      print("Error: The specified position of the buffer of the object is too high.");
      break;
    case 3:
      print("Error: Impossible to copy the file because no file is specified.");
      break;
    case 4:
      print(beginLine(emptyString, "Error: Dir ")
                ->append(shownPath(ErrorState.subject.pathText()))
                .append(" doesn't exist."));
      break;
    case 5:
      print(beginLine(emptyString, "Error: Impossible to resize the file ")
                ->append(subjectFileName())
                .append("."));
      break;
    case 257:
      print(beginLine(emptyString, "Error: Impossible to read the file ")
                ->append(subjectFileName())
                .append("."));
      break;
    case 258:
      print(beginLine(emptyString, "Error: The specified position of the file ")
                ->append(subjectFileName())
                .append(" is too high to read."));
      break;
    case 259:
      print("Error: The length to read mustn't be higher than 1GB.");
      break;
    case 260:
      print(beginLine(emptyString, "")->append(subjectFileName()).append(" is not a text file."));
      break;
    case 513:
      print(beginLine(emptyString, "Error: Impossible to write on the file ")
                ->append(subjectFileName())
                .append("."));
      break;
    case 514:
      print(beginLine(emptyString, "Error: The specified position of the file ")
                ->append(subjectFileName())
                .append(" is too high to write."));
      break;
    default:
      print("Unknown error.");
      break;
  }
}

void printArgumentMessage(int32_t code) {
  switch (code) {
    case 1:
      print(beginLine(emptyString, "Error: The argument ")
                ->appendUnsigned(ErrorState.argumentIndex)
                .append(" is missing."));
      break;
    case 2: {
      uint32_t expected = ErrorState.argumentIndex - 1;
      print(beginLine(emptyString, "Error: Too many arguments, there must be ")
                ->appendUnsigned(expected)
                .append(" argument(s)."));
      break;
    }
    case 3:
      print("Error: Min argument of IntRange is bigger than Max argument.");
      break;
    case 4:
      print("Error: Min argument of UIntRange is bigger than Max argument.");
      break;
    case 5:
      print("Error: Min argument of DoubleRange is bigger than Max argument.");
      break;
    case 257:
      printSignedRange("Error: The tested string argument is not a char number. Min : ", " Max : ");
      break;
    case 258:
      printSignedRange("Error: The tested string argument is not a short number. Min : ",
                       " Max : ");
      break;
    case 259:
      print("Error: The tested string argument is not a long number.");
      break;
    case 260:
      print("Error: The tested string argument is not a unsigned number.");
      break;
    case 261:
      print("Error: The tested string argument is not a float number.");
      break;
    case 513:
      printSignedRange("Error: The tested string argument is a char number but it must be between ",
                       " and ");
      break;
    case 514:
      printSignedRange(
          "Error: The tested string argument is a short number but it must be between ", " and ");
      break;
    case 515:
      printSignedRange("Error: The tested string argument is a long number but it must be between ",
                       " and ");
      break;
    case 516:
      // The unsigned check's bounds are 64-bit: printed whole.
      print(beginLine(
                emptyString,
                "Error: The tested string argument is a unsigned number but it must be between ")
                ->appendUnsigned64(ErrorState.minimum)
                .append(" and ")
                .appendUnsigned64(ErrorState.maximum)
                .append("."));
      break;
    case 517:
      print(beginLine(emptyString,
                      "Error: The tested string argument is a float number but it must be between ")
                ->append(doubleBound(ErrorState.minimum))
                .append(" and ")
                .append(doubleBound(ErrorState.maximum))
                .append("."));
      break;
    case 1025:
      print(beginLine(emptyString, "Error: The tested string argument is different than \"")
                ->append(ErrorState.testedText)
                .append("\"."));
      break;
    case 1026: {
      int32_t expected = signedBound(ErrorState.minimum);
      print(beginLine(emptyString, "Error: The tested string argument is not a number equal to ")
                ->appendInt(expected)
                .append("."));
      break;
    }
    default:
      print("Unknown error.");
      break;
  }
}

const char* imageMessage(int32_t code) {
  switch (code) {
    case 2:
      return "The number of bits by color must be 8.";
    case 3:
      return "The color mode must be RGB or indexed.";
    case 4:
      return "A source or destination buffer for an image is too small.";
    case 5:
      return "The buffer to decompress is not in the RLE or raw format.";
    case 6:
      return "The selected layer of the psd file doesn't exist.";
    case 7:
      return "Layer methods are forbidden with an indexed psd file.";
    case 8:
      return "The file is not in the TIM format.";
    case 9:
      return "The selected channel of the psd file doesn't exist.";
    case 10:
      return "The chosen palette doesn't match to the buffer image.";
    case 11:
      return "The channel or background what you want to add is not the same size than the psd "
             "image.";
    default:
      return "Unknown error.";
  }
}

}  // namespace

void printFileReport() {
  printSubjectLine();
  printFileMessage(ErrorState.code);
}

void reportFileError() {
  printFileReport();
  waitForKey();
}

void reportArgumentError() {
  if (ErrorState.subject.getComponentCount() != 0)
    printSubjectLine();
  print(beginLine(emptyString, "Line      ")
            ->appendUnsigned(ErrorState.lineNumber)
            .append("\nArgument  ")
            .appendUnsigned(ErrorState.argumentIndex)
            .append("\n"));
  printArgumentMessage(ErrorState.code);
  waitForKey();
}

void reportImageError() {
  printSubjectLine();
  if (ErrorState.code == 1) {
    print(beginLine(emptyString, "Error: File ")
              ->append(subjectFileName())
              .append("is not a psd file."));
  } else {
    print(imageMessage(ErrorState.code));
  }
  waitForKey();
}

}  // namespace Quendral

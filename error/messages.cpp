#include "error/messages.h"

#include <cstdio>
#include <cstdlib>

namespace Quendral {

const String noArgument;

namespace {

struct MessageEntry {
  Message code;
  uint8_t arguments;
  const char* text;
};

// One entry a code, in the order of the codes.
const MessageEntry messages[] = {
    {Message::fileLine, 1, "File      {1}\n"},
    {Message::fileCannotOpen, 1, "Error: Impossible to open the file {1}."},
    {Message::fileReason, 1, "\nReason: {1}"},
    {Message::bufferPositionTooHigh, 0,
     "Error: The specified position of the buffer of the object is too high."},
    {Message::copyWithoutFile, 0,
     "Error: Impossible to copy the file because no file is specified."},
    {Message::dirMissing, 1, "Error: Dir {1} doesn't exist."},
    {Message::fileCannotResize, 1, "Error: Impossible to resize the file {1}."},
    {Message::fileCannotRead, 1, "Error: Impossible to read the file {1}."},
    {Message::readPositionTooHigh, 1,
     "Error: The specified position of the file {1} is too high to read."},
    {Message::readTooLong, 0, "Error: The length to read mustn't be higher than 1GB."},
    {Message::notATextFile, 1, "{1} is not a text file."},
    {Message::fileCannotWrite, 1, "Error: Impossible to write on the file {1}."},
    {Message::writePositionTooHigh, 1,
     "Error: The specified position of the file {1} is too high to write."},
    {Message::unknownError, 0, "Unknown error."},
    {Message::argumentLines, 2, "Line      {1}\nArgument  {2}\n"},
    {Message::argumentMissing, 1, "Error: The argument {1} is missing."},
    {Message::tooManyArguments, 1, "Error: Too many arguments, there must be {1} argument(s)."},
    {Message::intRangeReversed, 0, "Error: Min argument of IntRange is bigger than Max argument."},
    {Message::uintRangeReversed, 0,
     "Error: Min argument of UIntRange is bigger than Max argument."},
    {Message::doubleRangeReversed, 0,
     "Error: Min argument of DoubleRange is bigger than Max argument."},
    {Message::notACharNumber, 2,
     "Error: The tested string argument is not a char number. Min : {1} Max : {2}."},
    {Message::notAShortNumber, 2,
     "Error: The tested string argument is not a short number. Min : {1} Max : {2}."},
    {Message::notALongNumber, 0, "Error: The tested string argument is not a long number."},
    {Message::notAnUnsignedNumber, 0,
     "Error: The tested string argument is not a unsigned number."},
    {Message::notAFloatNumber, 0, "Error: The tested string argument is not a float number."},
    {Message::charOutOfRange, 2,
     "Error: The tested string argument is a char number but it must be between {1} and {2}."},
    {Message::shortOutOfRange, 2,
     "Error: The tested string argument is a short number but it must be between {1} and {2}."},
    {Message::longOutOfRange, 2,
     "Error: The tested string argument is a long number but it must be between {1} and {2}."},
    {Message::unsignedOutOfRange, 2,
     "Error: The tested string argument is a unsigned number but it must be between {1} and {2}."},
    {Message::floatOutOfRange, 2,
     "Error: The tested string argument is a float number but it must be between {1} and {2}."},
    {Message::textDiffers, 1, "Error: The tested string argument is different than \"{1}\"."},
    {Message::numberDiffers, 1, "Error: The tested string argument is not a number equal to {1}."},
    {Message::notAPsdFile, 1, "Error: File {1}is not a psd file."},
    {Message::bitsNotEight, 0, "The number of bits by color must be 8."},
    {Message::colorModeWrong, 0, "The color mode must be RGB or indexed."},
    {Message::imageBufferTooSmall, 0, "A source or destination buffer for an image is too small."},
    {Message::notRleOrRaw, 0, "The buffer to decompress is not in the RLE or raw format."},
    {Message::psdLayerMissing, 0, "The selected layer of the psd file doesn't exist."},
    {Message::layerOfIndexedPsd, 0, "Layer methods are forbidden with an indexed psd file."},
    {Message::notATimFile, 0, "The file is not in the TIM format."},
    {Message::psdChannelMissing, 0, "The selected channel of the psd file doesn't exist."},
    {Message::paletteMismatch, 0, "The chosen palette doesn't match to the buffer image."},
    {Message::channelSizeMismatch, 0,
     "The channel or background what you want to add is not the same size than the psd image."},
};

static_assert(sizeof messages / sizeof messages[0] == size_t(Message::count),
              "one entry for each message");

const MessageEntry& entryOf(Message code) {
  return messages[size_t(code)];
}

// A call that gives a sentence the wrong number of arguments is a fault of
// the program: a build with its tests stops there, a release fills what it
// can.
void checkArgumentCount(Message code, uint32_t given) {
#ifdef DISCGRAFT_TEST_SEAMS
  if (given != entryOf(code).arguments) {
    fprintf(stderr, "message %u given %u arguments, not %u\n", unsigned(code), unsigned(given),
            unsigned(entryOf(code).arguments));
    abort();
  }
#else
  (void)code;
  (void)given;
#endif
}

}  // namespace

const char* messageText(Message code) {
  return entryOf(code).text;
}

uint32_t messageArgumentCount(Message code) {
  return entryOf(code).arguments;
}

String sentence(Message code, const String& first, const String& second, const String& third,
                const String& fourth, const String& fifth, const String& sixth) {
  const String* arguments[] = {&first, &second, &third, &fourth, &fifth, &sixth};
  uint32_t given = 0;
  while (given < 6 && arguments[given] != &noArgument)
    given++;
  checkArgumentCount(code, given);
  String filled;
  const char* text = entryOf(code).text;
  uint32_t copied = 0;  // the bytes of the text already in `filled`
  for (uint32_t at = 0; text[at] != '\0'; at++) {
    uint32_t number = uint32_t(text[at + 1] - '0');
    if (text[at] != '{' || number < 1 || number > given || text[at + 2] != '}')
      continue;
    if (at > copied)
      filled.insertText(text, filled.getSize(), at - copied, copied);
    filled.append(*arguments[number - 1]);
    at += 2;
    copied = at + 1;
  }
  filled.append(text + copied);
  return filled;
}

}  // namespace Quendral

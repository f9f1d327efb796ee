/*
 * Cuts the current line of a text into fields and reads those fields as text or numbers, reporting
 * failures through ErrorState. The line begins at cursor; split() scans from there to the next CR
 * or LF and records where each field lies. The check methods for numbers parse a field, test its
 * range and cache the value, which the get methods then reuse. This line state belongs to one
 * state of the text: followText() compares change counts and starts again at the first line when
 * they differ, while the edit methods enclose a change in beginEdit() and afterEdit() and so keep
 * their place.
 */
#include "core/string_exp.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "error/error_state.h"

namespace Quendral {

namespace {

void* zeroedBlock(size_t bytes) {
  // calloc may return null for 0 bytes, which would be taken for a lack of memory; the callers
  // therefore keep at least one slot or byte.
  void* block = calloc(bytes, 1);
  if (block == nullptr) {
    outOfMemory();
  }
  return block;
}

void* copiedBlock(const void* source, size_t bytes) {
  void* block = zeroedBlock(bytes);
  memcpy(block, source, bytes);
  return block;
}

void clearPendingError() {
  ErrorState.code = noError;
  ErrorState.argumentIndex = 0;
  ErrorState.minimum = 0;
  ErrorState.maximum = 0;
}

const uint8_t lineFeed = '\n';
const uint8_t carriageReturn = '\r';

// A sign-extended integer bound, as ErrorState keeps it.
uint64_t signedBound(int32_t value) {
  return uint64_t(int64_t(value));
}

// A copy of text without CR and LF, in a block of at least `capacity` bytes
// (grown to exactly what the text needs); capacity gets the block's size.
char* delimiterBlock(const char* text, uint32_t& capacity) {
  if (text == nullptr) {
    text = "";
  }
  uint64_t kept = 0;
  for (const char* p = text; *p; ++p) {
    kept += (*p != '\r' && *p != '\n') ? 1 : 0;
  }
  if (kept + 1 > capacity) {
    if (kept >= UINT32_MAX) {
      outOfMemory();
    }
    capacity = uint32_t(kept + 1);
  }
  char* block = static_cast<char*>(zeroedBlock(capacity));
  char* out = block;
  for (const char* p = text; *p; ++p) {
    if (*p != '\r' && *p != '\n') {
      *out++ = *p;
    }
  }
  return block;
}

}  // namespace

IntRange::IntRange() : minimum(INT32_MIN), maximum(INT32_MAX) {}

IntRange::IntRange(int32_t minimum, int32_t maximum) : minimum(minimum), maximum(maximum) {}

IntRange IntRange::ofWidth(uint8_t width) {
  if (width == 0) {
    return IntRange(INT8_MIN, INT8_MAX);
  }
  if (width == 1) {
    return IntRange(INT16_MIN, INT16_MAX);
  }
  return IntRange();
}

UIntRange::UIntRange() : minimum(0), maximum(UINT64_MAX) {}

UIntRange::UIntRange(uint64_t minimum, uint64_t maximum) : minimum(minimum), maximum(maximum) {}

UIntRange UIntRange::ofWidth(uint8_t width) {
  if (width == 0) {
    return UIntRange(0, UINT8_MAX);
  }
  if (width == 1) {
    return UIntRange(0, UINT16_MAX);
  }
  return UIntRange();
}

// The largest finite values on both sides, so an infinity that strtod makes of "1e999" falls
// outside.
DoubleRange::DoubleRange() : minimum(-DBL_MAX), maximum(DBL_MAX) {}

DoubleRange::DoubleRange(double minimum, double maximum) : minimum(minimum), maximum(maximum) {}

StringExp::StringExp() : String() {
  setUpFields();
}

StringExp::StringExp(const String& other) : String(other) {
  setUpFields();
}

StringExp::StringExp(const char* text, const bool& lowerCase) : String(text, lowerCase) {
  setUpFields();
}

StringExp::StringExp(const String& other, const bool& lowerCase) : String(other.text(), lowerCase) {
  setUpFields();
}

StringExp::StringExp(int32_t value) : String(value) {
  setUpFields();
}

StringExp::StringExp(const HexSpec& hex) : String(hex) {
  setUpFields();
}

StringExp::StringExp(const StringExp& other) : String() {
  // assign brings all bytes. String's copy constructor would stop at an embedded zero, and the
  // copied field positions behind it would lie outside the text.
  String::assign(other);
  copyFields(other);
  clearPendingError();
}

StringExp& StringExp::operator=(const StringExp& other) {
  if (this == &other) {
    return *this;
  }
  String::assign(other);
  // copyFields overwrites the pointers without freeing them, so the old blocks go first. The
  // self-assignment test above matters for the same reason: the blocks freed here would be the
  // ones to copy.
  releaseFields();
  copyFields(other);
  return *this;
}

StringExp::~StringExp() {
  releaseFields();
}

void StringExp::setUpFields() {
  fieldStarts = static_cast<uint64_t*>(zeroedBlock(sizeof(uint64_t)));
  fieldLengths = static_cast<uint64_t*>(zeroedBlock(sizeof(uint64_t)));
  fieldValues = static_cast<FieldValue*>(zeroedBlock(sizeof(FieldValue)));
  slotCount = 1;
  valueCached = static_cast<uint8_t*>(zeroedBlock(1));
  separators = static_cast<char*>(zeroedBlock(1));
  commentChars = static_cast<char*>(zeroedBlock(1));
  separatorsCapacity = 1;
  commentCharsCapacity = 1;
  checkedFields = 0;
  fieldCount = 0;
  cursor = 0;
  lineNumber = 1;
  // Marks the line state as up to date although nothing has been split. A new object therefore
  // reports no fields until setDelimiters, splitLine, a move or a change of the text causes a
  // split.
  linesMade();
  clearPendingError();
}

// The other's line state is copied once it is true to its text, which this
// text now equals byte for byte.
void StringExp::copyFields(const StringExp& other) {
  other.followText();
  uint64_t slots = other.slotCount;
  fieldStarts =
      static_cast<uint64_t*>(copiedBlock(other.fieldStarts, blockBytes(slots, sizeof(uint64_t))));
  fieldLengths =
      static_cast<uint64_t*>(copiedBlock(other.fieldLengths, blockBytes(slots, sizeof(uint64_t))));
  fieldValues = static_cast<FieldValue*>(
      copiedBlock(other.fieldValues, blockBytes(slots, sizeof(FieldValue))));
  slotCount = other.slotCount;
  valueCached = static_cast<uint8_t*>(copiedBlock(other.valueCached, blockBytes(slots, 1)));
  separators = static_cast<char*>(copiedBlock(other.separators, other.separatorsCapacity));
  commentChars = static_cast<char*>(copiedBlock(other.commentChars, other.commentCharsCapacity));
  separatorsCapacity = other.separatorsCapacity;
  commentCharsCapacity = other.commentCharsCapacity;
  checkedFields = other.checkedFields;
  fieldCount = other.fieldCount;
  cursor = other.cursor;
  lineNumber = other.lineNumber;
  linesMade();
}

void StringExp::releaseFields() {
  free(fieldStarts);
  free(fieldLengths);
  free(fieldValues);
  free(valueCached);
  free(separators);
  free(commentChars);
  fieldStarts = nullptr;
  fieldLengths = nullptr;
  fieldValues = nullptr;
  valueCached = nullptr;
  separators = nullptr;
  commentChars = nullptr;
}

// Brings the line state up to date after a change made outside the edit methods. The old cursor
// means nothing in the new text and may lie past its end, so it goes back to 0 before split()
// scans from it.
void StringExp::followText() const {
  if (linesChange == changeCount()) {
    return;
  }
  cursor = 0;
  lineNumber = 1;
  split();
  linesMade();
}

uint32_t StringExp::getFieldCount() const {
  followText();
  return fieldCount;
}

uint32_t StringExp::getCursor() const {
  followText();
  return cursor;
}

uint32_t StringExp::getLineNumber() const {
  followText();
  return lineNumber;
}

uint32_t StringExp::getCheckedFields() const {
  followText();
  return checkedFields;
}

String StringExp::field(uint32_t index) const {
  followText();
  // An empty quoted field must not reach the constructor below, which takes count 0 as no limit
  // and would return the rest of the text from that position.
  if (index >= fieldCount || fieldLengths[index] == 0) {
    return String();
  }
  return String(*this, uint32_t(fieldStarts[index]), uint32_t(fieldLengths[index]));
}

void StringExp::setDelimiters(const char* separatorText, const char* commentText) {
  followText();
  // New blocks first: either text may lie in the blocks they replace.
  char* newSeparators = delimiterBlock(separatorText, separatorsCapacity);
  char* newComments = delimiterBlock(commentText, commentCharsCapacity);
  free(separators);
  free(commentChars);
  separators = newSeparators;
  commentChars = newComments;
  splitLine();
}

bool StringExp::isSeparator(uint8_t c) const {
  // strchr also finds the zero that ends the list, so a zero byte in the text has to be excluded
  // first.
  return c != 0 && std::strchr(separators, c) != nullptr;
}

bool StringExp::isComment(uint8_t c) const {
  return c != 0 && std::strchr(commentChars, c) != nullptr;
}

uint32_t StringExp::lineEnd(uint32_t pos) const {
  while (pos < size && data[pos] != lineFeed && data[pos] != carriageReturn) {
    ++pos;
  }
  return pos;
}

void StringExp::resizeSlots(uint64_t n) const {
  if (n == 0) {
    n = 1;
  }
  free(fieldStarts);
  free(fieldLengths);
  free(fieldValues);
  free(valueCached);
  fieldStarts = static_cast<uint64_t*>(zeroedBlock(blockBytes(n, sizeof(uint64_t))));
  fieldLengths = static_cast<uint64_t*>(zeroedBlock(blockBytes(n, sizeof(uint64_t))));
  fieldValues = static_cast<FieldValue*>(zeroedBlock(blockBytes(n, sizeof(FieldValue))));
  valueCached = static_cast<uint8_t*>(zeroedBlock(blockBytes(n, 1)));
  slotCount = n;
}

void StringExp::addField(uint32_t start, uint32_t length, uint32_t& count) const {
  // The slot test lets one scan serve both passes: with slotCount 0 fields are counted and not
  // stored.
  if (count < slotCount) {
    fieldStarts[count] = start;
    fieldLengths[count] = length;
  }
  ++count;
}

// Runs twice: once to count the fields, once (with the slots made) to record them.
uint32_t StringExp::scanFields() const {
  // With a blank as separator and ';' as comment character, the line a "b c" d;x gives three
  // fields, as start and length: 0 and 1, 3 and 3, 8 and 1. Runs of separators make no empty
  // fields, and a comment character outside quotes ends the scan.
  uint32_t end = lineEnd(cursor);
  uint32_t count = 0;
  uint32_t pos = cursor;
  while (pos < end && !isComment(data[pos])) {
    if (isSeparator(data[pos])) {
      ++pos;
      continue;
    }
    uint32_t start = pos;
    // A quote counts only at the start of a field. Up to the next quote, separators and comment
    // characters are ordinary text, and the quotes stay outside the field.
    if (data[pos] == '"') {
      start = ++pos;
      while (pos < end && data[pos] != '"') {
        ++pos;
      }
      addField(start, pos - start, count);
      pos = pos < end ? pos + 1 : end;
      continue;
    }
    while (pos < end && !isSeparator(data[pos]) && !isComment(data[pos])) {
      ++pos;
    }
    addField(start, pos - start, count);
  }
  return count;
}

void StringExp::splitLine() {
  followText();
  split();
}

// Does not mark the state as current: a caller that has changed the text must call linesMade()
// itself, or the next followText() goes back to the first line.
void StringExp::split() const {
  slotCount = 0;  // the counting pass records nothing
  uint32_t count = scanFields();
  resizeSlots(count);
  scanFields();
  fieldCount = count;
  checkedFields = 0;
}

void StringExp::countLines() const {
  uint32_t lines = 1;
  for (uint32_t i = 0; i < cursor; ++i) {
    lines += data[i] == lineFeed ? 1 : 0;
  }
  lineNumber = lines;
}

bool StringExp::nextLine() {
  followText();
  const void* found = std::memchr(data + cursor, lineFeed, size - cursor);
  if (found == nullptr) {
    return false;
  }
  uint32_t next = uint32_t(static_cast<const uint8_t*>(found) - data) + 1;
  if (next >= size) {
    return false;
  }
  cursor = next;
  ++lineNumber;
  splitLine();
  return true;
}

// Sets the whole line state anew, so followText() is not needed first. The offset may lie inside a
// line, whose fields are then cut from that point on.
bool StringExp::moveTo(uint32_t offset) {
  bool inside = offset <= size;
  cursor = inside ? offset : size;
  countLines();
  split();
  linesMade();
  return inside;
}

bool StringExp::skip(uint32_t count) {
  followText();
  // Bytes are skipped, but not past the line end, so lineNumber stays right. With a blank as
  // separator, a skip of 3 in "ab cd" leaves the one field "cd".
  uint32_t room = lineEnd(cursor) - cursor;
  bool whole = count <= room;
  cursor += whole ? count : room;
  split();
  return whole;
}

void StringExp::reset(bool emptyText) {
  if (emptyText) {
    String::empty();
  }
  // The delimiters are kept. Even when the text is kept too, there are no fields until the next
  // split.
  resizeSlots(1);
  checkedFields = 0;
  fieldCount = 0;
  cursor = 0;
  lineNumber = 1;
  linesMade();
  clearPendingError();
}

StringExp::EditStart StringExp::beginEdit() {
  // An earlier change has to be followed now: afterEdit() marks the state as current and would
  // hide it. The line end is measured before the edit since the edit may move it.
  followText();
  EditStart before;
  before.lineEnd = lineEnd(cursor);
  before.size = size;
  return before;
}

void StringExp::afterEdit(uint32_t pos, uint32_t removed, uint32_t added, const EditStart& before) {
  if (pos < cursor) {
    // An edit wholly before the cursor shifts it: with cursor 10, erasing 3 bytes at 2 gives 7 and
    // inserting 4 there gives 14. A removal that reaches over the cursor, such as 8 bytes at 5,
    // puts it at 5.
    cursor = pos + removed <= cursor ? cursor - removed + added : pos;
    if (cursor > size) {
      cursor = size;
    }
    countLines();
    split();
  } else if (pos <= before.lineEnd || before.lineEnd == before.size) {
    // The edit touched the current line, or the line was the last one and text written past its
    // end extends it. Edits in later lines leave the fields and cached values alone.
    split();
  }
  linesMade();
}

bool StringExp::editChar(char c, uint32_t pos) {
  EditStart before = beginEdit();
  bool inPlace = setCharAt(c, pos);
  data[size] = 0;
  afterEdit(pos, 0, 0, before);
  return inPlace;
}

bool StringExp::editOverwrite(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos) {
  EditStart before = beginEdit();
  bool result = overwriteText(text, pos, count, srcPos);
  afterEdit(pos, 0, 0, before);
  return result;
}

bool StringExp::editOverwrite(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos) {
  EditStart before = beginEdit();
  bool result = overwrite(other, pos, count, srcPos);
  afterEdit(pos, 0, 0, before);
  return result;
}

bool StringExp::editInsert(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos) {
  EditStart before = beginEdit();
  bool result = insertText(text, pos, count, srcPos);
  // The true growth is passed and not count, which may be 0 for a whole text or larger than the
  // range.
  afterEdit(pos, 0, size - before.size, before);
  return result;
}

bool StringExp::editInsert(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos) {
  EditStart before = beginEdit();
  bool result = insertString(other, pos, count, srcPos);
  afterEdit(pos, 0, size - before.size, before);
  return result;
}

bool StringExp::editErase(uint32_t pos, uint32_t count) {
  EditStart before = beginEdit();
  bool result = erase(pos, count);
  afterEdit(pos, before.size - size, 0, before);
  return result;
}

bool StringExp::fail(int32_t code, uint32_t index) {
  ErrorState.subject.assign("", detect);
  ErrorState.argumentIndex = index + 1;
  ErrorState.lineNumber = lineNumber;
  ErrorState.domain = Arguments;
  ErrorState.code = code;
  return false;
}

bool StringExp::failInRange(int32_t code, uint32_t index, uint64_t minimum, uint64_t maximum) {
  ErrorState.minimum = minimum;
  ErrorState.maximum = maximum;
  return fail(code, index);
}

bool StringExp::pass(uint32_t index) {
  // One more than the last field that passed, not a tally: passing field 3 alone gives 4.
  checkedFields = index + 1;
  ErrorState.code = noError;
  return true;
}

bool StringExp::passValue(uint32_t index, FieldType type, FieldValue value) {
  fieldValues[index] = value;
  valueCached[index] = type;
  return pass(index);
}

bool StringExp::checkText(uint32_t index, const char* expected) {
  followText();
  if (index >= fieldCount) {
    return fail(ArgumentError::missing, index);
  }
  size_t length = std::strlen(expected);
  if (length != fieldLengths[index] || std::memcmp(data + fieldStarts[index], expected, length)) {
    ErrorState.testedText.assign(expected);
    return fail(ArgumentError::textDiffers, index);
  }
  return pass(index);
}

bool StringExp::checkText(uint32_t index, const String& expected) {
  return checkText(index, expected.text());
}

bool StringExp::requireField(uint32_t index) {
  followText();
  return index < fieldCount ? pass(index) : fail(ArgumentError::missing, index);
}

bool StringExp::requireEnd(uint32_t index) {
  followText();
  // index is the number of fields expected: with 2, a third field is an error and is reported as
  // argument 3.
  if (index < fieldCount) {
    return fail(ArgumentError::tooMany, index);
  }
  ErrorState.code = noError;
  return true;
}

bool StringExp::checkSigned(uint32_t index, FieldType type, const IntRange& range) {
  followText();
  uint64_t minimum = signedBound(range.minimum);
  uint64_t maximum = signedBound(range.maximum);
  if (index >= fieldCount) {
    return failInRange(ArgumentError::missing, index, minimum, maximum);
  }
  if (range.minimum > range.maximum) {
    return failInRange(ArgumentError::intRangeReversed, index, minimum, maximum);
  }
  uint32_t start = uint32_t(fieldStarts[index]);
  uint32_t length = uint32_t(fieldLengths[index]);
  int32_t value = 0;
  bool number = false;
  // Length 0 is kept from the parsers, which take count 0 as up to the end of the text and would
  // read what follows an empty field.
  if (length != 0 && type == charType) {
    int8_t parsed = 0;
    number = parseInt8(parsed, start, length);
    value = parsed;
  } else if (length != 0 && type == shortType) {
    int16_t parsed = 0;
    number = parseInt16(parsed, start, length);
    value = parsed;
  } else if (length != 0) {
    number = parseInt32(value, start, length);
  }
  if (!number) {
    // Each parser has the limits of its type, so 300 as charType fails here and not in the range
    // test below. Adding the type picks the code, so the codes must lie in the order of FieldType.
    return failInRange(ArgumentError::notANumber + type, index, minimum, maximum);
  }
  if (value < range.minimum || value > range.maximum) {
    return failInRange(ArgumentError::outOfRange + type, index, minimum, maximum);
  }
  FieldValue cached;
  cached.unsignedInteger = 0;
  cached.integer = value;
  return passValue(index, type, cached);
}

bool StringExp::checkInt8(uint32_t index, const IntRange& range) {
  return checkSigned(index, charType, range);
}

bool StringExp::checkInt16(uint32_t index, const IntRange& range) {
  return checkSigned(index, shortType, range);
}

bool StringExp::checkInt32(uint32_t index, const IntRange& range) {
  return checkSigned(index, longType, range);
}

bool StringExp::checkUnsigned64(uint32_t index, const UIntRange& range) {
  followText();
  if (index >= fieldCount) {
    return failInRange(ArgumentError::missing, index, range.minimum, range.maximum);
  }
  if (range.minimum > range.maximum) {
    return failInRange(ArgumentError::uintRangeReversed, index, range.minimum, range.maximum);
  }
  uint64_t value = 0;
  uint32_t length = uint32_t(fieldLengths[index]);
  if (length == 0 || !parseUnsigned64(value, uint32_t(fieldStarts[index]), length)) {
    return failInRange(ArgumentError::notANumber + unsignedType, index, range.minimum,
                       range.maximum);
  }
  if (value < range.minimum || value > range.maximum) {
    return failInRange(ArgumentError::outOfRange + unsignedType, index, range.minimum,
                       range.maximum);
  }
  FieldValue cached;
  cached.unsignedInteger = value;
  return passValue(index, unsignedType, cached);
}

bool StringExp::checkDouble(uint32_t index, const DoubleRange& range) {
  followText();
  uint64_t minimum = boundFromDouble(range.minimum);
  uint64_t maximum = boundFromDouble(range.maximum);
  if (index >= fieldCount) {
    return failInRange(ArgumentError::missing, index, minimum, maximum);
  }
  // A NaN bound is no range at all.
  if (!(range.minimum <= range.maximum)) {
    return failInRange(ArgumentError::doubleRangeReversed, index, minimum, maximum);
  }
  double value = 0;
  uint32_t length = uint32_t(fieldLengths[index]);
  // "nan" is what strtod makes of it, but no number.
  if (length == 0 || !parseDouble(value, uint32_t(fieldStarts[index]), length) || value != value) {
    return failInRange(ArgumentError::notANumber + floatType, index, minimum, maximum);
  }
  if (value < range.minimum || value > range.maximum) {
    return failInRange(ArgumentError::outOfRange + floatType, index, minimum, maximum);
  }
  FieldValue cached;
  cached.real = value;
  return passValue(index, floatType, cached);
}

bool StringExp::cachedAs(uint32_t index, FieldType type) const {
  followText();
  // The type must match exactly: a value cached as shortType does not serve getInt32. A cached
  // value is not tested against a range again.
  if (index < fieldCount && valueCached[index] == type) {
    ErrorState.code = noError;
    return true;
  }
  return false;
}

// Parses only if the value is not cached yet. A failure gives 0, just like a field that holds 0;
// ErrorState.code tells them apart.
int8_t StringExp::getInt8(uint32_t index) {
  if (!cachedAs(index, charType) && !checkInt8(index)) {
    return 0;
  }
  return int8_t(fieldValues[index].integer);
}

int16_t StringExp::getInt16(uint32_t index) {
  if (!cachedAs(index, shortType) && !checkInt16(index)) {
    return 0;
  }
  return int16_t(fieldValues[index].integer);
}

int32_t StringExp::getInt32(uint32_t index) {
  if (!cachedAs(index, longType) && !checkInt32(index)) {
    return 0;
  }
  return fieldValues[index].integer;
}

uint64_t StringExp::getUnsigned64(uint32_t index) {
  if (!cachedAs(index, unsignedType) && !checkUnsigned64(index)) {
    return 0;
  }
  return fieldValues[index].unsignedInteger;
}

double StringExp::getDouble(uint32_t index) {
  if (!cachedAs(index, floatType) && !checkDouble(index)) {
    return 0;
  }
  return fieldValues[index].real;
}

bool operator==(const StringExp& a, const StringExp& b) {
  // Only the text counts; cursor, delimiters and cached values may differ.
  return textEquals(a, b);
}

bool operator!=(const StringExp& a, const StringExp& b) {
  return !textEquals(a, b);
}

}  // namespace Quendral

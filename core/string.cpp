/*
 * Stores text in a Buffer's block with a zero byte behind it, and turns numbers into text and
 * back. Assignments and appends come down to assignBytes, appendBytes, appendDecimal or appendHex,
 * which work out the new size, grow the block if that size and the zero do not fit, and then
 * write. Inserting, overwriting and erasing use Buffer's own operations and call terminate() to
 * put the zero back. Parsing goes the other way: fieldBounds cuts a field out of the text,
 * readMagnitude reads its digits under a limit, and the typed forms supply that limit.
 */
#include "core/string.h"

#include <cstdlib>
#include <cstring>

#include "core/string_ref.h"

namespace Quendral {

namespace {

const uint8_t* bytesOf(const char* text) {
  return reinterpret_cast<const uint8_t*>(text);
}

uint32_t textLength(const char* text) {
  return uint32_t(strlen(text));
}

// The value is widened before the minus sign is applied, as -2147483648 has no positive
// counterpart in 32 bits; it comes out as 2147483648.
uint32_t magnitudeOf(int32_t value) {
  return value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
}

int hexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Reads the n bytes at p as a number not above limit: hexadecimal when hex is
// set or the bytes carry "0x" in front or 'h' behind, else decimal.
bool readMagnitude(const uint8_t* p, uint32_t n, bool hex, uint64_t limit, uint64_t& out) {
  // The prefix is looked for first and excludes the suffix: in "0x1h" the 'h' is left among the
  // digits and the number is refused.
  if (n >= 2 && p[0] == '0' && p[1] == 'x') {
    hex = true;
    p += 2;
    n -= 2;
  } else if (n >= 1 && p[n - 1] == 'h') {
    hex = true;
    n -= 1;
  }
  if (n == 0) {
    return false;
  }
  uint64_t base = hex ? 16 : 10;
  uint64_t value = 0;
  for (uint32_t i = 0; i < n; i++) {
    int digit = hex ? hexDigitValue(p[i]) : (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : -1);
    // Tests value * base + digit against the limit without computing it, so that nothing can wrap.
    // With limit 127, "128" arrives here with value 12 and digit 8, and 12 > (127 - 8) / 10 = 11
    // refuses it; for "127" the test is 12 > 12, which lets it pass. The limit must be at least
    // 15, the largest digit, or the subtraction would wrap.
    if (digit < 0 || value > (limit - uint64_t(digit)) / base) {
      return false;
    }
    value = value * base + uint64_t(digit);
  }
  out = value;
  return true;
}

}  // namespace

HexSpec::HexSpec(const uint64_t& value, const uint8_t& minDigits)
    : value(value), minDigits(minDigits), style(0x80) {}

HexSpec::HexSpec(const uint64_t& value, const uint8_t& style, const uint8_t& minDigits)
    : value(value), minDigits(minDigits), style(style) {}

TextItem::TextItem(const String& string)
    : kind(stringKind), string(&string), text(nullptr), number(0), hex(0, 0) {}

TextItem::TextItem(const char* text)
    : kind(textKind), string(nullptr), text(text), number(0), hex(0, 0) {}

TextItem::TextItem(const uint32_t& number)
    : kind(unsignedKind), string(nullptr), text(nullptr), number(number), hex(0, 0) {}

TextItem::TextItem(const HexSpec& hex)
    : kind(hexKind), string(nullptr), text(nullptr), number(0), hex(hex) {}

String::String() : Buffer() {}

// The block is made as large as the copied text at once: the same state as
// an empty String given the text, without growing it from one byte.
String::String(const String& other) : Buffer(uint32_t(std::strlen(other.text())) + 1) {
  assign(other.text());
}

String::String(const StringRef& other) : String(other.str()) {}

String::String(const char* text, const bool& lowerCase) : Buffer() {
  if (lowerCase) {
    assignLower(text);
  } else {
    assign(text);
  }
}

String::String(const Buffer& source, uint32_t pos, uint32_t count) : Buffer() {
  uint32_t length = 0;
  uint32_t sourceSize = source.getSize();
  if (pos < sourceSize) {
    const uint8_t* from = source.dataAt(pos);
    while (pos + length < sourceSize && from[length] != 0) {
      length++;
    }
    assignBytes(from, length);
  }
  if (count != 0 && count < length) {
    setLength(count);
  }
}

String::String(int8_t value) : Buffer() {
  assignInt(value);
}
String::String(int16_t value) : Buffer() {
  assignInt(value);
}
String::String(int32_t value) : Buffer() {
  assignInt(value);
}
String::String(uint8_t value) : Buffer() {
  assignUnsigned(value);
}
String::String(uint16_t value) : Buffer() {
  assignUnsigned(value);
}
String::String(uint32_t value) : Buffer() {
  assignUnsigned(value);
}
String::String(const HexSpec& hex) : Buffer() {
  assignHex(hex);
}

String& String::operator=(const String& other) {
  return assign(other);
}

String::~String() {}

void String::attach(uint8_t* block, uint32_t n) {
  Buffer::attach(block, n);
  terminate();
}

// Inserts a zero byte at the end as if it were text, which lets Buffer make room for it, and then
// takes it out of the size again. The zero stays in the block just behind the text.
void String::terminate() {
  static const uint8_t zero = 0;
  insertBytes(&zero, size, 1, 0);
  size--;
}

// Puts n bytes in place of the text. The test is n >= capacity and not n > capacity because the
// zero needs a byte too: five characters need a block of six.
void String::assignBytes(const uint8_t* bytes, uint32_t n) {
  noteChange();
  if (n >= capacity) {
    // The source may be part of this String, and growing may move the block. Its offset is kept so
    // that the pointer can be set up again in the new block.
    bool inside = overlapsBlock(bytes, n);
    uint32_t offset = inside ? uint32_t(bytes - data) : 0;
    reallocate(uint64_t(n) + 1);
    if (inside) {
      bytes = data + offset;
    }
  }
  if (n != 0) {
    memmove(data, bytes, n);
  }
  data[n] = 0;
  size = n;
}

void String::appendBytes(const uint8_t* bytes, uint32_t n) {
  noteChange();
  // Added in 64 bits so that two large sizes cannot wrap to a small one and pass the capacity
  // test.
  uint64_t newSize = uint64_t(size) + n;
  if (newSize >= capacity) {
    bool inside = overlapsBlock(bytes, n);
    uint32_t offset = inside ? uint32_t(bytes - data) : 0;
    reallocate(newSize + 1);
    if (inside) {
      bytes = data + offset;
    }
  }
  if (n != 0) {
    memmove(data + size, bytes, n);
  }
  data[newSize] = 0;
  size = uint32_t(newSize);
}

String& String::assign(const String& other) {
  assignBytes(other.data, other.size);
  return *this;
}

String& String::assign(const char* text) {
  assignBytes(bytesOf(text), textLength(text));
  return *this;
}

String& String::assign(const StringRef& other) {
  return assign(other.str());
}

void String::assignLower(const char* text) {
  assign(text);
  toLower();
}

String& String::assignInt(const int8_t& value) {
  // The cast selects the int32_t overload; without it the call would come back to this method.
  return assignInt(int32_t(value));
}
String& String::assignInt(const int16_t& value) {
  return assignInt(int32_t(value));
}

String& String::assignInt(const int32_t& value) {
  int32_t copy = value;  // value may live in this String's own memory
  empty();
  return appendInt(copy);
}

String& String::assignUnsigned(const uint32_t& value) {
  // Copied for the same reason as in assignInt: empty() sets the first byte of the block to zero,
  // and the number may lie there.
  uint32_t copy = value;
  empty();
  return appendUnsigned(copy);
}

String& String::assignHex(const HexSpec& hex) {
  HexSpec copy = hex;
  empty();
  return appendHex(copy);
}

String& String::assignItemSpace(const TextItem& item) {
  // Built apart from this String because the item may point to it: emptying it first would destroy
  // the text still to be read.
  String line;
  line.appendItemSpace(item);
  return assign(line);
}

String& String::assignItemNewline(const TextItem& item) {
  String line;
  line.appendItemNewline(item);
  return assign(line);
}

void String::empty() {
  Buffer::empty();
  data[0] = 0;
}

String& String::append(const String& other) {
  appendBytes(other.data, other.size);
  return *this;
}

String& String::append(const char* text) {
  appendBytes(bytesOf(text), textLength(text));
  return *this;
}

String& String::append(const StringRef& other) {
  return append(other.str());
}

void String::appendDecimal(bool negative, uint64_t magnitude) {
  noteChange();
  uint32_t digits = 1;
  // Counts the digits first, so that the number can be written from its last digit straight into
  // place. For -120 after two characters, newSize is 2 + 1 + 3 = 6: '-' goes to index 2, the
  // digits to 5, 4 and 3, and the zero to 6.
  for (uint64_t rest = magnitude / 10; rest != 0; rest /= 10) {
    digits++;
  }
  uint64_t newSize = uint64_t(size) + (negative ? 1 : 0) + digits;
  if (newSize >= capacity) {
    reallocate(newSize + 1);
  }
  if (negative) {
    data[size] = '-';
  }
  uint64_t at = newSize;
  // A do loop, so that 0 still writes its one digit, matching the count that starts at 1.
  do {
    data[--at] = uint8_t('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  data[newSize] = 0;
  size = uint32_t(newSize);
}

String& String::appendInt(const int8_t& value) {
  return appendInt(int32_t(value));
}
String& String::appendInt(const int16_t& value) {
  return appendInt(int32_t(value));
}

String& String::appendInt(const int32_t& value) {
  appendDecimal(value < 0, magnitudeOf(value));
  return *this;
}

String& String::appendUnsigned(const uint32_t& value) {
  appendDecimal(false, value);
  return *this;
}

String& String::appendUnsigned64(const uint64_t& value) {
  appendDecimal(false, value);
  return *this;
}

String& String::appendHex(const HexSpec& hex) {
  noteChange();
  uint64_t value = hex.value;
  uint8_t style = hex.style;
  uint32_t digits = 0;
  // Zero with minDigits 0 has no digits at all, leaving just the prefix or suffix, if there is
  // one.
  if (value != 0 || hex.minDigits != 0) {
    uint32_t significant = 1;
    for (uint64_t rest = value >> 4; rest != 0; rest >>= 4) {
      significant++;
    }
    digits = significant > hex.minDigits ? significant : hex.minDigits;
  }
  bool prefix = (style & 2) != 0;
  bool suffix = !prefix && (style & 1) != 0;
  uint64_t newSize = uint64_t(size) + (prefix ? 2 : 0) + (suffix ? 1 : 0) + digits;
  if (newSize >= capacity) {
    reallocate(newSize + 1);
  }
  uint64_t at = size;
  if (prefix) {
    data[at++] = '0';
    data[at++] = 'x';
  }
  for (uint32_t i = 0; i < digits; i++) {
    // minDigits may ask for more than the 16 digits a 64-bit value has; a shift by 64 or more is
    // undefined, so the extra places get 0.
    uint32_t nibble = i < 16 ? uint32_t(value >> (4 * i)) & 0xF : 0;
    // 55 + 10 is 'A' (65). The shift drops the two decoration bits, and 0x80 >> 2 adds 32, which
    // makes it 'a' (97).
    uint8_t digit = nibble < 10 ? uint8_t('0' + nibble) : uint8_t(55 + nibble + (style >> 2));
    data[at + digits - 1 - i] = digit;
  }
  if (suffix) {
    data[at + digits] = 'h';
  }
  data[newSize] = 0;
  size = uint32_t(newSize);
  return *this;
}

String& String::appendNewline() {
  appendBytes(bytesOf("\r\n"), 2);
  return *this;
}

String& String::appendSpace() {
  appendBytes(bytesOf(" "), 1);
  return *this;
}

void String::appendItem(const TextItem& item) {
  switch (item.kind) {
    case TextItem::stringKind:
      append(*item.string);
      break;
    case TextItem::textKind:
      append(item.text);
      break;
    case TextItem::unsignedKind:
      appendUnsigned(item.number);
      break;
    case TextItem::hexKind:
      appendHex(item.hex);
      break;
    // kind is a plain byte and can hold a number outside the enum. No text is added then, but
    // appendItemSpace and appendItemNewline still add their separator.
    default:
      break;
  }
}

String& String::appendItemSpace(const TextItem& item) {
  appendItem(item);
  return appendSpace();
}

String& String::appendItemNewline(const TextItem& item) {
  appendItem(item);
  return appendNewline();
}

String& String::prepend(const String& other) {
  insertString(other, 0, 0, 0);
  return *this;
}

String& String::prepend(const char* text) {
  insertText(text, 0, 0, 0);
  return *this;
}

String& String::prependInt(const int32_t& value) {
  return prepend(String(value));
}

String& String::prependUnsigned(const uint32_t& value) {
  return prepend(String(value));
}

String& String::prependHex(const HexSpec& hex) {
  return prepend(String(hex));
}

String& String::prependItemSpace(const TextItem& item) {
  String front;
  front.appendItemSpace(item);
  return prepend(front);
}

String& String::prependItemNewline(const TextItem& item) {
  String front;
  front.appendItemNewline(item);
  return prepend(front);
}

bool String::insertText(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos) {
  if (pos > size) {
    return false;
  }
  RangeFit fit = fitRange(textLength(text), srcPos, count);
  if (fit == rangeMissing) {
    return false;
  }
  insertBytes(bytesOf(text), pos, count, srcPos);
  terminate();
  // A range that was cut has still been inserted at this point; false then reports the cut.
  return fit == rangeWhole;
}

bool String::insertString(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos) {
  if (pos > size) {
    return false;
  }
  bool whole = Buffer::insert(other, pos, count, srcPos);
  terminate();
  return whole;
}

bool String::insertString(const StringRef& other, uint32_t pos, uint32_t count, uint32_t srcPos) {
  return insertString(other.str(), pos, count, srcPos);
}

bool String::overwrite(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos) {
  bool result = Buffer::overwrite(other, pos, count, srcPos);
  terminate();
  return result;
}

bool String::overwrite(const StringRef& other, uint32_t pos, uint32_t count, uint32_t srcPos) {
  return overwrite(other.str(), pos, count, srcPos);
}

bool String::overwriteText(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos) {
  RangeFit fit = fitRange(textLength(text), srcPos, count);
  if (fit == rangeMissing) {
    return false;
  }
  bool inPlace = overwriteBytes(bytesOf(text), pos, count, srcPos);
  terminate();
  return inPlace && fit == rangeWhole;
}

bool String::erase(uint32_t pos, uint32_t count) {
  bool result = Buffer::erase(pos, count);
  terminate();
  return result;
}

void String::setLength(uint32_t n) {
  resize(n);
  data[n] = 0;
}

void String::toLower() {
  noteChange();
  for (uint32_t i = 0; i < size; i++) {
    if (data[i] >= 'A' && data[i] <= 'Z') {
      data[i] = uint8_t(data[i] + ('a' - 'A'));
    }
  }
}

bool String::equals(const char* text) const {
  return strcmp(this->text(), text) == 0;
}

bool String::equals(const String& other) const {
  return textEquals(*this, other);
}

bool String::textDiffers(const String& other) const {
  return !textEquals(*this, other);
}

String& String::copyRangeInto(String& other, uint32_t pos, uint32_t count) const {
  if (pos >= size) {
    other.empty();
    return other;
  }
  uint32_t n = size - pos;
  // Comparing count with what is left avoids adding pos and count, which could wrap. With size 10
  // and pos 4, six bytes are left: count 3 copies three, count 0 or 9 all six.
  if (count != 0 && count < n) {
    n = count;
  }
  other.assignBytes(data + pos, n);
  return other;
}

bool String::fieldBounds(uint32_t pos, uint32_t count, uint32_t& begin, uint32_t& end) const {
  if (pos >= size) {
    return false;
  }
  // Summed in 64 bits, since pos + count may exceed 32. Size 10, pos 8 and count 5 give 13, which
  // is cut to the field [8, 10).
  uint64_t last = count == 0 ? size : uint64_t(pos) + count;
  begin = pos;
  end = last < size ? uint32_t(last) : size;
  return true;
}

bool String::parseSigned(int64_t& value, int64_t maximum, uint32_t pos, uint32_t count,
                         bool hex) const {
  uint32_t begin = 0;
  uint32_t end = 0;
  if (!fieldBounds(pos, count, begin, end)) {
    return false;
  }
  // The sign is taken off before readMagnitude looks for "0x", so "-0x10" reads as -16. A lone '-'
  // leaves no digits and is refused.
  bool negative = data[begin] == '-';
  if (negative) {
    begin++;
  }
  // Two's complement has one more negative value: with maximum 127, "-128" passes and "128" does
  // not. Hexadecimal is held to the same limit and is not taken as a bit pattern, so "0xFF" is
  // refused for int8_t.
  uint64_t limit = uint64_t(maximum) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  if (!readMagnitude(data + begin, end - begin, hex, limit, magnitude)) {
    return false;
  }
  value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

bool String::parseInt8(int8_t& value, uint32_t pos, uint32_t count, bool hex) const {
  int64_t parsed = 0;
  if (!parseSigned(parsed, INT8_MAX, pos, count, hex)) {
    return false;
  }
  value = int8_t(parsed);
  return true;
}

bool String::parseInt16(int16_t& value, uint32_t pos, uint32_t count, bool hex) const {
  int64_t parsed = 0;
  if (!parseSigned(parsed, INT16_MAX, pos, count, hex)) {
    return false;
  }
  value = int16_t(parsed);
  return true;
}

bool String::parseInt32(int32_t& value, uint32_t pos, uint32_t count, bool hex) const {
  int64_t parsed = 0;
  if (!parseSigned(parsed, INT32_MAX, pos, count, hex)) {
    return false;
  }
  value = int32_t(parsed);
  return true;
}

bool String::parseUnsigned64(uint64_t& value, uint32_t pos, uint32_t count, bool hex) const {
  uint32_t begin = 0;
  uint32_t end = 0;
  if (!fieldBounds(pos, count, begin, end)) {
    return false;
  }
  // No sign is taken off here, so '-' counts as a bad digit and "-1" is refused.
  return readMagnitude(data + begin, end - begin, hex, UINT64_MAX, value);
}

bool String::parseDouble(double& value, uint32_t pos, uint32_t count) const {
  uint32_t begin = 0;
  uint32_t end = 0;
  if (!fieldBounds(pos, count, begin, end)) {
    return false;
  }
  // strtod reads on until the number ends, so the field is copied to give it an end of its own:
  // the first three characters of "1.52" must read as 1.5.
  String field;
  field.assignBytes(data + begin, end - begin);
  char* stop = nullptr;
  double parsed = strtod(field.text(), &stop);
  // A trailing blank or an embedded zero stops strtod early and fails here. Leading white space is
  // skipped by strtod and does not.
  if (stop != field.text() + field.size) {
    return false;
  }
  value = parsed;
  return true;
}

bool String::equalsInt8(const int8_t& expected, uint32_t pos, uint32_t count, bool hex) const {
  int8_t value = 0;
  // A failed parse ends the test before the comparison; without that, the initial 0 would match an
  // expected 0.
  return parseInt8(value, pos, count, hex) && value == expected;
}

bool String::equalsInt16(const int16_t& expected, uint32_t pos, uint32_t count, bool hex) const {
  int16_t value = 0;
  return parseInt16(value, pos, count, hex) && value == expected;
}

bool String::equalsInt32(const int32_t& expected, uint32_t pos, uint32_t count, bool hex) const {
  int32_t value = 0;
  return parseInt32(value, pos, count, hex) && value == expected;
}

bool String::equalsUnsigned64(const uint64_t& expected, uint32_t pos, uint32_t count,
                              bool hex) const {
  uint64_t value = 0;
  return parseUnsigned64(value, pos, count, hex) && value == expected;
}

bool String::equalsDouble(const double& expected, uint32_t pos, uint32_t count) const {
  double value = 0;
  return parseDouble(value, pos, count) && value == expected;
}

bool textEquals(const String& a, const String& b) {
  return strcmp(a.text(), b.text()) == 0;
}

String decimal(uint64_t value) {
  String text;
  text.appendUnsigned64(value);
  return text;
}

}  // namespace Quendral

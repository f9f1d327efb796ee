// String: a Buffer of 8-bit characters that always keeps a zero byte just after
// its text, so that dataAt(0) / text() is a zero-terminated string.
//
// Appends and assignments return the String so that calls chain. Characters
// are bytes; case conversion touches only 'A'-'Z' and 'a'-'z'. Text arguments
// (const char*) must not be null.
#ifndef CORE_STRING_H_
#define CORE_STRING_H_

#include <cstdint>

#include "core/buffer.h"

namespace Quendral {

class StringRef;

// A number to be written in hexadecimal.
//   minDigits: pad with '0' on the left up to this many digits.
//   style bit 1: prefix "0x"; else bit 0: suffix 'h'. style >> 2 is added to the
//   code of each letter digit: 0 gives 'A'-'F', 0x80 gives 'a'-'f'.
struct HexSpec {
  uint64_t value;
  uint8_t minDigits;
  uint8_t style;
  // Style 0x80: lower-case letters, no decoration.
  HexSpec(const uint64_t& value, const uint8_t& minDigits);
  HexSpec(const uint64_t& value, const uint8_t& style, const uint8_t& minDigits);
};

// A tagged value that a String can take as text: a String, a text, a u32 in
// decimal or a HexSpec. The String and text slots point at the caller's objects,
// which must outlive the item. Any other kind gives no text.
struct TextItem {
  enum Kind : uint8_t { stringKind = 0, textKind = 1, unsignedKind = 2, hexKind = 3 };
  uint8_t kind;
  const String* string;
  const char* text;
  uint32_t number;
  HexSpec hex;

  TextItem(const String& string);
  TextItem(const char* text);
  TextItem(const uint32_t& number);
  TextItem(const HexSpec& hex);
};

class String : public Buffer {
 public:
  String();
  // Copies the other's text up to its first zero byte.
  String(const String& other);
  String(const StringRef& other);
  String(const char* text, const bool& lowerCase = false);
  // The bytes of source from pos up to its first zero byte or its end, cut to
  // count when count is not 0 (empty when pos >= source size).
  String(const Buffer& source, uint32_t pos, uint32_t count);
  explicit String(int8_t value);
  explicit String(int16_t value);
  explicit String(int32_t value);
  explicit String(uint8_t value);
  explicit String(uint16_t value);
  explicit String(uint32_t value);
  explicit String(const HexSpec& hex);
  // Same as assign: all bytes, embedded zeros included.
  String& operator=(const String& other);
  ~String() override;

  // Replacing the text. assign(String) copies all size bytes.
  String& assign(const String& other);
  String& assign(const char* text);
  String& assign(const StringRef& other);
  void assignLower(const char* text);
  String& assignInt(const int8_t& value);
  String& assignInt(const int16_t& value);
  String& assignInt(const int32_t& value);
  String& assignUnsigned(const uint32_t& value);
  String& assignHex(const HexSpec& hex);
  // The item's text followed by a blank, or by CR LF.
  String& assignItemSpace(const TextItem& item);
  String& assignItemNewline(const TextItem& item);
  // size = 0 and the zero at the front; the block is kept.
  void empty();
  // Buffer::attach, then the zero after the n bytes (the block grows by one
  // byte for it when it has no room).
  void attach(uint8_t* block, uint32_t n);

  // Appending. Appending a String to itself doubles it.
  String& append(const String& other);
  String& append(const char* text);
  String& append(const StringRef& other);
  String& appendInt(const int8_t& value);
  String& appendInt(const int16_t& value);
  String& appendInt(const int32_t& value);
  String& appendUnsigned(const uint32_t& value);
  String& appendUnsigned64(const uint64_t& value);
  String& appendHex(const HexSpec& hex);
  String& appendNewline();  // CR LF
  String& appendSpace();
  String& appendItemSpace(const TextItem& item);
  String& appendItemNewline(const TextItem& item);

  // Inserting at the front. prependItemSpace / prependItemNewline put the item's
  // text and then the separator before the existing text.
  String& prepend(const String& other);
  String& prepend(const char* text);
  String& prependInt(const int32_t& value);
  String& prependUnsigned(const uint32_t& value);
  String& prependHex(const HexSpec& hex);
  String& prependItemSpace(const TextItem& item);
  String& prependItemNewline(const TextItem& item);

  // Inserts a range of text (count 0: from srcPos to its end) at pos. False,
  // changing nothing, when pos > size or srcPos lies past the text; false too
  // when the range had to be cut.
  bool insertText(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos);
  // As insertText with a Buffer source (Buffer::insert rules for the range).
  bool insertString(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos);
  bool insertString(const StringRef& other, uint32_t pos, uint32_t count, uint32_t srcPos);
  // Copies a range over the bytes from pos, growing (and terminating) when the
  // copy reaches past the end. True only when the range was whole and the
  // String did not grow.
  bool overwrite(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos);
  bool overwrite(const StringRef& other, uint32_t pos, uint32_t count, uint32_t srcPos);
  bool overwriteText(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos);

  // Buffer::erase, keeping the terminating zero.
  bool erase(uint32_t pos, uint32_t count);
  // Buffer::resize, then the zero at n.
  void setLength(uint32_t n);
  void toLower();

  // Text comparison up to and including the first zero byte of each side.
  bool equals(const char* text) const;
  bool equals(const String& other) const;
  bool textDiffers(const String& other) const;

  String& asString() { return *this; }
  const String& asString() const { return *this; }
  const char* text() const { return reinterpret_cast<const char*>(dataAt(0)); }

  // Replaces other's text by count bytes from pos (count 0, or a range past
  // the end: up to size; pos >= size: the empty text). Returns other.
  String& copyRangeInto(String& other, uint32_t pos, uint32_t count) const;

  // Number parsing of the field of count bytes from pos (count 0: up to size).
  // Decimal, with an optional leading '-' for the signed forms; hexadecimal when
  // the field starts with "0x" or ends with 'h', or always when hex is true.
  // False (value untouched) on an empty field, a non-digit or a value outside
  // the type's range.
  bool parseInt8(int8_t& value, uint32_t pos, uint32_t count, bool hex = false) const;
  bool parseInt16(int16_t& value, uint32_t pos, uint32_t count, bool hex = false) const;
  bool parseInt32(int32_t& value, uint32_t pos, uint32_t count, bool hex = false) const;
  bool parseUnsigned64(uint64_t& value, uint32_t pos, uint32_t count, bool hex = false) const;
  // strtod over the field; true only when it consumes the whole field.
  bool parseDouble(double& value, uint32_t pos, uint32_t count) const;
  // True when the field parses and equals expected.
  bool equalsInt8(const int8_t& expected, uint32_t pos, uint32_t count, bool hex = false) const;
  bool equalsInt16(const int16_t& expected, uint32_t pos, uint32_t count, bool hex = false) const;
  bool equalsInt32(const int32_t& expected, uint32_t pos, uint32_t count, bool hex = false) const;
  bool equalsUnsigned64(const uint64_t& expected, uint32_t pos, uint32_t count,
                        bool hex = false) const;
  bool equalsDouble(const double& expected, uint32_t pos, uint32_t count) const;

 private:
  // Makes sure a zero byte follows the text.
  void terminate();
  // Replace the text by, or append, n bytes (which may lie in this String).
  void assignBytes(const uint8_t* bytes, uint32_t n);
  void appendBytes(const uint8_t* bytes, uint32_t n);
  void appendDecimal(bool negative, uint64_t magnitude);
  void appendItem(const TextItem& item);
  // The field [begin, end) for parsing; false when it is empty.
  bool fieldBounds(uint32_t pos, uint32_t count, uint32_t& begin, uint32_t& end) const;
  bool parseSigned(int64_t& value, int64_t maximum, uint32_t pos, uint32_t count, bool hex) const;
};

// True when the texts of a and b are equal (bytes after an embedded zero are ignored).
bool textEquals(const String& a, const String& b);

// A number in decimal digits.
String decimal(uint64_t value);

}  // namespace Quendral

#endif  // CORE_STRING_H_

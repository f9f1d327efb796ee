// StringExp: a String that also reads its text as lines of separated fields.
// It keeps a cursor on the current line, the positions of that line's fields
// and a cache of field values parsed as numbers. Every constructor clears the
// code, argumentIndex, minimum and maximum of ErrorState.
#ifndef CORE_STRING_EXP_H_
#define CORE_STRING_EXP_H_

#include <cstdint>

#include "core/string.h"

namespace Quendral {

class StringExp : public String {
 public:
  // The cached value of one field, as the check that parsed it.
  union FieldValue {
    int32_t integer;
    uint64_t unsignedInteger;
    double real;
  };

  StringExp();
  // The String's text up to its first zero byte.
  StringExp(const String& other);
  StringExp(const char* text, const bool& lowerCase = false);
  StringExp(const String& other, const bool& lowerCase);
  explicit StringExp(int32_t value);
  explicit StringExp(const HexSpec& hex);
  // Copies the text and the whole line state into new blocks.
  StringExp(const StringExp& other);
  StringExp& operator=(const StringExp& other);
  ~StringExp() override;

  uint32_t getFieldCount() const { return fieldCount; }
  uint32_t getCursor() const { return cursor; }
  uint32_t getLineNumber() const { return lineNumber; }

 protected:
  uint64_t* fieldStarts;
  uint64_t* fieldLengths;
  FieldValue* fieldValues;
  uint64_t slotCount;
  uint8_t* valueCached;
  char* separators;
  char* commentChars;
  uint32_t separatorsCapacity;
  uint32_t commentCharsCapacity;
  uint32_t checkedFields;
  uint32_t fieldCount;
  uint32_t cursor;
  uint32_t lineNumber;

 private:
  void setUpFields();
  void copyFields(const StringExp& other);
  void releaseFields();
};

}  // namespace Quendral

#endif  // CORE_STRING_EXP_H_

#include "core/string_exp.h"

#include <cstdlib>
#include <cstring>

#include "error/error_state.h"

namespace Quendral {

namespace {

void* zeroedBlock(size_t bytes) {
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
  ErrorState.code = 0;
  ErrorState.argumentIndex = 0;
  ErrorState.minimum = 0;
  ErrorState.maximum = 0;
}

}  // namespace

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

StringExp::StringExp(const StringExp& other) : String(other) {
  copyFields(other);
  clearPendingError();
}

StringExp& StringExp::operator=(const StringExp& other) {
  if (this == &other) {
    return *this;
  }
  String::assign(other);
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
  clearPendingError();
}

void StringExp::copyFields(const StringExp& other) {
  size_t slots = size_t(other.slotCount);
  fieldStarts = static_cast<uint64_t*>(copiedBlock(other.fieldStarts, slots * sizeof(uint64_t)));
  fieldLengths = static_cast<uint64_t*>(copiedBlock(other.fieldLengths, slots * sizeof(uint64_t)));
  fieldValues =
      static_cast<FieldValue*>(copiedBlock(other.fieldValues, slots * sizeof(FieldValue)));
  slotCount = other.slotCount;
  valueCached = static_cast<uint8_t*>(copiedBlock(other.valueCached, slots));
  separators = static_cast<char*>(copiedBlock(other.separators, other.separatorsCapacity));
  commentChars = static_cast<char*>(copiedBlock(other.commentChars, other.commentCharsCapacity));
  separatorsCapacity = other.separatorsCapacity;
  commentCharsCapacity = other.commentCharsCapacity;
  checkedFields = other.checkedFields;
  fieldCount = other.fieldCount;
  cursor = other.cursor;
  lineNumber = other.lineNumber;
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

}  // namespace Quendral

// StringExp: a String that also reads its text as lines of separated fields.
// It keeps a cursor on the current line, the positions of that line's fields
// and a cache of field values parsed as numbers. Every constructor clears the
// code, argumentIndex, minimum and maximum of ErrorState.
//
// Lines end at LF; a CR ends the fields of a line too, so CR LF texts read
// as their LF twins. The current line runs from `cursor` to its CR or LF (or
// the end of the text). Splitting it skips runs of separators; a field that
// begins with a double quote runs to the next double quote (or the line's
// end) without both quotes, and what follows a closing quote starts a new
// field unless it is a separator; a comment character outside quotes ends
// the line. With no separators a line is one field. Field indexes are
// 0-based.
//
// The checks raise errors of the Arguments domain: code, argumentIndex (the
// index + 1), lineNumber, an empty subject and, for the checks with a range,
// minimum and maximum (an integer range sign-extended, a double range as
// its bits). A missing field gives code 1 before anything else; a range
// whose minimum exceeds its maximum gives 3 (IntRange), 4 (UIntRange) or 5
// (DoubleRange); a field that is no number of the type gives 0x100 + type
// and one outside the range 0x200 + type (types: 1 char, 2 short, 3 long,
// 4 unsigned, 5 float; the number forms are String's parse forms). A
// passing check sets checkedFields to the index + 1 and code to 0; the
// numeric ones cache the value. The cache remembers the type that parsed
// it, so a getter of another type parses the field again.
//
// The line state is kept true to the text whatever changes it. The edit
// family below moves it with its edit; any other change of the text (the
// String and Buffer operations, a file read into it, an assignment) starts
// it again at the first line of the new text, split, as moveTo(0) does. It
// is brought up to date when it is next used, so no cursor or field ever
// lies past the text.
#ifndef CORE_STRING_EXP_H_
#define CORE_STRING_EXP_H_

#include <cstdint>

#include "core/string.h"

namespace Quendral {

// A range for the signed checks; by default the whole 32-bit range.
struct IntRange {
  int32_t minimum;
  int32_t maximum;
  IntRange();
  IntRange(int32_t minimum, int32_t maximum);
  // Width code 0: the 8-bit range, 1: the 16-bit range, any other: 32 bits.
  static IntRange ofWidth(uint8_t width);
};

// A range for the unsigned check; by default 0 to 2^64 - 1.
struct UIntRange {
  uint64_t minimum;
  uint64_t maximum;
  UIntRange();
  UIntRange(uint64_t minimum, uint64_t maximum);
  // Width code 0: up to 255, 1: up to 65535, any other: the whole range.
  static UIntRange ofWidth(uint8_t width);
};

// A range for the double check; by default plus and minus the largest
// finite double.
struct DoubleRange {
  double minimum;
  double maximum;
  DoubleRange();
  DoubleRange(double minimum, double maximum);
};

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
  // Copy and assignment alike: every byte of the text (embedded zeros
  // included), the delimiters and the line state, in new blocks.
  StringExp(const StringExp& other);
  StringExp& operator=(const StringExp& other);
  ~StringExp() override;

  uint32_t getFieldCount() const;
  uint32_t getCursor() const;
  uint32_t getLineNumber() const;
  uint32_t getCheckedFields() const;
  // The text of a field of the current line; empty when there is none.
  String field(uint32_t index) const;

  // Stores the separator characters (CR and LF dropped) and the comment
  // characters, then splits the current line again. Null stands for "".
  void setDelimiters(const char* separatorText, const char* commentText);
  // Reads the fields of the line that starts at the cursor.
  void splitLine();

  // Past the next LF, then split; false (nothing changed) when no line
  // follows: no LF, or one that ends the text.
  bool nextLine();
  // The cursor at offset, lineNumber counted from the LFs before it, then
  // split; past the end the cursor goes to the end and the result is false.
  bool moveTo(uint32_t offset);
  // The cursor count characters on, stopping at the line's end (false when
  // it had to stop), then split.
  bool skip(uint32_t count);
  // Cursor 0, lineNumber 1, no fields, no check passed; the same fields of
  // ErrorState cleared as by the constructors. emptyText: the text too.
  void reset(bool emptyText = false);

  // The String edits, keeping the line state sound: an edit before the
  // cursor moves it with its text (an erase across it brings it back to
  // the erase's position) and recounts lineNumber; an edit that reaches the
  // current line splits it again. Results are the String operations'.
  bool editChar(char c, uint32_t pos);
  bool editOverwrite(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos);
  bool editOverwrite(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos);
  bool editInsert(const char* text, uint32_t pos, uint32_t count, uint32_t srcPos);
  bool editInsert(const Buffer& other, uint32_t pos, uint32_t count, uint32_t srcPos);
  bool editErase(uint32_t pos, uint32_t count);

  // The field equals the text (code 1025, testedText set, when it differs).
  bool checkText(uint32_t index, const char* expected);
  bool checkText(uint32_t index, const String& expected);
  // The field exists (code 1).
  bool requireField(uint32_t index);
  // The line holds no field at index, so at most index fields (code 2). It
  // checks no field: checkedFields stays as it was.
  bool requireEnd(uint32_t index);
  // The field is a number of the type within the range.
  bool checkInt8(uint32_t index, const IntRange& range = IntRange::ofWidth(0));
  bool checkInt16(uint32_t index, const IntRange& range = IntRange::ofWidth(1));
  bool checkInt32(uint32_t index, const IntRange& range = IntRange());
  bool checkUnsigned64(uint32_t index, const UIntRange& range = UIntRange());
  // strtod over the whole field.
  bool checkDouble(uint32_t index, const DoubleRange& range = DoubleRange());

  // The cached value, after the check with the type's whole range when none
  // of that type is cached; 0 when the check fails.
  int8_t getInt8(uint32_t index);
  int16_t getInt16(uint32_t index);
  int32_t getInt32(uint32_t index);
  uint64_t getUnsigned64(uint32_t index);
  double getDouble(uint32_t index);

 protected:
  // The line state is what the text says of its current line: readers that
  // do not change the text bring it up to date too, hence mutable.
  mutable uint64_t* fieldStarts;
  mutable uint64_t* fieldLengths;
  mutable FieldValue* fieldValues;
  mutable uint64_t slotCount;
  mutable uint8_t* valueCached;
  char* separators;
  char* commentChars;
  uint32_t separatorsCapacity;
  uint32_t commentCharsCapacity;
  mutable uint32_t checkedFields;
  mutable uint32_t fieldCount;
  mutable uint32_t cursor;
  mutable uint32_t lineNumber;
  // The text's changeCount that the line state was derived from.
  mutable uint64_t linesChange;

 private:
  // The types of the checks, as the error codes number them.
  enum FieldType : uint8_t {
    charType = 1,
    shortType = 2,
    longType = 3,
    unsignedType = 4,
    floatType = 5
  };

  void setUpFields();
  void copyFields(const StringExp& other);
  void releaseFields();
  // The line state on the text as it is now: started again at the first
  // line when the text changed outside the edit family since it was made.
  void followText() const;
  // The line state made from the present text (after the edit family).
  void linesMade() const { linesChange = changeCount(); }
  void split() const;
  // Per-field arrays of n slots (at least one), zeroed.
  void resizeSlots(uint64_t n) const;
  void addField(uint32_t start, uint32_t length, uint32_t& count) const;
  uint32_t scanFields() const;
  bool isSeparator(uint8_t c) const;
  bool isComment(uint8_t c) const;
  // The offset of the CR or LF (or the end) that ends the line at pos.
  uint32_t lineEnd(uint32_t pos) const;
  void countLines() const;
  // What the edit family keeps of the text before an edit: where the
  // current line ended and the size.
  struct EditStart {
    uint32_t lineEnd;
    uint32_t size;
  };
  // The line state brought up to the text, then what it was like.
  EditStart beginEdit();
  // The line state after an edit at pos that removed and added bytes.
  void afterEdit(uint32_t pos, uint32_t removed, uint32_t added, const EditStart& before);
  // Records a failed check; the bounds only when given.
  bool fail(int32_t code, uint32_t index);
  bool failInRange(int32_t code, uint32_t index, uint64_t minimum, uint64_t maximum);
  bool pass(uint32_t index);
  bool passValue(uint32_t index, FieldType type, FieldValue value);
  bool checkSigned(uint32_t index, FieldType type, const IntRange& range);
  bool cachedAs(uint32_t index, FieldType type) const;
};

// The texts compared as textEquals does (up to their first zero bytes).
bool operator==(const StringExp& a, const StringExp& b);
bool operator!=(const StringExp& a, const StringExp& b);

}  // namespace Quendral

#endif  // CORE_STRING_EXP_H_

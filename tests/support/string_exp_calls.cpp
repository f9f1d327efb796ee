/*
 * Drives a StringExp through calls chosen by a byte string and compares its line state with one
 * computed afresh. runCalls makes one probe and loops: runCall decodes and makes a call,
 * lineStateFault rebuilds the expected state from the text, and a copy is compared with the
 * original. The read position is shared by reference between the loop and the Reader, so each call
 * starts where the last one stopped reading. The first fault ends the run and is reported with the
 * numbers of the calls that led to it.
 */
#include "tests/support/string_exp_calls.h"

#include <cstring>

namespace TestSupport {

using Quendral::Buffer;
using Quendral::DoubleRange;
using Quendral::IntRange;
using Quendral::String;
using Quendral::StringExp;
using Quendral::UIntRange;

namespace {

// Texts that give lines, fields, quotes, comments and numbers to read.
const char* const texts[] = {
    "",      "a",     "a b",   "\n",  "\r\n",     "x\ny\n", "\"q t\" u", ";c d",
    "12 -3", "4.5e1", "0x1f ", "nan", "1,2,,3\n", "  ",     "l4 ddd",    "\n\n\nz",
};
const size_t textCount = sizeof texts / sizeof texts[0];

// runCall picks from these two lists with a literal % 5 and % 3, so a change in their lengths has
// to be made there too.
const char* const separatorChoices[] = {"", " ", " ,", ",\n", "\t "};
const char* const commentChoices[] = {"", ";", "#;"};

// Turns bytes into arguments, advancing the caller's at. Past the end next() gives 0 and at stays
// put, so the last call still gets complete arguments. For a text of 10 characters position()
// ranges from 0 to 13; it draws on one byte, so it never exceeds 255.
struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t& at;

  uint8_t next() { return at < size ? bytes[at++] : 0; }
  // A position around the text: mostly inside it, sometimes past its end.
  uint32_t position(const StringExp& text) { return next() % (text.getSize() + 4); }
  uint32_t count() { return next() % 8; }
  const char* text() { return texts[next() % textCount]; }
};

std::string number(uint64_t value) {
  return std::to_string(value);
}

}  // namespace

LineProbe::LineProbe() {}

LineProbe::LineProbe(const LineProbe& other) : StringExp(other) {}

LineProbe& LineProbe::operator=(const LineProbe& other) {
  StringExp::operator=(other);
  return *this;
}

std::string LineProbe::lineStateFault() const {
  uint32_t at = getCursor();  // brings the line state up to date
  if (at > size) {
    return "cursor " + number(at) + " past the text of " + number(size);
  }
  uint32_t lines = 1;
  for (uint32_t i = 0; i < at; ++i) {
    lines += data[i] == '\n' ? 1 : 0;
  }
  if (lines != lineNumber) {
    return "line number " + number(lineNumber) + " at a cursor on line " + number(lines);
  }
  if (fieldCount > slotCount) {
    return number(fieldCount) + " fields in " + number(slotCount) + " slots";
  }
  LineProbe fresh;
  // Hands over only the String part, so that fresh works out its fields from the text and not from
  // this object's state. The delimiters go in before moveTo, because the expected fields depend on
  // them.
  fresh.String::assign(static_cast<const String&>(*this));
  fresh.setDelimiters(separators, commentChars);
  fresh.moveTo(at);
  // Construction and reset leave the first line unsplit: no fields yet.
  bool unsplit = at == 0 && fieldCount == 0;
  if (fresh.fieldCount != fieldCount && !unsplit) {
    return number(fieldCount) + " fields where the text has " + number(fresh.fieldCount);
  }
  for (uint32_t i = 0; i < fieldCount; ++i) {
    // Bounds come before the comparison, so a field reaching outside the text is reported as such.
    if (fieldStarts[i] + fieldLengths[i] > size) {
      return "field " + number(i) + " past the text";
    }
    if (fieldStarts[i] != fresh.fieldStarts[i] || fieldLengths[i] != fresh.fieldLengths[i]) {
      return "field " + number(i) + " is not the text's";
    }
    const FieldValue& value = fieldValues[i];
    bool same = true;
    // The tag tells which getter filled the cache, and the same getter on fresh must agree. The
    // narrow types are compared after a cast to their own width; a tag outside 1 to 5 is not
    // compared.
    switch (valueCached[i]) {
      case 1:
        same = int8_t(value.integer) == fresh.getInt8(i);
        break;
      case 2:
        same = int16_t(value.integer) == fresh.getInt16(i);
        break;
      case 3:
        same = value.integer == fresh.getInt32(i);
        break;
      case 4:
        same = value.unsignedInteger == fresh.getUnsigned64(i);
        break;
      case 5:
        same = value.real == fresh.getDouble(i);
        break;
      default:
        break;
    }
    if (!same) {
      return "the cached value of field " + number(i) + " is not the text's";
    }
  }
  return "";
}

bool runCall(LineProbe& probe, const uint8_t* bytes, size_t size, size_t& at, std::string& log) {
  if (at >= size) {
    return false;
  }
  Reader in{bytes, size, at};
  // Byte 37 gives 37 % 32 = 5, a setDelimiters call; only a remainder of 31 reaches the default
  // case. The number is logged before the call is made.
  uint8_t call = in.next() % 32;
  log += number(call) + " ";
  switch (call) {
    // The line machinery.
    case 0:
      probe.nextLine();
      break;
    case 1:
      probe.moveTo(in.position(probe));
      break;
    case 2:
      probe.skip(in.count());
      break;
    case 3:
      probe.splitLine();
      break;
    case 4:
      probe.reset(in.next() % 2 == 1);
      break;
    case 5: {
      // C++ leaves the evaluation order of arguments open; the local makes sure the separator byte
      // is read before the comment byte.
      const char* separators = separatorChoices[in.next() % 5];
      probe.setDelimiters(separators, commentChoices[in.next() % 3]);
      break;
    }
    // The edit family.
    case 6:
      // A quarter of the byte values passes a NUL; the others take a second byte to choose a, b or
      // c.
      probe.editChar(char(in.next() % 4 == 0 ? 0 : 'a' + in.next() % 3), in.position(probe));
      break;
    case 7: {
      uint32_t pos = in.position(probe);
      const char* text = in.text();
      probe.editOverwrite(text, pos, in.count(), in.count());
      break;
    }
    case 8: {
      uint32_t pos = in.position(probe);
      const char* text = in.text();
      probe.editInsert(text, pos, in.count(), in.count());
      break;
    }
    case 9: {
      uint32_t pos = in.position(probe);
      probe.editErase(pos, in.count());
      break;
    }
    case 10: {
      uint32_t pos = in.position(probe);
      String source(in.text());
      probe.editInsert(source, pos, in.count(), in.count());
      break;
    }
    case 11: {
      uint32_t pos = in.position(probe);
      String source(in.text());
      probe.editOverwrite(source, pos, in.count(), in.count());
      break;
    }
    // The readers.
    case 12: {
      uint32_t index = in.count();
      probe.checkText(index, in.text());
      break;
    }
    case 13:
      probe.getInt32(in.count());
      break;
    case 14:
      probe.getUnsigned64(in.count());
      break;
    case 15:
      probe.getDouble(in.count());
      break;
    case 16:
      probe.checkInt8(in.count(), IntRange(-5, 50));
      break;
    case 17:
      probe.checkUnsigned64(in.count(), UIntRange(1, 100));
      break;
    case 18:
      probe.checkDouble(in.count(), DoubleRange(-1, 1));
      break;
    case 19:
      probe.field(in.count());
      break;
    // Changes of the text outside the edit family.
    case 20:
      probe.setLength(in.position(probe));
      break;
    case 21:
      probe.append(in.text());
      break;
    case 22:
      probe.assign(in.text());
      break;
    case 23: {
      uint32_t pos = in.position(probe);
      // The qualified name selects String's own erase, even where StringExp has one of that name.
      probe.String::erase(pos, in.count());
      break;
    }
    case 24: {
      uint32_t pos = in.position(probe);
      const char* text = in.text();
      probe.insertText(text, pos, 0, 0);
      break;
    }
    case 25: {
      uint32_t pos = in.position(probe);
      probe.setCharAt(char('A' + in.next() % 3), pos);
      break;
    }
    case 26:
      if (in.next() % 2 == 0) {
        probe.empty();
      } else {
        probe.clear();
      }
      break;
    case 27: {
      uint32_t pos = in.position(probe);
      const char* text = in.text();
      probe.overwriteText(text, pos, 0, 0);
      break;
    }
    case 28:
      probe.dropTail(in.count());
      probe.setLength(probe.getSize());
      break;
    case 29:
      probe.toLower();
      probe.prepend(in.text());
      break;
    // Copies.
    case 30: {
      // Goes through the copy constructor and then the assignment, after which probe must still
      // pass the check.
      LineProbe copy(probe);
      probe = copy;
      break;
    }
    default: {
      // The source has its own text, delimiters and current line, so the assignment meets state
      // unrelated to what probe held.
      LineProbe other;
      other.assign(in.text());
      other.setDelimiters(" ", ";");
      other.nextLine();
      probe = other;
      break;
    }
  }
  return true;
}

std::string runCalls(const uint8_t* bytes, size_t size) {
  LineProbe probe;
  probe.setDelimiters(" ", ";");
  std::string log;
  size_t at = 0;
  while (runCall(probe, bytes, size, at, log)) {
    std::string fault = probe.lineStateFault();
    if (!fault.empty()) {
      return "after the calls " + log + ": " + fault;
    }
    // Copying is tried after every call, and so in each state the sequence reaches.
    LineProbe copy(probe);
    if (std::memcmp(copy.dataAt(0), probe.dataAt(0), probe.getSize()) != 0 ||
        copy.getSize() != probe.getSize() || copy.getCursor() != probe.getCursor()) {
      return "after the calls " + log + ": a copy differs";
    }
  }
  return "";
}

}  // namespace TestSupport

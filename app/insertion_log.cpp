#include "app/insertion_log.h"

#include "core/console.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "platform/platform.h"

namespace Quendral {

const char logName[] = "log.txt";

namespace {

bool isControl(char c) {
  return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F;
}

bool hasControl(const String& name) {
  for (uint32_t i = 0; i < name.getSize(); i++) {
    if (isControl(name.charAt(i)))
      return true;
  }
  return false;
}

void appendEntry(String& text, const IsoFileEntry& entry) {
  uint8_t style = 2;  // "0x" and capital digits
  uint8_t digits = 8;
  text.appendHex(HexSpec(entry.offset, style, digits)).append("\t");
  text.appendHex(HexSpec(entry.size, style, digits)).append("\t");
  const String& name = entry.path->pathText();
  if (hasControl(name))
    appendCaretName(text, name);
  else
    text.append(name);
  if (entry.replaced == 1)
    text.append("\t(replaced)");
  text.appendNewline();
}

// Room for the whole text with every file marked replaced: a line is at
// most the two numbers, two tabs, the path (each character two at most), the
// mark and the line end.
uint32_t textLength(const IsoFileTable& table, uint32_t header) {
  uint64_t length = header;
  for (uint32_t i = 0; i < table.getCount(); i++) {
    const IsoFileEntry& entry = table.entry(i);
    uint32_t addressDigits = entry.offset > 0xFFFFFFFFu ? 16 : 8;
    length += 2 + addressDigits + 1 + 2 + 8 + 1 + 2 * entry.path->pathText().getSize() + 2 + 11;
  }
  return length < 0xFFFFFFFFu ? uint32_t(length) : 0xFFFFFFFEu;
}

const char header[] = "#File addr\t#File size\t#File name\r\n\r\n";

}  // namespace

void appendCaretName(String& text, const String& name) {
  for (uint32_t i = 0; i < name.getSize(); i++) {
    char c = name.charAt(i);
    if (isControl(c)) {
      char caret[3] = {'^', char(c ^ 0x40), 0};
      text.append(caret);
    } else {
      char one[2] = {c, 0};
      text.append(one);
    }
  }
}

Dir logPath(const RunObjects& run) {
  Dir log(run.logFolder);
  log.setFileName(logName);
  return log;
}

uint32_t insertionLogRoom(const IsoFileTable& table) {
  return textLength(table, sizeof header - 1);
}

// The log goes to its file in pieces of about this many bytes: a text of
// 50,000 lines held whole cost the run a page fault for each of its pages.
const uint32_t logPiece = 65536;

bool writeInsertionLog(RunObjects& run, IsoFileTable& table) {
  Dir logFile = logPath(run);
  // A block for a piece and the line that ends it, or for the whole text
  // when the room made for it is shorter (a short log touches no more pages
  // than it fills).
  uint32_t room = run.logPlace.room();
  String text;
  text.setLength(room != 0 && room < 2 * logPiece ? room : 2 * logPiece);
  text.empty();  // keeps the block
  text.append(header);
  bool written = run.logPlace.rewind();
  for (uint32_t i = 0; written && i < table.getCount(); i++) {
    appendEntry(text, table.entry(i));
    if (text.getSize() >= logPiece) {
      written = run.logPlace.writePiece(text.text(), text.getSize());
      text.empty();
    }
  }
  written =
      written && run.logPlace.writePiece(text.text(), text.getSize()) && run.logPlace.finish();
  if (!written) {
    setFileError(FileError::cannotWrite, logFile.pathText().text());
    return checkError();
  }
  ErrorState.code = noError;
  text.clear();
  table.release();
  print(sentence(Message::allInserted, run.imagePath.fileName().pathText()));
  return true;
}

}  // namespace Quendral

#include "app/insertion_log.h"

#include "core/console.h"
#include "error/error_state.h"
#include "files/file_txt.h"

namespace Quendral {

namespace {

void appendEntry(String& text, const IsoFileEntry& entry) {
  uint8_t style = 2;  // "0x" and capital digits
  uint8_t digits = 8;
  text.appendHex(HexSpec(entry.offset, style, digits)).append("\t");
  text.appendHex(HexSpec(entry.size, style, digits)).append("\t");
  text.append(entry.path->pathText());
  if (entry.replaced == 1)
    text.append("\t(replaced)");
  text.appendNewline();
}

// Room for the whole text, so that the lines are added without one
// reallocation each: a line is at most the two numbers, two tabs, the path,
// the mark and the line end.
uint32_t textLength(const IsoFileTable& table, uint32_t header) {
  uint64_t length = header;
  for (uint32_t i = 0; i < table.getCount(); i++) {
    const IsoFileEntry& entry = table.entry(i);
    uint32_t addressDigits = entry.offset > 0xFFFFFFFFu ? 16 : 8;
    length += 2 + addressDigits + 1 + 2 + 8 + 1 + entry.path->pathText().getSize() + 2;
    if (entry.replaced == 1)
      length += 11;
  }
  return length < 0xFFFFFFFFu ? uint32_t(length) : 0xFFFFFFFEu;
}

}  // namespace

bool writeInsertionLog(RunObjects& run, IsoFileTable& table) {
  FileTxt log("log.txt", false, detect);
  const char header[] = "#File addr\t#File size\t#File name\r\n\r\n";
  String& text = log.asString();
  text.setLength(textLength(table, sizeof header - 1));
  text.empty();  // keeps the block
  text.append(header);
  for (uint32_t i = 0; i < table.getCount(); i++)
    appendEntry(text, table.entry(i));
  log.save(0, 0);
  if (!checkError())
    return false;
  text.clear();
  table.release();
  print(beginLine(emptyString, "\nAll the files have been inserted into the ")
            ->append(run.imageFile.fileName().pathText())
            .append(" file!"));
  return true;
}

}  // namespace Quendral

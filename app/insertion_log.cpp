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
  if (entry.replaced == 1) text.append("\t(replaced)");
  text.appendNewline();
}

}  // namespace

bool writeInsertionLog(RunObjects& run, IsoFileTable& table) {
  FileTxt log("log.txt", false, detect);
  String& text = log.asString();
  text.append("#File addr\t#File size\t#File name\r\n\r\n");
  for (uint32_t i = 0; i < table.getCount(); i++) appendEntry(text, table.entry(i));
  log.save(0, 0);
  if (!checkError()) return false;
  text.clear();
  table.release();
  print(beginLine(emptyString, "\nAll the files have been inserted into the ")
            ->append(run.imageFile.fileName().pathText())
            .append(" file!"));
  return true;
}

}  // namespace Quendral

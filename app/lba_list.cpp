/*
 * Turns the file table, as it stands after the run, into two texts sorted by LBA: a tab-separated
 * list and a C header of defines. LbaLists::prepare must come before the run changes the table: it
 * copies each record's offset and size into before and makes the output files ready. save then
 * compares the changed table with those copies, entry by entry at the same position, so no entry
 * may be added or reordered in between.
 */
#include "app/lba_list.h"

#include <algorithm>
#include <set>

#include "app/insertion_log.h"
#include "app/iso9660.h"
#include "app/output_file.h"
#include "core/console.h"
#include "error/error_state.h"

namespace Quendral {

namespace {

const uint32_t sectorSize = Iso9660::sectorSize;

// The table's records by LBA, each sector's in the order of the tree.
std::vector<uint32_t> byLba(const IsoFileTable& table) {
  std::vector<uint32_t> order(table.getCount());
  for (uint32_t i = 0; i < order.size(); i++)
    order[i] = i;
  // Sorting positions instead of entries leaves the table as it is and keeps each index valid for
  // before; the stable sort keeps table order among equal offsets.
  std::stable_sort(order.begin(), order.end(), [&table](uint32_t a, uint32_t b) {
    return table.entry(a).offset < table.entry(b).offset;
  });
  return order;
}

uint64_t sectorsOf(uint32_t size) {
  // Rounds up in 64 bits, as a size near 4 GiB would overflow in 32: 0 bytes give 0 sectors, 2048
  // give 1, 2049 give 2.
  return (uint64_t(size) + sectorSize - 1) / sectorSize;
}

const char* statusOf(const IsoFileEntry& entry, const RecordBefore& before) {
  // The first test that fits wins, so a file both moved and grown is moved. From 3000 bytes (2
  // sectors), 4096 is resized and 4097 (3 sectors) is grown; a file that shrinks in place is
  // resized.
  if (entry.replaced != 1)
    return "kept";
  if (entry.offset != before.offset)
    return "moved";
  if (sectorsOf(entry.size) > sectorsOf(before.size))
    return "grown";
  return entry.size == before.size ? "replaced" : "resized";
}

// A C name made of the path: letters made capitals, every character that is
// no letter, digit or _ made _.
std::string macroName(const String& path) {
  // DATA\A.BIN becomes DATA_A_BIN and 1ST.BIN becomes F_1ST_BIN; an empty path gives F_.
  std::string name;
  for (uint32_t i = 0; i < path.getSize(); i++) {
    char c = path.charAt(i);
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
    bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name += kept ? c : '_';
  }
  if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
    name = "F_" + name;
  return name;
}

}  // namespace

String lbaListText(const IsoFileTable& table, const std::vector<RecordBefore>& before) {
  String text("LBA\tsectors\tsize\tsize before\tstatus\tpath\r\n");
  for (uint32_t index : byLba(table)) {
    const IsoFileEntry& entry = table.entry(index);
    text.appendUnsigned64(entry.offset / sectorSize)
        .append("\t")
        .appendUnsigned64(sectorsOf(entry.size))
        .append("\t")
        .appendUnsigned64(entry.size)
        .append("\t")
        .appendUnsigned64(before[index].size)
        .append("\t")
        .append(statusOf(entry, before[index]))
        .append("\t");
    appendCaretName(text, entry.path->pathText());
    text.appendNewline();
  }
  return text;
}

String lbaHeaderText(const IsoFileTable& table, const std::vector<RecordBefore>& before,
                     const String& headerName) {
  std::string guard = macroName(headerName);
  String text(
      "/* The files of the image by LBA (sector = byte address / 2048), as Discgraft "
      "left them. */\r\n#ifndef ");
  text.append(guard.c_str()).append("\r\n#define ").append(guard.c_str()).append("\r\n");
  std::set<std::string> taken;
  for (uint32_t index : byLba(table)) {
    const IsoFileEntry& entry = table.entry(index);
    std::string name = macroName(entry.path->pathText());
    // Different paths can give one name: A.BIN and A_BIN both give A_BIN, so the later one in LBA
    // order becomes A_BIN_2.
    std::string unique = name;
    for (uint32_t n = 2; taken.count(unique) != 0; n++)
      unique = name + "_" + std::to_string(n);
    taken.insert(unique);
    text.append("\r\n/* ");
    // The path as a comment: caret notation keeps it on its line, and no
    // "*/" in it can end the comment.
    String path;
    appendCaretName(path, entry.path->pathText());
    for (uint32_t i = 0; i + 1 < path.getSize(); i++) {
      if (path.charAt(i) == '*' && path.charAt(i + 1) == '/')
        path.setCharAt('?', i + 1);
    }
    text.append(path).append(", ").append(statusOf(entry, before[index])).append(" */\r\n");
    text.append("#define ").append(unique.c_str()).append("_LBA ");
    text.appendUnsigned64(entry.offset / sectorSize).appendNewline();
    text.append("#define ").append(unique.c_str()).append("_SECTORS ");
    text.appendUnsigned64(sectorsOf(entry.size)).appendNewline();
    text.append("#define ").append(unique.c_str()).append("_SIZE ");
    text.appendUnsigned64(entry.size).appendNewline();
  }
  text.append("\r\n#endif\r\n");
  return text;
}

LbaLists::LbaLists() {}

LbaLists::~LbaLists() {}

bool LbaLists::prepare(const RunObjects& run, const IsoFileTable& table) {
  const String* asked[2] = {&run.options.lbaList, &run.options.lbaHeader};
  if (asked[0]->getSize() == 0 && asked[1]->getSize() == 0)
    return true;  // no list asked for: nothing to note
  before.resize(table.getCount());
  for (uint32_t i = 0; i < table.getCount(); i++)
    before[i] = RecordBefore{table.entry(i).offset, table.entry(i).size};
  for (int i = 0; i < 2; i++) {
    if (asked[i]->getSize() == 0)
      continue;
    Dir path(Platform::argumentPath(asked[i]->text()), false, file);
    if (!prepareOutput(places[i], path.pathText())) {
      // Either every file asked for is ready or none is: when the header's fails, the list's is
      // given up.
      places[0].discard();
      return false;
    }
  }
  return true;
}

bool LbaLists::save(const IsoFileTable& table) {
  for (int i = 0; i < 2; i++) {
    // A place without a temporary path has no list to write.
    if (places[i].temporaryPath().getSize() == 0)
      continue;
    Dir shown(places[i].finalPath(), file);
    String text = i == 1 ? lbaHeaderText(table, before, shown.fileName().pathText())
                         : lbaListText(table, before);
    if (!saveOutput(places[i], text.text(), text.getSize())) {
      // When the list fails, the header is not tried and its place is given up; when the header
      // fails, the list already has its name.
      places[1].discard();
      return false;
    }
  }
  return true;
}

}  // namespace Quendral

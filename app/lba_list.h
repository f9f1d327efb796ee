// The LBA lists that --lba-list and --lba-header ask for: every image file
// by its sector, for the hackers who rebuild a game's own tables of sectors.
//
// --lba-list FILE: tab-separated, CR LF line ends, a header line, then one
// line per file record sorted by LBA (records of one sector in the order of
// the image's tree): its LBA (the decimal sector, byte address / 2048), its
// sectors, its size, its size before the run, its status (kept, replaced,
// resized; grown: it takes more sectors than before; moved: it lies in
// other sectors) and its image path (control characters in caret notation, as in
// log.txt).
//
// --lba-header FILE.h: the same as C #defines, NAME_LBA, NAME_SECTORS and
// NAME_SIZE, NAME made from the path (each character that is no letter,
// digit or _ made _, letters made capitals, F_ before a leading digit, _2,
// _3 ... after a name taken already).
#ifndef DISCGRAFT_APP_LBA_LIST_H
#define DISCGRAFT_APP_LBA_LIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/iso_file_table.h"
#include "app/run_objects.h"
#include "core/string.h"
#include "files/temporary_file.h"

namespace Quendral {

// A record as the image held it before the run.
struct RecordBefore {
  uint64_t offset;
  uint32_t size;
};

// The texts, from the table after the run and each record before it.
String lbaListText(const IsoFileTable& table, const std::vector<RecordBefore>& before);
String lbaHeaderText(const IsoFileTable& table, const std::vector<RecordBefore>& before,
                     const String& headerName);

class LbaLists {
 public:
  LbaLists();
  ~LbaLists();

  // Before the first write of the run: each file asked for gets a new file
  // beside it (FILE.tmp, or FILE.tmp1 ... FILE.tmp99 when taken), which the
  // lists are written to. Notes where the table's records lie. False
  // after showing why a file cannot be made.
  bool prepare(const RunObjects& run, const IsoFileTable& table);
  // After the run: writes each list, which then takes its name. False after
  // showing why one could not be written.
  bool save(const IsoFileTable& table);

 private:
  LbaLists(const LbaLists&);
  LbaLists& operator=(const LbaLists&);

  // The list's file and the header's, in that order.
  TemporaryFile places[2];
  std::vector<RecordBefore> before;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_LBA_LIST_H

#ifndef DISCGRAFT_APP_REPLACEMENT_PLAN_H
#define DISCGRAFT_APP_REPLACEMENT_PLAN_H

#include <cstdint>
#include <vector>

#include "app/file_growth.h"
#include "app/iso_file_table.h"
#include "app/run_objects.h"

namespace Quendral {

// The table entries of one image file: one per extent, in the file's order.
typedef std::vector<uint32_t> ImageFileExtents;

// One host file that the run writes, and the image files it replaces: the
// file of that path in each volume of the image (a dual-layer disc's image
// may hold the path in both).
struct PlannedFile {
  String hostPath;  // the host file as the walk found it
  Dir shownPath;    // its path below the host root, as the progress line shows it
  std::vector<ImageFileExtents> targets;
  uint64_t size;  // the host file's length when it was checked
  // One per target when one of them grows past its last sector or moves.
  std::vector<TargetMove> moves;
};

typedef std::vector<PlannedFile> ReplacementPlan;

// The key of an image file for a path below the host root: a to z made
// capitals.
void makeImageKey(const Dir& relativePath, String& key);

// Makes the log's place ready (RunObjects::logPlace: the current folder
// held open, the new log's file created there, log.txt neither a folder nor
// held), then walks the whole host tree and checks every host file before
// anything is written: it can be opened for reading and is an ordinary file, its path
// names an image file that lies inside the image, it fits, and no other host
// file names the same image file. Every folder or name the walk cannot take
// is a problem too. Each problem is shown in walk order; after the last one
// the run waits for a key once and false is returned. With `sizes` (the
// sizes follow the host files) a file may grow up to the end of its last
// sector, and its UDF record must be able to take the new size. A check
// (RunOptions::checkOnly) shows each host file's verdict instead of the
// problems, and a summary. A host path names an image file by its ISO 9660
// name or by one of its other `names`; one that names two files is a problem.
struct SizeRecords;
class ExtractorNames;
bool planReplacement(RunObjects& run, const IsoFileTable& table, const SizeRecords* sizes,
                     const ExtractorNames& names, ReplacementPlan& plan);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_REPLACEMENT_PLAN_H

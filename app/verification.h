// --verify: after the writes, the image is read back and checked against
// what the run meant to write. The catalogue is scanned anew, and each
// replaced file is read through the primary tree's records and compared
// with its host file; its Joliet records and UDF File Entries must record
// the same length. In a raw image every written sector must match its EDC
// and ECC; one that did not before the run is reported as damaged before,
// not as mended.
#ifndef DISCGRAFT_APP_VERIFICATION_H
#define DISCGRAFT_APP_VERIFICATION_H

#include <cstdint>

#include "app/catalogue.h"
#include "app/iso_file_table.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "disc/change_record.h"

namespace Quendral {

struct VerifyCount {
  VerifyCount() : files(0), sectors(0), damagedBefore(0) {}
  uint32_t files;          // host files read back
  uint64_t sectors;        // raw sectors checked
  uint64_t damagedBefore;  // of them, those whose EDC or ECC did not match before the run
};

// Checks every written raw sector. False after showing the first one that
// does not match (or a failed read); the sectors damaged before the run
// are shown and counted.
bool verifySectors(RunObjects& run, const ChangeRecord& record, VerifyCount& count);

// Reads each planned file back through the image's trees. False after
// showing the first mismatch, with its path and first differing byte.
bool verifyFiles(RunObjects& run, DirLevel* dirStack, const IsoFileTable& table,
                 const ReplacementPlan& plan, VerifyCount& count);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_VERIFICATION_H

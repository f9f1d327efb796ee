#ifndef DISCGRAFT_APP_REPLACEMENT_H
#define DISCGRAFT_APP_REPLACEMENT_H

#include "app/iso_file_table.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"

namespace Quendral {

// Bytes copied from a host file into the image at a time.
const uint32_t chunkSize = 1048576;

// Writes every planned host file over its image file, in place and in the
// plan's order, and marks its entry. On false the run ends with status 1; the
// reason has been shown.
bool replaceFiles(RunObjects& run, IsoFileTable& table, const ReplacementPlan& plan);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_REPLACEMENT_H

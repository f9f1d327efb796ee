// The --map file of a run: the picture of the image's sector map, drawn
// once the run has done its work (or, in a check, once the plan is made).
#ifndef DISCGRAFT_APP_MAP_FILE_H
#define DISCGRAFT_APP_MAP_FILE_H

#include <cstdint>
#include <vector>

#include "app/iso_file_table.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "disc/udf_reader.h"

namespace Quendral {

// Whether the map's path can take the picture: it is no folder and its
// folder exists. False after showing why (before anything is written).
bool checkMapPath(RunObjects& run);

// What the plan does to each catalogue entry, as FileMark values.
std::vector<uint8_t> planMarks(const IsoFileTable& table, const ReplacementPlan& plan);

// Draws the map and saves it; false after showing why it could not be.
bool writeMapFile(RunObjects& run, const IsoFileTable& table, const UdfScan* udf,
                  const ReplacementPlan& plan);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_MAP_FILE_H

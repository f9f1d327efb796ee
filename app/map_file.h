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

// Makes the map's file ready (RunObjects::mapPlace) before anything is
// written: its path is no folder, its folder exists and takes the new file.
// False after showing why not.
bool prepareMapFile(RunObjects& run);

// What the plan does to each catalogue entry, as FileMark values.
std::vector<uint8_t> planMarks(const IsoFileTable& table, const ReplacementPlan& plan);

// Draws the map and saves it to the file made ready; false after showing
// why it could not be.
bool writeMapFile(RunObjects& run, const IsoFileTable& table, const UdfScan* udf,
                  const ReplacementPlan& plan);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_MAP_FILE_H

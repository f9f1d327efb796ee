// The writes of the files that grow into the sectors after them or move:
// what goes before the copy of the host files (the moved files' entries
// take their new place, the donor its new size, a raw image's new sectors
// their headers) and after it (the UDF partition raised, the report).
#ifndef DISCGRAFT_APP_FILE_MOVES_H
#define DISCGRAFT_APP_FILE_MOVES_H

#include "app/iso_file_table.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "app/size_update.h"

namespace Quendral {

// Whether what the plan decided can be written (the UDF partition can be
// raised where moved data needs it) and the report's file is made ready
// (RunObjects::reportPlace); false after showing why. Before any write.
bool checkMoves(RunObjects& run, const SizeRecords& sizes);

// The report's file: relocations.txt, or the name --report gives, in the
// log's folder.
Dir reportPath(const RunObjects& run);
// Whether the run may write the report: with -u, or --report.
bool mayWriteReport(const RunObjects& run);

// Before the copy. False after showing why a write failed.
bool prepareMoves(RunObjects& run, IsoFileTable& table, const ReplacementPlan& plan,
                  const SizeRecords& sizes);

// After the sizes: the UDF partition takes the sectors moved data uses past
// its end; the moves are shown. False after showing why a write failed.
bool finishMoves(RunObjects& run, const SizeRecords& sizes);

// The report in the log's folder, with the run's other outputs once every
// write and the read-back have succeeded. False after showing why it could
// not be written.
bool writeReport(RunObjects& run);

// Shows the line of each grown or moved file (a check's too).
void printMoves(const RunObjects& run);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_FILE_MOVES_H

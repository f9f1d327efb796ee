#ifndef DISCGRAFT_APP_INSERTION_LOG_H
#define DISCGRAFT_APP_INSERTION_LOG_H

#include "app/iso_file_table.h"
#include "app/run_objects.h"

namespace Quendral {

// Writes log.txt in the current directory: every image file with its
// address, size and path, the replaced ones marked. Then releases the table
// and prints the closing sentence. False when the log cannot be written (the
// reason has been shown).
bool writeInsertionLog(RunObjects& run, IsoFileTable& table);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_INSERTION_LOG_H

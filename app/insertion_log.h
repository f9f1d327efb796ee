#ifndef DISCGRAFT_APP_INSERTION_LOG_H
#define DISCGRAFT_APP_INSERTION_LOG_H

#include "app/iso_file_table.h"
#include "app/run_objects.h"

namespace Quendral {

// The log's name, in the folder the run started in.
extern const char logName[];

// The log's path: logName in the folder the run started in.
Dir logPath(const RunObjects& run);

// Writes log.txt in the folder the run started in: every image file with its
// address, size and path, the replaced ones marked; a control character of a
// name is written in caret notation (TAB as ^I, CR as ^M, LF as ^J), so that
// no name breaks a field or a line. The log is written to the new file that
// the plan made beside it (RunObjects::logPlace), which then takes the name
// log.txt: a link named log.txt is replaced, not followed, and a failed write
// leaves the old log.txt as it was. Then releases
// the table and prints the closing sentence. False when the log cannot be
// written (the reason has been shown).
bool writeInsertionLog(RunObjects& run, IsoFileTable& table);

// Appends the name with each control character in caret notation.
void appendCaretName(String& text, const String& name);

// The most bytes the log of the table can take, every file marked replaced.
uint32_t insertionLogRoom(const IsoFileTable& table);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_INSERTION_LOG_H

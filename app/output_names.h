// Each file a run writes under a name of its own. Every output takes its
// name by a rename at the end of the run, which replaces whatever holds the
// name: two outputs given one file would leave the last one only, an output
// given the image would replace the image, and one given a path inside the
// host folder would become a host file of the next run (or of this one).
// Such a run is refused before anything is made or written.
//
// Two paths name one file as the system sees them: by the file's identity
// where it exists (another spelling, a link), else by the identity of the
// folder and the name in it (on Windows letter case aside).
#ifndef DISCGRAFT_APP_OUTPUT_NAMES_H
#define DISCGRAFT_APP_OUTPUT_NAMES_H

#include "app/run_objects.h"
#include "core/string.h"

namespace Quendral {

// Whether the two paths of files name one file.
bool namesOneFile(const String& first, const String& second);

// Whether the path lies inside the folder (at any depth), as the system
// reaches them.
bool liesInside(const String& path, const String& folder);

// False after showing why, with the "File" line of the path: two outputs
// share a file, or an output is the image or lies in the host folder. The
// log and the report of moves go to the folder the run starts in, which may
// be the host folder.
bool checkOutputNames(const RunObjects& run);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_OUTPUT_NAMES_H

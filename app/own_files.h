// The run's own files that the walk of the host tree meets when the run
// starts inside it: the new files it holds then (the log's, the map's, the
// report's), and the log and the report of moves it writes at its end, which
// an earlier run may have left there.
#ifndef DISCGRAFT_APP_OWN_FILES_H
#define DISCGRAFT_APP_OWN_FILES_H

#include <vector>

#include "app/run_objects.h"
#include "core/string.h"
#include "platform/platform.h"

namespace Quendral {

class OwnFiles {
 public:
  enum Kind {
    notOwn,
    heldFile,  // a new file the run holds: by its identity
    runLog,    // log.txt where the run writes it: by its folder and name
    runReport  // the report of moves (when the run may write one), so too
  };
  // Once the log's place is made ready.
  explicit OwnFiles(const RunObjects& run);
  // What the host file is to the run. `opened`, when given, is its identity
  // as the walk's open of it found it; else its path is asked.
  Kind kindOf(const String& hostPath, const Platform::DirectoryId* opened) const;
  // The words that name an output of the kind, as a reason.
  static String reasonOf(Kind kind);

 private:
  struct Output {
    Kind kind;
    Platform::DirectoryId folder;
    String name;
  };
  void note(Kind kind, const String& path);

  const RunObjects& run;
  std::vector<Output> outputs;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_OWN_FILES_H

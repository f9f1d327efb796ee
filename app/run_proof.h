// What --patch, --hash and --verify add to a run: before the first write,
// the record of every byte the run changes (with the bytes it held) and the
// patch's temporary file; after the last, the read-back, the one read of
// the whole image for the checksums and the patch, and the lines that tell
// their outcome.
#ifndef DISCGRAFT_APP_RUN_PROOF_H
#define DISCGRAFT_APP_RUN_PROOF_H

#include <memory>

#include "app/catalogue.h"
#include "app/iso_file_table.h"
#include "app/patch_file.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "disc/change_record.h"
#include "files/temporary_file.h"
#include "platform/platform.h"

namespace Quendral {

class RunProof {
 public:
  explicit RunProof(RunObjects& run);
  ~RunProof();

  // Whether the options ask for anything of this.
  bool wanted() const;
  // Everything that can refuse the run before its first write: the file
  // that keeps the old bytes, the patch's temporary file. False after
  // showing why.
  bool prepare();
  // After the writes: the read-back, the checksums and the patch, in that
  // order. False after showing why; the patch is gone then.
  bool conclude(DirLevel* dirStack, const IsoFileTable& table, const ReplacementPlan& plan);
  // The run failed after conclude(): the patch is removed.
  void abandon();
  // -n with --hash: the checksums of the image as it is. (A check calls
  // prepare() too, and writes nothing: what it made goes with the object.)
  bool showChecksums();

 private:
  RunProof(const RunProof&);
  RunProof& operator=(const RunProof&);
  bool makeSpill();
  void closeSpill();

  RunObjects& run;
  TemporaryFile spillPlace;  // the file that keeps the old bytes, in the log's folder
  Platform::Handle spill;    // that file, open for reading and writing
  std::unique_ptr<ChangeRecord> record;
  PatchFile patch;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_RUN_PROOF_H

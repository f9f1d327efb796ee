#include "app/run_proof.h"

#include <cstdio>

#include "app/image_pass.h"
#include "app/output_file.h"
#include "app/verification.h"
#include "core/console.h"
#include "error/error_state.h"
#include "error/messages.h"

namespace Quendral {

namespace {

const char spillBase[] = "discgraft-old";

// A refusal of the patch's name: its "File" line and one sentence.
bool refusePatch(const String& path, Message why) {
  print(sentence(Message::fileLine, path));
  print(sentence(why));
  waitForKey();
  return false;
}

// The progress line of the read of the whole image, as a copy's.
class PassLine : public PassProgress {
 public:
  PassLine() : shown(-1) {}
  void advanced(uint64_t done, uint64_t total) override {
    int32_t percent = int32_t(double(done) / double(total) * 100.0);
    if (percent == shown)
      return;
    String line(shown < 0 ? "" : "\r");
    shown = percent;
    line.append(sentence(Message::imageReadProgress, String(percent)));
    print(line.append(percent == 100 ? "\n" : ""));
  }

 private:
  int32_t shown;
};

}  // namespace

RunProof::RunProof(RunObjects& run) : run(run), spill(Platform::invalidHandle) {}

RunProof::~RunProof() {
  run.image.setChangeRecord(nullptr);
  closeSpill();
}

void RunProof::closeSpill() {
  Platform::closeFile(spill);
  spill = Platform::invalidHandle;
  spillPlace.discard();
}

// The old bytes are kept beside log.txt, in a scratch file of this run:
// discgraft-old.tmp or the next free suffix (a killed run may have left
// one). It never takes another name: what holds the name discgraft-old (a
// folder, a read-only file) is no concern of it.
bool RunProof::makeSpill() {
  Dir path(run.logFolder);
  if (spillPlace.createScratch(spillBase) == TemporaryFile::ready) {
    spillPlace.close();
    path.setFileName(spillPlace.temporaryPath().text());
    // Opened again for reading too.
    spill = Platform::openFile(path.pathText().text(), Platform::openReadWrite);
    if (spill != Platform::invalidHandle)
      return true;
  } else {
    path.setFileName(String(spillBase).append(".tmp").text());
  }
  setOutputError(path.pathText(), false);
  closeSpill();
  return checkError();
}

bool RunProof::wanted() const {
  const RunOptions& options = run.options;
  return options.patchPath.getSize() != 0 || options.hash || options.verify;
}

bool RunProof::prepare() {
  if (!wanted())
    return true;
  uint64_t size = 0;
  if (!Platform::fileSize(run.image.handle(), &size)) {
    setFileError(FileError::cannotRead, run.image.path().text());
    return checkError();
  }
  bool patching = run.options.patchPath.getSize() != 0;
  Dir patchFile(run.options.patchPath.text(), false, file);
  if (patching) {
    // The patch naming the image, or another output, was refused before.
    const String& path = patchFile.pathText();
    if (Platform::pathType(path.text()) == Platform::pathDirectory)
      return refusePatch(path, Message::patchNamesFolder);
  }
  // The patch's new file first: the file of old bytes then passes over the
  // names it takes, and goes before the patch takes its name.
  if (patching && !patch.create(patchFile.pathText(), run.options.patchUndo, run.image.handle(),
                                run.image.path().text(), size))
    return checkError();
  if (!makeSpill()) {
    patch.discard();
    return false;
  }
  record.reset(new ChangeRecord(size, spill));
  run.image.setChangeRecord(record.get());
  return true;
}

bool RunProof::conclude(DirLevel* dirStack, const IsoFileTable& table,
                        const ReplacementPlan& plan) {
  if (!wanted())
    return true;
  bool sound = run.image.finishWrites();
  run.image.setChangeRecord(nullptr);
  if (!sound)
    return checkError();
  if (run.options.verify) {
    VerifyCount count;
    if (!verifySectors(run, *record, count) || !verifyFiles(run, dirStack, table, plan, count))
      return false;
    String sectors;
    if (run.image.sectorLayout().framed) {
      String damaged;
      if (count.damagedBefore != 0)
        damaged = sentence(Message::verifiedDamagedBefore, decimal(count.damagedBefore));
      sectors = sentence(count.sectors == 1 ? Message::verifiedSector : Message::verifiedSectors,
                         decimal(count.sectors), damaged);
    }
    print(sentence(count.files == 1 ? Message::verifiedFile : Message::verifiedFiles,
                   String(count.files), sectors));
  }
  bool patching = run.options.patchPath.getSize() != 0;
  if (run.options.hash || patching) {
    PassOutcome outcome;
    PassLine line;
    if (!readImageOnce(run.image.handle(), *record, true, run.options.hash,
                       patching ? &patch : nullptr, outcome, &line)) {
      print("\n");
      if (outcome.readFailed)
        setFileError(FileError::cannotRead, run.image.path().text());
      return checkError();
    }
    if (run.options.hash) {
      print(sentence(Message::imageBeforeRun, String(outcome.before.text().c_str())));
      print(sentence(Message::imageAfterRun, String(outcome.after.text().c_str())));
    }
    closeSpill();  // read: its name may be the patch's
    if (patching) {
      if (!patch.finish(outcome.before))
        return checkError();
      print(sentence(patch.isPpf() ? Message::ppfPatchWritten : Message::vcdiffPatchWritten,
                     patch.path(), String(outcome.before.text().substr(7, 8).c_str())));
    }
  }
  closeSpill();
  return true;
}

void RunProof::abandon() {
  patch.discard();
}

bool RunProof::showChecksums() {
  ChangeRecord none(0, Platform::invalidHandle);
  PassOutcome outcome;
  PassLine line;
  print("\n");
  if (!readImageOnce(run.image.handle(), none, false, true, nullptr, outcome, &line)) {
    print("\n");
    setFileError(FileError::cannotRead, run.image.path().text());
    return checkError();
  }
  print(sentence(Message::imageChecksums, String(outcome.after.text().c_str())));
  return true;
}

}  // namespace Quendral

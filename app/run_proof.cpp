#include "app/run_proof.h"

#include <cstdio>

#include "app/image_pass.h"
#include "app/verification.h"
#include "core/console.h"
#include "error/error_state.h"
#include "files/temporary_file.h"

namespace Quendral {

namespace {

// A refusal of the patch's name: its "File" line and one sentence.
bool refusePatch(const String& path, const char* sentence) {
  print(beginLine(emptyString, "File      ")->append(path).append("\n"));
  print(beginLine(emptyString, sentence));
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
    const char* start = shown < 0 ? "" : "\r";
    shown = percent;
    print(beginLine(emptyString, start)
              ->append("-> the whole image read (")
              .appendInt(percent)
              .append(percent == 100 ? "%)\n" : "%)"));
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
  if (spill != Platform::invalidHandle) {
    Platform::closeFile(spill);
    spill = Platform::invalidHandle;
    Platform::removeFile(spillPath.text());
  }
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
    const String& path = patchFile.pathText();
    Platform::DirectoryId patchId, imageId;
    if (Platform::pathType(path.text()) == Platform::pathDirectory)
      return refusePatch(path, "Error: The patch file names a folder.");
    if (Platform::fileId(path.text(), &patchId) &&
        Platform::fileId(run.image.path().text(), &imageId) && patchId.volume == imageId.volume &&
        patchId.index == imageId.index)
      return refusePatch(path, "Error: The patch file cannot be the image it patches.");
  }
  // The old bytes are kept beside log.txt, in a file of this run.
  Dir spillFile(run.logFolder);
  spillFile.setFileName("discgraft-old");
  Platform::Handle made = createTemporary(spillFile.pathText(), spillPath);
  if (made == Platform::invalidHandle) {
    setFileError(FileError::cannotOpen, spillFile.pathText().text());
    return checkError();
  }
  Platform::closeFile(made);
  spill = Platform::openFile(spillPath.text(), Platform::openReadWrite);
  if (spill == Platform::invalidHandle) {
    Platform::removeFile(spillPath.text());
    setFileError(FileError::cannotOpen, spillPath.text());
    return checkError();
  }
  record.reset(new ChangeRecord(size, spill));
  if (patching && !patch.create(patchFile.pathText(), run.options.patchUndo, run.image.handle(),
                                run.image.path().text(), size)) {
    closeSpill();
    return checkError();
  }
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
    StringRef line = beginLine(emptyString, "\nVerified: ");
    line->appendUnsigned(count.files)
        .append(count.files == 1 ? " file reads back as its host file"
                                 : " files read back as their host files");
    if (run.image.form() != plainSectors) {
      line->append("; ")
          .append(decimal(count.sectors))
          .append(count.sectors == 1 ? " written sector matches its EDC and ECC"
                                     : " written sectors match their EDC and ECC");
      if (count.damagedBefore != 0)
        line->append(" (").append(decimal(count.damagedBefore)).append(" damaged before the run)");
    }
    print(line->append(".\n"));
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
      print(beginLine(emptyString, "\nImage before the run: ")
                ->append(outcome.before.text().c_str())
                .append("\n"));
      print(beginLine(emptyString, "Image after the run:  ")
                ->append(outcome.after.text().c_str())
                .append("\n"));
    }
    if (patching) {
      if (!patch.finish(outcome.before))
        return checkError();
      print(beginLine(emptyString, "\nPatch ")
                ->append(patch.path())
                .append(patch.isPpf() ? " (PPF 3.0)" : " (VCDIFF)")
                .append(" written, for the image of CRC-32 ")
                .append(outcome.before.text().substr(7, 8).c_str())
                .append(".\n"));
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
  print(beginLine(emptyString, "\nImage: ")->append(outcome.after.text().c_str()).append("\n"));
  return true;
}

}  // namespace Quendral

#include "app/own_files.h"

#include "app/file_moves.h"
#include "app/insertion_log.h"
#include "error/messages.h"
#include "files/path_parts.h"

namespace Quendral {

OwnFiles::OwnFiles(const RunObjects& run) : run(run) {
  note(runLog, logPath(run).pathText());
  if (mayWriteReport(run))
    note(runReport, reportPath(run).pathText());
}

// An output takes its name by a rename in its folder, which replaces
// whatever holds the name there, a link itself included: what it replaces
// is known by the folder and the name.
void OwnFiles::note(Kind kind, const String& path) {
  Output output;
  output.kind = kind;
  output.name = lastName(path);
  if (Platform::fileId(folderOf(path).text(), &output.folder))
    outputs.push_back(output);
}

OwnFiles::Kind OwnFiles::kindOf(const String& hostPath, const Platform::DirectoryId* opened) const {
  Platform::DirectoryId id;
  bool known = opened != nullptr;
  if (known)
    id = *opened;
  else
    known = Platform::fileId(hostPath.text(), &id);
  const TemporaryFile* held[] = {&run.logPlace, &run.mapPlace, &run.reportPlace};
  for (const TemporaryFile* place : held) {
    if (known && place->isFile(id))
      return heldFile;
  }
  String name = lastName(hostPath);
  for (const Output& output : outputs) {
    Platform::DirectoryId folder;
    if (Platform::sameNames(name.text(), output.name.text()) &&
        Platform::fileId(folderOf(hostPath).text(), &folder) &&
        Platform::sameId(folder, output.folder))
      return output.kind;
  }
  return notOwn;
}

String OwnFiles::reasonOf(Kind kind) {
  return sentence(kind == runReport ? Message::runReportReason : Message::runLogReason);
}

}  // namespace Quendral

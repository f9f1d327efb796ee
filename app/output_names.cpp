#include "app/output_names.h"

#include <vector>

#include "app/file_moves.h"
#include "app/insertion_log.h"
#include "core/console.h"
#include "core/shown_path.h"
#include "error/messages.h"
#include "files/file_access.h"
#include "files/path_parts.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// The absolute form of the path, or the path itself when the system gives
// none.
String absolute(const String& path) {
  String full;
  return readFullPath(path.text(), &full) ? full : path;
}

// A file the run writes, and the option that asks for it.
struct Output {
  const char* label;
  String path;  // as the run makes it
};

bool refuse(const String& path, const String& why, const String& hint = String()) {
  print(sentence(Message::fileLine, shownPath(path)));
  print(why);
  if (hint.getSize() != 0)
    print(String("\n").append(hint));
  waitForKey();
  return false;
}

// What to do about an output that names the image: an option's output takes
// another name; one of the run's own names goes to another folder.
String outputIsImageHint(const String& label) {
  bool option = label.getSize() > 2 && label.charAt(0) == '-' && label.charAt(1) == '-';
  return sentence(option ? Message::outputIsImageOptionHint : Message::outputIsImageNameHint,
                  label);
}

// The outputs in the order the run makes them: first those of the folder the
// run starts in (`fromStartFolder` of them).
std::vector<Output> runOutputs(const RunObjects& run, size_t& fromStartFolder) {
  std::vector<Output> outputs;
  outputs.push_back(Output{logName, logPath(run).pathText()});
  const RunOptions& options = run.options;
  if (mayWriteReport(run))
    outputs.push_back(
        Output{options.growth.reportName.getSize() != 0 ? "--report" : "relocations.txt",
               reportPath(run).pathText()});
  fromStartFolder = outputs.size();
  if (options.growth.mapPath.getSize() != 0)
    outputs.push_back(Output{"--map", Dir(options.growth.mapPath, file).pathText()});
  if (options.lbaList.getSize() != 0)
    outputs.push_back(Output{
        "--lba-list", Dir(Platform::argumentPath(options.lbaList.text()), false, file).pathText()});
  if (options.lbaHeader.getSize() != 0)
    outputs.push_back(
        Output{"--lba-header",
               Dir(Platform::argumentPath(options.lbaHeader.text()), false, file).pathText()});
  if (options.patchPath.getSize() != 0)
    outputs.push_back(Output{"--patch", Dir(options.patchPath.text(), false, file).pathText()});
  return outputs;
}

// Whether `path` is a name the new file of `other` may hold while the run
// writes it: other's name with .tmp, .tmp1 ... .tmp99 after it, in its
// folder (TemporaryFile's names).
bool namesNewFileOf(const String& path, const String& other) {
  String name = lastName(path);
  String base = lastName(other);
  bool suffixed = false;
  for (uint32_t n = 0; n < 100 && !suffixed; n++) {
    String candidate(base);
    candidate.append(".tmp");
    if (n != 0)
      candidate.appendUnsigned(n);
    suffixed = Platform::sameNames(name.text(), candidate.text());
  }
  if (!suffixed)
    return false;
  String folder(folderOf(absolute(path))), otherFolder(folderOf(absolute(other)));
  Platform::DirectoryId ids[2];
  if (Platform::fileId(folder.text(), &ids[0]) && Platform::fileId(otherFolder.text(), &ids[1]))
    return Platform::sameId(ids[0], ids[1]);
  return Platform::sameNames(folder.text(), otherFolder.text());
}

// The refusal of an output that names a new file of another.
bool refuseNewFileName(const Output& output, const Output& other) {
  return refuse(output.path, sentence(Message::outputNamesNewFile, String(output.label),
                                      lastName(output.path), String(other.label)));
}

}  // namespace

bool namesOneFile(const String& first, const String& second) {
  String paths[2] = {absolute(first), absolute(second)};
  Platform::DirectoryId ids[2];
  bool found[2] = {Platform::fileId(paths[0].text(), &ids[0]),
                   Platform::fileId(paths[1].text(), &ids[1])};
  if (found[0] || found[1])
    return found[0] && found[1] && Platform::sameId(ids[0], ids[1]);
  // Neither file is there (yet): its folder and its name tell.
  String folders[2] = {folderOf(paths[0]), folderOf(paths[1])};
  if (Platform::fileId(folders[0].text(), &ids[0]) && Platform::fileId(folders[1].text(), &ids[1]))
    return Platform::sameId(ids[0], ids[1]) &&
           Platform::sameNames(paths[0].text() + folderEnd(paths[0]),
                               paths[1].text() + folderEnd(paths[1]));
  return Platform::sameNames(paths[0].text(), paths[1].text());
}

bool liesInside(const String& path, const String& folder) {
  String folderPath = absolute(folder);
  uint32_t size = folderPath.getSize();
  if (size > 1 && folderPath.charAt(size - 1) == '\\' && folderOf(folderPath).getSize() != size)
    folderPath.setLength(size - 1);
  Platform::DirectoryId inside;
  if (!Platform::fileId(folderPath.text(), &inside))
    return false;
  String at = absolute(path);
  for (;;) {
    String up = folderOf(at);
    if (up.getSize() == 0 || up.getSize() == at.getSize())
      return false;
    Platform::DirectoryId id;
    if (Platform::fileId(up.text(), &id) && Platform::sameId(id, inside))
      return true;
    at = up;
  }
}

bool checkOutputNames(const RunObjects& run) {
  // The report goes to the log's folder, under a name alone.
  const String& reportName = run.options.growth.reportName;
  if (reportName.getSize() != 0 && !Dir(run.logFolder).setFileName(reportName))
    return refuse(run.logFolder.pathText(), sentence(Message::reportNameNotAName, reportName),
                  sentence(Message::reportNameHint));
  size_t fromStartFolder = 0;
  std::vector<Output> outputs = runOutputs(run, fromStartFolder);
  for (size_t i = 0; i < outputs.size(); i++) {
    const Output& output = outputs[i];
    String label(output.label);
    if (namesOneFile(output.path, run.image.path()) ||
        namesOneFile(output.path, run.imagePath.pathText()))
      return refuse(output.path, sentence(Message::outputIsImage, label), outputIsImageHint(label));
    if (i >= fromStartFolder && liesInside(output.path, run.hostRoot.pathText()))
      return refuse(output.path, sentence(Message::outputInHostFolder, label));
    for (size_t j = 0; j < i; j++) {
      if (namesOneFile(output.path, outputs[j].path))
        return refuse(output.path,
                      sentence(Message::outputsShareFile, String(outputs[j].label), label));
      if (namesNewFileOf(output.path, outputs[j].path))
        return refuseNewFileName(output, outputs[j]);
      if (namesNewFileOf(outputs[j].path, output.path))
        return refuseNewFileName(outputs[j], output);
    }
  }
  return true;
}

}  // namespace Quendral

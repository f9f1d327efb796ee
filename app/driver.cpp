#include "app/driver.h"

#include <cstring>
#include <vector>

#include "app/catalogue.h"
#include "app/insertion_log.h"
#include "app/iso_file_table.h"
#include "app/replacement.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "core/console.h"
#include "disc/cue_sheet.h"
#include "error/error_state.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// A refusal of an argument: its "File" line and one sentence.
void refuseArgument(const Dir& path, const char* lead, const char* tail) {
  print(beginLine(emptyString, "File      ")->append(path.pathText()).append("\n"));
  print(beginLine(emptyString, lead)->append(path.fileName().pathText()).append(tail));
  waitForKey();
}

// The folder the run starts in, which receives log.txt.
bool findStartFolder(Dir& folder) {
  uint32_t needed = Platform::getCurrentDirectory(nullptr, 0);
  std::vector<char> text(needed != 0 ? needed : 1);
  uint32_t length = needed != 0 ? Platform::getCurrentDirectory(text.data(), needed) : 0;
  if (length == 0 || length >= needed) {
    print(
        "Error: The current folder cannot be named by a path of this system (on Linux, a name "
        "in its path may hold a \\).");
    waitForKey();
    return false;
  }
  folder.assign(text.data(), directory);
  return true;
}

// The image must name a file and the host tree a folder, whatever dots their
// names hold.
bool checkArgumentKinds(const RunObjects& run) {
  if (Platform::pathType(run.imagePath.pathText().text()) == Platform::pathDirectory) {
    refuseArgument(run.imagePath, "Error: ", " is a folder, not an ISO file.");
    return false;
  }
  // A folder path ends in a separator, which no file name takes.
  String hostText(run.hostRoot.pathText());
  if (hostText.getSize() > 1 && hostText.charAt(hostText.getSize() - 1) == '\\')
    hostText.setLength(hostText.getSize() - 1);
  if (Platform::pathType(hostText.text()) == Platform::pathFile) {
    Dir shown(hostText, file);
    refuseArgument(shown, "Error: ", " is a file, not a folder of files to insert.");
    return false;
  }
  return true;
}

bool endsWithCue(const String& path) {
  uint32_t size = path.getSize();
  if (size < 4 || path.charAt(size - 4) != '.')
    return false;
  const char* tail = path.text() + size - 3;
  return (tail[0] | 0x20) == 'c' && (tail[1] | 0x20) == 'u' && (tail[2] | 0x20) == 'e';
}

// Opens the image for the run: a cue sheet's first data track, or the image
// file itself, whose sectors tell their form.
bool openImage(RunObjects& run) {
  const String& path = run.imagePath.pathText();
  if (!endsWithCue(path))
    return run.image.open(path.text()) || checkError();
  CueTrack track;
  String problem;
  if (!readCueSheet(path.text(), &track, &problem)) {
    print(beginLine(emptyString, "File      ")->append(path).append("\n"));
    print(problem);
    waitForKey();
    return false;
  }
  return run.image.openTrack(track.binPath.text(), track.form, track.startByte, track.endByte) ||
         checkError();
}

}  // namespace

bool printUsage(int argc, const char* const* argv, uint32_t expected, const char* const* names) {
  if (argc > 0 && expected < uint32_t(argc))
    return false;
  Dir program(argc > 0 ? argv[0] : "", false, detect);
  Dir name = program.fileName();
  print(beginLine(emptyString, "Command line: ")->append(name.pathText()));
  for (uint32_t i = 0; i < expected; i++) {
    print(beginLine(emptyString, " \"")->append(names[i]).append("\""));
  }
  waitForKey();
  return true;
}

int runDiscgraft(int argc, const char* const* argv) {
  Platform::startProcess();
  stopOnFailedNew();
  static const char* const names[] = {"ISO_to_modify", "ISO_files_path"};
  if (printUsage(argc, argv, 2, names))
    return 1;

  RunObjects run(Platform::argumentPath(argv[1]), Platform::argumentPath(argv[2]));
  static DirLevel dirStack[dirStackSlots];
  memset(dirStack, 0, sizeof dirStack);
  print("\n**** Discgraft ****\n\n\n");

  if (!findStartFolder(run.logFolder) || !checkArgumentKinds(run))
    return 1;
  if (!openImage(run))
    return 1;
  IsoFileTable table;
  if (!scanCatalogue(run, dirStack, table))
    return 1;
  ReplacementPlan plan;
  if (!planReplacement(run, table, plan))
    return 1;
  if (!replaceFiles(run, table, plan))
    return 1;
  if (!writeInsertionLog(run, table))
    return 1;
  return 0;
}

}  // namespace Quendral

#include "app/replacement_plan.h"

#include <cinttypes>
#include <cstdio>

#include "app/iso9660.h"
#include "core/console.h"
#include "error/error_state.h"
#include "files/walker.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

String decimal(uint64_t value) {
  char digits[24];
  snprintf(digits, sizeof digits, "%" PRIu64, value);
  return String(digits);
}

String imageName(const RunObjects& run) {
  return run.imagePath.fileName().toString();
}

// The last component of a path text.
String lastName(const String& path) {
  uint32_t start = 0;
  for (uint32_t i = 0; i < path.getSize(); i++) {
    if (path.charAt(i) == '\\')
      start = i + 1;
  }
  return String(path.text() + start);
}

// The problems of the plan, shown one after the other as the walk meets them.
class ProblemList {
 public:
  ProblemList() : count(0), lineOpen(false) {}

  // Starts a problem: the line that ends the previous one, then the "File"
  // line of what it is about.
  void begin(const String& subject) {
    if (lineOpen)
      print("\n");
    count++;
    print(beginLine(emptyString, "File      ")->append(subject).append("\n"));
  }
  // The sentence of the problem, which leaves its line open.
  void sentence(const String& text) {
    print(text);
    lineOpen = true;
  }
  // A report of ErrorState's Files error on the subject it names.
  void fileError() {
    if (lineOpen)
      print("\n");
    count++;
    printFileReport();
    lineOpen = true;
  }
  // Lines that end with their line end.
  void closedLines(const String& text) {
    print(text);
    lineOpen = false;
  }
  uint32_t getCount() const { return count; }

 private:
  uint32_t count;
  bool lineOpen;
};

void reportSkip(ProblemList& problems, const WalkState& walk) {
  const String& skipped = walk.skippedText();
  const String& name = walk.skippedName();
  problems.begin(skipped);
  switch (walk.lastSkip()) {
    case skipUnreadableFolder:
      problems.sentence(beginLine(emptyString, "Error: Impossible to read the folder ")
                            ->append(name)
                            .append("."));
      break;
    case skipFolderTooDeep:
      problems.sentence(beginLine(emptyString, "Error: The folder ")
                            ->append(name)
                            .append(" lies deeper than a path can hold."));
      break;
    default:
      problems.sentence(beginLine(emptyString, "Error: The name ")
                            ->append(name)
                            .append(" cannot be one component of a path."));
      break;
  }
}

// Opens the host file as the copy will and tells its length; false after
// showing why it cannot be read.
bool checkHostFile(ProblemList& problems, const String& hostPath, uint64_t* size) {
  Platform::Handle file = Platform::openFile(hostPath.text(), Platform::openReadShared);
  if (file == Platform::invalidHandle) {
    if (Platform::pathType(hostPath.text()) == Platform::pathMissing) {
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(lastName(hostPath))
                            .append(" is a link that leads to no file."));
    } else {
      setFileError(1, hostPath.text());
      problems.fileError();
    }
    return false;
  }
  bool ordinary = Platform::isOrdinaryFile(file);
  bool known = Platform::fileSize(file, size);
  Platform::closeFile(file);
  if (!ordinary) {
    problems.begin(hostPath);
    problems.sentence(beginLine(emptyString, "Error: The file ")
                          ->append(lastName(hostPath))
                          .append(" is a device, not a file."));
    return false;
  }
  if (!known) {
    setFileError(257, hostPath.text());
    problems.fileError();
    return false;
  }
  return true;
}

}  // namespace

void makeImageKey(const Dir& relativePath, String& key) {
  key.assign(relativePath.toString());
  for (uint32_t i = 0; i < key.getSize(); i++) {
    char c = key.charAt(i);
    if (c >= 'a' && c <= 'z')
      key.setCharAt(char(c - 32), i);
  }
}

bool planReplacement(RunObjects& run, const IsoFileTable& table, ReplacementPlan& plan) {
  ProblemList problems;
  std::vector<int32_t> plannedAs(table.getCount(), -1);
  uint64_t imageBytes = run.image.sectorCount() * Iso9660::sectorSize;
  WalkState& walk = run.hostFile.walkState();
  walk.setStrict(true);
  String root = run.hostRoot.toString();
  for (;;) {
    bool found = run.hostFile.nextFile("*", Absolute, root.text(), &run.currentPath, 0);
    if (!checkError())
      return false;
    if (!found)
      break;
    if (walk.lastSkip() != skipNone) {
      reportSkip(problems, walk);
      continue;
    }
    String hostPath = run.hostFile.pathText();
    makeImageKey(run.currentPath, run.keyText);
    int32_t index = table.indexOf(run.keyText.text());
    if (index < 0) {
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(run.currentPath.pathText())
                            .append(" doesn't exist in the ISO file ")
                            .append(imageName(run))
                            .append("."));
      continue;
    }
    uint64_t hostSize;
    if (!checkHostFile(problems, hostPath, &hostSize))
      continue;
    const IsoFileEntry& entry = table.entry(uint32_t(index));
    if (plannedAs[index] >= 0) {
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The file ")
                            ->append(run.currentPath.pathText())
                            .append(" of the ISO file ")
                            .append(imageName(run))
                            .append(" is replaced by ")
                            .append(plan[plannedAs[index]].hostPath)
                            .append(" already."));
      continue;
    }
    if (hostSize > entry.size) {
      problems.begin(hostPath);
      problems.closedLines(beginLine(emptyString, "Error: The size of the file ")
                               ->append(run.currentPath.pathText())
                               .append(" is too big to fit in the ISO file ")
                               .append(imageName(run))
                               .append(".\n"));
      problems.closedLines(
          beginLine(emptyString, "File size: ")->append(decimal(hostSize)).append(" B\n"));
      problems.closedLines(
          beginLine(emptyString, "ISO space: ")->appendUnsigned(entry.size).append(" B\n"));
      continue;
    }
    if (entry.offset > imageBytes || entry.size > imageBytes - entry.offset) {
      problems.begin(hostPath);
      problems.sentence(beginLine(emptyString, "Error: The data of the file ")
                            ->append(run.currentPath.pathText())
                            .append(" runs past the end of the ISO file ")
                            .append(imageName(run))
                            .append(": the image is damaged or truncated."));
      continue;
    }
    plannedAs[index] = int32_t(plan.size());
    plan.push_back(PlannedFile());
    PlannedFile& planned = plan.back();
    planned.hostPath = hostPath;
    planned.shownPath = run.currentPath;
    planned.entry = uint32_t(index);
    planned.size = hostSize;
  }
  if (problems.getCount() == 0)
    return true;
  waitForKey();
  return false;
}

}  // namespace Quendral

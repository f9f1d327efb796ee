#include "app/replacement.h"

#include <cinttypes>
#include <cstdio>

#include "core/console.h"
#include "error/error_state.h"
#include "files/walker.h"

namespace Quendral {

namespace {

// The relative path with a to z made capitals: the image's form of it.
void makeKey(RunObjects& run) {
  String& key = run.keyText;
  key.assign(run.currentPath.toString());
  for (uint32_t i = 0; i < key.getSize(); i++) {
    char c = key.charAt(i);
    if (c >= 'a' && c <= 'z')
      key.setCharAt(char(c - 32), i);
  }
}

String decimal(uint64_t value) {
  char digits[24];
  snprintf(digits, sizeof digits, "%" PRIu64, value);
  return String(digits);
}

void printHostFileLine(const RunObjects& run) {
  print(beginLine(emptyString, "File      ")->append(run.hostFile.pathText()).append("\n"));
}

String imageName(const RunObjects& run) {
  return run.imageFile.fileName().toString();
}

void refuseAbsent(const RunObjects& run) {
  printHostFileLine(run);
  print(beginLine(emptyString, "Error: The file ")
            ->append(run.currentPath.pathText())
            .append(" doesn't exist in the ISO file ")
            .append(imageName(run))
            .append("."));
  waitForKey();
}

void refuseTooBig(const RunObjects& run, uint64_t hostSize, uint32_t imageSize) {
  printHostFileLine(run);
  print(beginLine(emptyString, "Error: The size of the file ")
            ->append(run.currentPath.pathText())
            .append(" is too big to fit in the ISO file ")
            .append(imageName(run))
            .append(".\n"));
  print(beginLine(emptyString, "File size: ")->append(decimal(hostSize)).append(" B\n"));
  print(beginLine(emptyString, "ISO space: ")->appendUnsigned(imageSize).append(" B\n"));
  waitForKey();
}

// Copies bytes [position, position + length) of the host file to the same
// place of the image file that starts at `offset`.
bool copyChunk(RunObjects& run, uint64_t offset, uint64_t position, uint32_t length) {
  run.hostFile.readAt(position, length);
  if (!checkError())
    return false;
  run.hostFile.writeInto(run.imageFile, offset + position, 0, length);
  return checkError();
}

bool copyFile(RunObjects& run, const IsoFileEntry& entry, uint32_t hostSize, int32_t& lastPercent) {
  const String& shown = run.currentPath.pathText();
  print(beginLine(emptyString, "-> ")->append(shown).append(" (0%)"));
  uint64_t position = 0;
  for (; position + chunkSize <= hostSize; position += chunkSize) {
    if (!copyChunk(run, entry.offset, position, chunkSize))
      return false;
    int32_t percent = int32_t(double(position) / double(hostSize) * 100.0);
    if (percent != lastPercent) {
      print(beginLine(emptyString, "\r-> ")
                ->append(shown)
                .append(" (")
                .appendInt(percent)
                .append("%)"));
    }
    lastPercent = percent;
  }
  if (position < hostSize &&
      !copyChunk(run, entry.offset, position, uint32_t(hostSize - position))) {
    return false;
  }
  print(beginLine(emptyString, "\r-> ")->append(shown).append(" (100%)\n"));
  return true;
}

}  // namespace

bool replaceFiles(RunObjects& run, IsoFileTable& table) {
  int32_t lastPercent = 0;
  for (;;) {
    String root = run.hostRoot.toString();
    bool found = run.hostFile.nextFile("*", Absolute, root.text(), &run.currentPath, 0);
    if (!checkError())
      return false;
    if (!found)
      return true;

    makeKey(run);
    IsoFileEntry* entry = table.find(run.keyText.text());
    if (entry == nullptr) {
      refuseAbsent(run);
      return false;
    }
    uint64_t hostSize = run.hostFile.fileSize();
    if (!checkError())
      return false;
    if (hostSize > entry->size) {
      refuseTooBig(run, hostSize, entry->size);
      return false;
    }
    if (!copyFile(run, *entry, uint32_t(hostSize), lastPercent))
      return false;
    entry->replaced = 1;
  }
}

}  // namespace Quendral

#include "app/replacement.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "app/copy_choice.h"

#include "core/console.h"
#include "core/copy_buffer.h"
#include "core/shown_path.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// A chunk, or the longest host file when every one is shorter: a run of
// small files takes no more memory than they need.
uint32_t bufferLength(const ReplacementPlan& plan) {
  uint64_t longest = 1;
  for (const PlannedFile& planned : plan)
    longest = planned.size > longest ? planned.size : longest;
  return longest < chunkSize ? uint32_t(longest) : chunkSize;
}

// A failure during the copy: its report goes on a line of its own, after
// the progress line.
bool failCopy() {
  print("\n");
  return checkError();
}

// The host file held open for its whole copy.
class HostReader {
 public:
  explicit HostReader(const String& path)
      : path(path), file(Platform::openFile(path.text(), Platform::openReadShared)) {}
  ~HostReader() { Platform::closeFile(file); }
  bool isOpen() const { return file != Platform::invalidHandle; }
  Platform::Handle handle() const { return file; }
  bool read(uint64_t offset, uint8_t* into, uint32_t length) {
    return Platform::readAtUnshared(file, offset, into, length) || fail();
  }
  // A read of the file failed.
  bool fail() {
    setFileError(FileError::cannotRead, path.text());
    return false;
  }

 private:
  const String& path;
  Platform::Handle file;
};

// The host file is shared with other programs (an editor may hold it for
// writing): its length must still be the one the plan checked, before its
// first byte is written and after its last. False after the report.
bool keepsPlannedSize(const HostReader& host, const PlannedFile& planned, bool beforeCopy) {
  uint64_t now = 0;
  if (Platform::fileSize(host.handle(), &now) && now == planned.size)
    return true;
  print("\n");
  print(sentence(Message::fileLine, shownPath(planned.hostPath)));
  print(sentence(beforeCopy ? Message::sizeChangedBeforeCopy : Message::sizeChangedDuringCopy,
                 planned.shownPath.pathText(), decimal(planned.size), decimal(now)));
  waitForKey();
  return false;
}

// DISCGRAFT_NO_KERNEL_COPY=1 keeps every chunk on the read and write path.
bool kernelCopyWanted() {
  const char* value = getenv("DISCGRAFT_NO_KERNEL_COPY");
  return value == nullptr || strcmp(value, "1") != 0;
}

// One piece of the host file at `position` to the image at `at`: copied by
// the system where it can, the rest read into the buffer and written. A raw
// image reads the piece straight into its sectors. *copiedWhole turns false
// when the system's copy was asked for and did not copy every byte.
bool copyPiece(RunObjects& run, HostReader& host, uint64_t position, uint64_t at, uint32_t length,
               CopyBuffer& buffer, bool kernelCopy, bool* copiedWhole) {
  if (!run.image.sectorLayout().copiesWhole) {
    bool hostFailed = false;
    return run.image.writeFrom(host.handle(), position, at, length, &hostFailed) ||
           (hostFailed && host.fail());
  }
  uint32_t copied = 0;
  if (kernelCopy && run.image.copyFrom(host.handle(), position, at, length, &copied))
    return true;
  if (kernelCopy)
    *copiedWhole = false;
  uint32_t rest = length - copied;
  uint8_t* bytes = buffer.get();
  return host.read(position + copied, bytes, rest) && run.image.write(at + copied, bytes, rest);
}

// Host bytes [position, position + length) copied over each image file of
// the plan, each across its extents in order.
bool copyChunk(RunObjects& run, const IsoFileTable& table, const PlannedFile& planned,
               HostReader& host, uint64_t position, uint32_t length, CopyBuffer& buffer,
               bool kernelCopy, bool* copiedWhole) {
  for (const ImageFileExtents& extents : planned.targets) {
    uint64_t extentStart = 0;  // the host byte where the extent's data begins
    for (size_t i = 0; i < extents.size(); i++) {
      const IsoFileEntry& entry = table.entry(extents[i]);
      // The plan checked that the file fits: the last extent takes the rest,
      // which may reach past its recorded size when sizes follow the data.
      uint64_t extentEnd = i + 1 == extents.size() ? UINT64_MAX : extentStart + entry.size;
      uint64_t from = position > extentStart ? position : extentStart;
      uint64_t to = position + length < extentEnd ? position + length : extentEnd;
      if (from < to && !copyPiece(run, host, from, entry.offset + (from - extentStart),
                                  uint32_t(to - from), buffer, kernelCopy, copiedWhole)) {
        return false;
      }
      extentStart = extentEnd;
    }
  }
  return true;
}

// The chunk at `position` copied the way the choice says, in the pieces it
// says, each timed while the choice is open.
bool copyChosen(RunObjects& run, const IsoFileTable& table, const PlannedFile& planned,
                HostReader& host, CopyChoice& choice, uint64_t chunk, uint64_t position,
                uint32_t length, CopyBuffer& buffer) {
  uint32_t pieces = choice.piecesOf(chunk);
  uint32_t pieceLength = length / pieces;
  for (uint32_t piece = 0; piece < pieces; piece++) {
    uint32_t part = piece + 1 == pieces ? length - piece * pieceLength : pieceLength;
    bool timed = choice.timed();
    std::chrono::steady_clock::time_point start;
    if (timed)
      start = std::chrono::steady_clock::now();
    bool copiedWhole = true;
    if (!copyChunk(run, table, planned, host, position + uint64_t(piece) * pieceLength, part,
                   buffer, choice.kernelFor(chunk), &copiedWhole))
      return false;
    if (timed) {
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      choice.took(chunk, took.count(), copiedWhole);
    }
  }
  return true;
}

bool copyFile(RunObjects& run, const IsoFileTable& table, const PlannedFile& planned,
              CopyBuffer& buffer, bool kernelCopy, int32_t& lastPercent) {
  const String& shown = planned.shownPath.pathText();
  print(sentence(Message::copyProgress, shown, String("0")));
  HostReader host(planned.hostPath);
  if (!host.isOpen()) {
    setFileError(FileError::cannotOpen, planned.hostPath.text());
    return failCopy();
  }
  if (!keepsPlannedSize(host, planned, true))
    return false;
  uint64_t hostSize = planned.size;
  uint64_t position = 0;
  // A raw image takes its sectors a run at a time, each regenerated on the
  // threads at once: its chunk is a run.
  bool copiesWhole = run.image.sectorLayout().copiesWhole;
  uint32_t chunkLength = copiesWhole ? chunkSize : DiscImage::runBytes;
  CopyChoice choice((hostSize + chunkLength - 1) / chunkLength, kernelCopy && copiesWhole);
  for (uint64_t chunk = 0; position < hostSize; chunk++) {
    uint32_t length =
        hostSize - position < chunkLength ? uint32_t(hostSize - position) : chunkLength;
    if (!copyChosen(run, table, planned, host, choice, chunk, position, length, buffer))
      return failCopy();
    if (length < chunkLength)
      break;
    int32_t percent = int32_t(double(position) / double(hostSize) * 100.0);
    if (percent != lastPercent) {
      print(String("\r").append(sentence(Message::copyProgress, shown, String(percent))));
    }
    lastPercent = percent;
    position += length;
  }
  if (!run.image.finishWrites())
    return failCopy();
  if (!keepsPlannedSize(host, planned, false))
    return false;
  print(String("\r").append(sentence(Message::copyProgress, shown, String("100"))).append("\n"));
  return true;
}

}  // namespace

bool replaceFiles(RunObjects& run, IsoFileTable& table, const ReplacementPlan& plan) {
  CopyBuffer buffer(bufferLength(plan));
  bool kernelCopy = kernelCopyWanted();
  int32_t lastPercent = 0;
  for (const PlannedFile& planned : plan) {
    if (!copyFile(run, table, planned, buffer, kernelCopy, lastPercent))
      return false;
    for (const ImageFileExtents& extents : planned.targets) {
      for (uint32_t index : extents)
        table.entry(index).replaced = 1;
    }
  }
  return true;
}

}  // namespace Quendral

/*
 * Maps logical byte ranges onto the file of a disc image and keeps raw sectors consistent when
 * they change. Opening picks a sector layout; sectors stored whole pass straight between the
 * caller's memory and the file, while raw ones go through two work buffers in runs of bounded
 * size. Worker threads read, fill and regenerate slices of a run in the buffer that `filling`
 * selects, as the previous run may still be going out from the other. That pending write is shared
 * state, so reads, checks, formatting and whole-sector writes settle it first, and its failure
 * surfaces in a later call. finishWrites() must therefore end a series of writes whose outcome
 * matters.
 */
#include "disc/disc_image.h"

#include <atomic>
#include <cstring>

#include "error/error_state.h"

namespace Quendral {

namespace {

// A run: the sectors of runBytes of logical bytes, plus one when they do not
// start on a sector boundary.
const uint32_t runSectors = DiscImage::runBytes / logicalSectorSize + 1;

uint64_t smaller(uint64_t a, uint64_t b) {
  return a < b ? a : b;
}

}  // namespace

DiscImage::DiscImage()
    : file(Platform::invalidHandle),
      layout(&layoutOf(plainSectors)),
      noMode(false),
      trackStart(0),
      sectors(0),
      bytes(0),
      filling(0),
      writingFirst(0),
      writingEnd(0),
      changes(nullptr) {}

DiscImage::~DiscImage() {
  close();
}

// The pending write is finished before its file handle is closed. Its result is dropped here, so a
// caller that needs it asks finishWrites() first. imagePath is kept, which lets a refusal after
// close() still name the image.
void DiscImage::close() {
  writer.finish();
  Platform::closeFile(file);
  file = Platform::invalidHandle;
  sectors = 0;
  bytes = 0;
  trackStart = 0;
  layout = &layoutOf(plainSectors);
}

// Gives false in every case, so a caller can record the failure and return in one statement.
bool DiscImage::refuse(int32_t code) {
  setFileError(code, imagePath.text());
  return false;
}

bool DiscImage::succeed() {
  ErrorState.code = 0;
  return true;
}

// close() resets the layout, the track start and the sizes, so callers set these only after this
// call.
bool DiscImage::openFile(const char* path, bool readOnly) {
  close();
  imagePath.assign(path);
  file = Platform::openFile(path, readOnly ? Platform::openReadShared : Platform::openReadWrite);
  return file != Platform::invalidHandle;
}

bool DiscImage::open(const char* path, bool readOnly) {
  noMode = false;
  if (!openFile(path, readOnly)) {
    return refuse(1);
  }
  int32_t code = detectForm();
  if (code != 0) {
    close();
    return refuse(code);
  }
  return succeed();
}

// Leaves layout pointing at a real layout on every path, since other methods use it without a null
// check. A file too short to hold a mode byte is taken as plain sectors without being read.
int32_t DiscImage::detectForm() {
  uint64_t size = 0;
  if (!Platform::fileSize(file, &size)) {
    return 1;
  }
  uint8_t start[RawSector::mode + 1];
  layout = &layoutOf(plainSectors);
  if (size >= sizeof start) {
    if (!Platform::readAt(file, 0, start, sizeof start)) {
      return 257;
    }
    if (memcmp(start, RawSector::syncPattern, RawSector::syncLength) == 0) {
      layout = layoutOfMode(start[RawSector::mode]);
      if (layout == nullptr) {
        layout = &layoutOf(plainSectors);
        noMode = true;  // a raw image of no mode that holds data
        return 1;
      }
    }
  }
  // Division drops a cut last sector. A plain file of 5000 bytes has 2 sectors but 5000 reachable
  // bytes; a raw one of 5000 bytes has 2 sectors of 2352 and so 4096 logical bytes.
  sectors = size / layout->physicalSize;
  bytes = layout->copiesWhole ? size : sectors * logicalSectorSize;
  makeWork();
  return 0;
}

// Layouts that copy whole sectors need no work buffer. For the others each buffer holds runSectors
// sectors: 2 MiB / 2048 + 1 = 1025, the extra one for a run that starts part-way through a sector.
void DiscImage::makeWork() {
  if (!layout->copiesWhole) {
    // Taken here, on the calling thread: the slices of a run use them at once.
    for (CopyBuffer& buffer : work) {
      buffer.setLength(runSectors * layout->physicalSize);
      buffer.get();
    }
  }
}

bool DiscImage::openTrack(const char* binPath, SectorForm form, uint64_t startByte,
                          uint64_t endByte, bool readOnly) {
  uint64_t size = 0;
  if (!openFile(binPath, readOnly) || !Platform::fileSize(file, &size)) {
    close();
    return refuse(1);
  }
  layout = &layoutOf(form);
  trackStart = startByte;
  // An end past the file is cut to its size, and a start at or past that end gives an empty track
  // instead of a wrapped subtraction. Bytes 2352 to 25872 of a large enough file make 10 raw
  // sectors, or 20480 logical bytes.
  uint64_t end = smaller(endByte, size);
  sectors = end > startByte ? (end - startByte) / layout->physicalSize : 0;
  bytes = layout->copiesWhole && end > startByte ? end - startByte : sectors * logicalSectorSize;
  makeWork();
  return succeed();
}

// The length is compared with what remains, not added to the offset, so huge values cannot wrap
// past the test. With 4096 bytes, offset 4000 takes a length of 96 but not 97, and offset 4096
// takes only length 0.
bool DiscImage::fits(uint64_t logicalOffset, uint64_t length) const {
  return logicalOffset <= bytes && length <= bytes - logicalOffset;
}

bool DiscImage::readSectors(uint64_t sector, uint32_t count, uint8_t* out) {
  // Checked in sectors before the multiplication below, which a huge sector number could overflow.
  // A partial last sector of a plain image is out of reach here, though read() gets to it.
  if (sector > sectors || count > sectors - sector) {
    return refuse(258);
  }
  return readRange(sector * logicalSectorSize, uint64_t(count) * logicalSectorSize, out);
}

bool DiscImage::read(uint64_t logicalOffset, uint32_t length, uint8_t* out) {
  return readRange(logicalOffset, length, out);
}

// Afterwards no sectors count as being written, whether the write succeeded or not: the empty
// range [0, 0) overlaps no run.
bool DiscImage::settle() {
  writingFirst = 0;
  writingEnd = 0;
  return writer.finish();
}

bool DiscImage::finishWrites() {
  return settle() ? succeed() : refuse(513);
}

bool DiscImage::readRange(uint64_t logicalOffset, uint64_t length, uint8_t* out) {
  if (!settle()) {
    return refuse(513);
  }
  if (file == Platform::invalidHandle) {
    return refuse(257);
  }
  if (!fits(logicalOffset, length)) {
    return refuse(258);
  }
  if (layout->copiesWhole) {
    // Whole sectors are read and written on the calling thread alone (no
    // run is under way once settled): the unshared way, which spares Wine a
    // round trip to its server at each read of the scan.
    while (length > 0) {
      // Pieces of at most 1 GiB keep each size within the 32 bits of the read call, whatever the
      // 64-bit length.
      uint32_t take = static_cast<uint32_t>(smaller(length, 1u << 30));
      if (!Platform::readAtUnshared(file, trackStart + logicalOffset, out, take)) {
        return refuse(257);
      }
      logicalOffset += take;
      out += take;
      length -= take;
    }
    return succeed();
  }
  uint64_t end = logicalOffset + length;
  while (logicalOffset < end) {
    uint64_t first = logicalOffset / logicalSectorSize;
    uint64_t last = (end - 1) / logicalSectorSize;
    uint32_t count = static_cast<uint32_t>(smaller(last - first + 1, runSectors));
    if (!readPhysical(first, 0, count)) {
      return refuse(257);
    }
    for (uint32_t i = 0; i < count; ++i) {
      // Only the first sector can start part-way and only the last can stop short. Offset 3000
      // with length 2000 covers sectors 1 and 2: 1096 bytes from position 952 of the first, then
      // 904 from the start of the second.
      uint32_t within = static_cast<uint32_t>(logicalOffset % logicalSectorSize);
      uint32_t take =
          static_cast<uint32_t>(smaller(logicalSectorSize - within, end - logicalOffset));
      memcpy(out, userBytes(i) + within, take);
      out += take;
      logicalOffset += take;
    }
  }
  return succeed();
}

bool DiscImage::write(uint64_t logicalOffset, const uint8_t* data, uint32_t length) {
  bool fromFailed = false;
  return writeRange(logicalOffset, length, data, Platform::invalidHandle, 0, &fromFailed);
}

bool DiscImage::writeFrom(Platform::Handle from, uint64_t fromOffset, uint64_t logicalOffset,
                          uint32_t length, bool* fromFailed) {
  *fromFailed = false;
  if (layout->copiesWhole) {
    return refuse(513);  // copyFrom, or read and write()
  }
  return writeRange(logicalOffset, length, nullptr, from, fromOffset, fromFailed);
}

bool DiscImage::writeRange(uint64_t logicalOffset, uint64_t length, const uint8_t* data,
                           Platform::Handle from, uint64_t fromOffset, bool* fromFailed) {
  // Only the whole-sector path waits here. A raw write leaves the earlier run going, and writeRun
  // waits for it at the point where it has to.
  if (layout->copiesWhole && !settle()) {
    return refuse(513);
  }
  if (file == Platform::invalidHandle) {
    return refuse(513);
  }
  if (!fits(logicalOffset, length)) {
    return refuse(514);
  }
  int32_t code = 0;
  // The change record must hear of the bytes before they are overwritten, so its failure stops the
  // write. Raw images are recorded run by run in writeRun, in whole physical sectors.
  if (layout->copiesWhole && !recordWrite(trackStart + logicalOffset, length, &code)) {
    return refuse(code);
  }
  if (layout->copiesWhole) {
    if (length > 0 && !Platform::writeAtUnshared(file, trackStart + logicalOffset, data,
                                                 static_cast<uint32_t>(length))) {
      return refuse(513);
    }
    return succeed();
  }
  uint64_t end = logicalOffset + length;
  while (logicalOffset < end) {
    uint64_t first = logicalOffset / logicalSectorSize;
    uint64_t last = (end - 1) / logicalSectorSize;
    uint32_t count = static_cast<uint32_t>(smaller(last - first + 1, runSectors));
    // Each pass handles one run and moves on to the next sector boundary or the end. If a later
    // run fails, the earlier ones stay written.
    RunFill run(this, first, logicalOffset, end, data, from, fromOffset);
    code = writeRun(run, count);
    if (code == fromReadFailed) {
      *fromFailed = true;
      return false;
    }
    if (code != 0) {
      return refuse(code);
    }
    uint64_t filled = smaller(end, (first + count) * logicalSectorSize);
    if (data != nullptr) {
      data += filled - logicalOffset;
    }
    fromOffset += filled - logicalOffset;
    logicalOffset = filled;
  }
  return succeed();
}

bool DiscImage::copyFrom(Platform::Handle from, uint64_t fromOffset, uint64_t logicalOffset,
                         uint32_t length, uint32_t* copied) {
  *copied = 0;
  // Each refusal here is silent, because the caller falls back on write(), which meets the same
  // conditions and reports them.
  if (file == Platform::invalidHandle || !layout->copiesWhole || !settle() ||
      !fits(logicalOffset, length)) {
    return false;
  }
  int32_t code = 0;
  if (!recordWrite(trackStart + logicalOffset, length, &code)) {
    return false;  // write() tries again and reports it
  }
  return Platform::copyRange(from, fromOffset, file, trackStart + logicalOffset, length, copied);
}

// The run is filled in one work buffer while the write of the run before
// goes on from the other; then its own write starts. A run of a few sectors
// is written at once: the threads only take long runs.
int32_t DiscImage::writeRun(RunFill& run, uint32_t count) {
  uint64_t first = run.first;
  // A sector that the write under way holds is read after it.
  bool overlaps = first < writingEnd && first + count > writingFirst;
  if (overlaps && !settle()) {
    return 513;  // the run before
  }
  const uint32_t size = layout->physicalSize;
  int32_t code = 0;
  // Whole sectors are recorded, even those written in part, because regenerating the EDC and ECC
  // changes bytes outside the user data.
  if (!recordWrite(trackStart + first * size, uint64_t(count) * size, &code)) {
    return code;
  }
  workers.run(&DiscImage::fillSlice, &run, count);
  // The run before must be finished before this one is written, and its failure is reported ahead
  // of this run's own.
  if (!settle()) {
    return 513;  // the run before
  }
  if (run.failed) {
    return 257;  // nothing of the run is written
  }
  if (run.fromFailed) {
    return fromReadFailed;
  }
  uint64_t at = trackStart + first * size;
  // A short run is written before the call returns, so the same buffer is free again and `filling`
  // stays as it is.
  if (count < 64) {
    return Platform::writeAt(file, at, workSector(0), count * size) ? 0 : 513;
  }
  writer.start(file, at, workSector(0), count * size);
  writingFirst = first;
  writingEnd = first + count;
  // The writer still reads from the buffer just handed over, so the next run fills the other one.
  // That run settles before it starts its own write, so neither buffer is refilled while in use.
  filling ^= 1;
  return 0;
}

// The sectors [from, to) of the run read, then each takes the logical bytes
// that fall in it, copied from memory or read from the file straight into
// their places (one read for the slice), and its EDC and ECC. One wait for
// the threads a run: the run is written only once every slice is done.
void DiscImage::fillSlice(void* context, uint32_t from, uint32_t to) {
  RunFill& run = *static_cast<RunFill*>(context);
  DiscImage& image = *run.image;
  if (from >= to) {
    return;
  }
  // Sectors are read even when all their user bytes will be replaced, since the sync pattern,
  // header and subheader have to survive.
  if (!image.readPhysical(run.first, from, to - from)) {
    run.failed = true;
    return;
  }
  Platform::Piece pieces[runSectors];
  uint64_t sliceBegin = 0;
  for (uint32_t i = from; i < to; ++i) {
    uint64_t sectorStart = (run.first + i) * logicalSectorSize;
    // Cuts the sector to the part that the run covers. For logical bytes 3000 to 5000 with first =
    // 1, sector 0 of the run takes 1096 bytes at position 952 and sector 1 takes 904 at position
    // 0.
    uint64_t begin = sectorStart > run.logicalOffset ? sectorStart : run.logicalOffset;
    uint64_t stop = smaller(sectorStart + logicalSectorSize, run.end);
    uint8_t* into = image.userBytes(i) + (begin - sectorStart);
    uint32_t length = static_cast<uint32_t>(stop - begin);
    if (i == from) {
      sliceBegin = begin;
    }
    if (run.data != nullptr) {
      memcpy(into, run.data + (begin - run.logicalOffset), length);
    }
    pieces[i - from] = {into, length};
  }
  // The pieces of a slice follow one another without gaps in the source, so one read fills them
  // all. In the example above, a slice that starts at sector 1 reads from fromOffset + 1096.
  if (run.data == nullptr &&
      !Platform::readPieces(run.from, run.fromOffset + (sliceBegin - run.logicalOffset), pieces,
                            to - from)) {
    run.fromFailed = true;
    return;
  }
  // Regeneration comes after all the user bytes are in place, as the EDC and ECC are computed from
  // them.
  void (*regenerate)(uint8_t*) = image.layout->regenerate;
  for (uint32_t i = from; i < to; ++i) {
    regenerate(image.workSector(i));
  }
}

bool DiscImage::recordWrite(uint64_t fileOffset, uint64_t length, int32_t* code) {
  bool readFailed = false;
  // Without a record, or with nothing to write, the write may go ahead.
  if (changes == nullptr || length == 0 ||
      changes->beforeWrite(file, fileOffset, length, &readFailed)) {
    return true;
  }
  *code = readFailed ? FileError::cannotRead : FileError::cannotWrite;
  return false;
}

namespace {

// Each half of the byte is a decimal digit: 0x59 gives 5 * 10 + 9 = 59.
uint8_t fromBcd(uint8_t value) {
  return static_cast<uint8_t>((value >> 4) * 10 + (value & 0x0F));
}

// The reverse, for values up to 99, which is what two digits hold: 59 gives 0x59.
uint8_t toBcd(uint64_t value) {
  return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

}  // namespace

bool DiscImage::formatSectors(uint64_t first, uint64_t count, uint64_t model) {
  if (!layout->framed || count == 0) {
    return succeed();
  }
  if (!fits(first * logicalSectorSize, count * logicalSectorSize) ||
      !fits(model * logicalSectorSize, logicalSectorSize)) {
    return refuse(514);
  }
  if (!settle()) {
    return refuse(513);
  }
  const uint32_t size = layout->physicalSize;
  // The model sector is copied out before anything is written, so it may itself lie in the range
  // being formatted.
  uint8_t pattern[RawSector::size];
  if (!Platform::readAt(file, trackStart + model * size, pattern, sizeof pattern)) {
    return refuse(257);
  }
  const uint8_t* address = pattern + RawSector::header;
  // Minutes, seconds and frames become one frame count, at 75 frames a second. Address 00:02:16
  // gives (0 * 60 + 2) * 75 + 16 = 166.
  uint64_t modelFrame =
      (uint64_t(fromBcd(address[0])) * 60 + fromBcd(address[1])) * 75 + fromBcd(address[2]);
  for (uint64_t done = 0; done < count;) {
    uint32_t batch = static_cast<uint32_t>(smaller(count - done, runSectors));
    uint64_t at = first + done;
    if (!readPhysical(at, 0, batch)) {
      return refuse(257);
    }
    for (uint32_t i = 0; i < batch; ++i) {
      uint8_t* sector = workSector(i);
      // With model 16 at frame 166, sector 20 gets frame 170, written as 00:02:20. Adding before
      // subtracting also serves sectors that lie ahead of the model.
      uint64_t frame = modelFrame + (at + i) - model;
      memcpy(sector + RawSector::sync, RawSector::syncPattern, RawSector::syncLength);
      sector[RawSector::header] = toBcd(frame / (60 * 75));
      sector[RawSector::header + 1] = toBcd(frame / 75 % 60);
      sector[RawSector::header + 2] = toBcd(frame % 75);
      sector[RawSector::mode] = layout->mode;
      if (layout->subheader) {
        memcpy(sector + RawSector::subheader, pattern + RawSector::subheader,
               RawSector::subheaderLength);
      }
      memset(sector + layout->zerosAt, 0, layout->zerosLength);
      // Done last, once the header, subheader and zeros are final.
      layout->regenerate(sector);
    }
    int32_t code = 0;
    if (!recordWrite(trackStart + at * size, uint64_t(batch) * size, &code)) {
      return refuse(code);
    }
    // Written directly, with no flip of the buffers: the earlier write was settled above, so the
    // next batch can reuse this one.
    if (!Platform::writeAt(file, trackStart + at * size, workSector(0), batch * size)) {
      return refuse(513);
    }
    done += batch;
  }
  return succeed();
}

bool DiscImage::touchesForm2(uint64_t logicalOffset, uint64_t length, bool* form2) {
  // checkWritable leaves the fault at sectorWritable when it fails, so *form2 is false together
  // with the false result.
  SectorFault fault = sectorWritable;
  uint64_t sector = 0;
  bool read = checkWritable(logicalOffset, length, &fault, &sector);
  *form2 = fault == sectorForm2;
  return read;
}

bool DiscImage::checkWritable(uint64_t logicalOffset, uint64_t length, SectorFault* fault,
                              uint64_t* sector) {
  *fault = sectorWritable;
  *sector = 0;
  if (!fits(logicalOffset, length)) {
    return refuse(258);
  }
  if (!settle()) {
    return refuse(513);
  }
  if (!layout->framed || length == 0) {
    return succeed();
  }
  uint64_t first = logicalOffset / logicalSectorSize;
  uint64_t last = (logicalOffset + length - 1) / logicalSectorSize;
  while (first <= last) {
    uint32_t count = static_cast<uint32_t>(smaller(last - first + 1, runSectors));
    RunCheck check(this, first, count);
    workers.run(&DiscImage::checkSlice, &check, count);
    if (check.failed) {
      return refuse(257);
    }
    // A value equal to count means that no slice found a fault. Otherwise the sector is still in
    // the work buffer and is judged again from there; runs go in ascending order, so it is the
    // lowest of the whole range.
    uint32_t at = check.firstFault;
    if (at < count) {
      *fault = faultOf(workSector(at));
      *sector = first + at;
      return succeed();
    }
    first += count;
  }
  return succeed();
}

// The sectors [from, to) of the run read into the work buffer and looked at;
// the reads of the slices go on side by side.
void DiscImage::checkSlice(void* context, uint32_t from, uint32_t to) {
  RunCheck& check = *static_cast<RunCheck*>(context);
  DiscImage& image = *check.image;
  if (from >= to) {
    return;
  }
  if (!image.readPhysical(check.first, from, to - from)) {
    check.failed = true;
    return;
  }
  // Gives up as soon as another slice has found a fault at or below this position, since nothing
  // further on could be the first.
  for (uint32_t i = from; i < to && i < check.firstFault; ++i) {
    if (image.faultOf(image.workSector(i)) == sectorWritable) {
      continue;
    }
    uint32_t seen = check.firstFault;
    // Lowers the shared minimum without a lock. A failed exchange reloads `seen`, and the loop
    // ends once that is no higher than i: with 40 stored, a slice at 10 replaces it and one at 70
    // leaves it.
    while (i < seen && !check.firstFault.compare_exchange_weak(seen, i)) {
    }
    return;
  }
}

// The order matters: without a sync pattern the mode byte means nothing, and the subheader counts
// only in a layout that has one. The submode is stored twice, and the Form 2 bit in either copy is
// enough.
DiscImage::SectorFault DiscImage::faultOf(const uint8_t* bytes) const {
  if (memcmp(bytes, RawSector::syncPattern, RawSector::syncLength) != 0) {
    return sectorNoSync;
  }
  if (bytes[RawSector::mode] != layout->mode) {
    return sectorOtherMode;
  }
  if (layout->subheader && ((bytes[RawSector::submode] | bytes[RawSector::submodeCopy]) &
                            RawSector::submodeForm2) != 0) {
    return sectorForm2;
  }
  return sectorWritable;
}

// Each slice reads into its own sectors of the buffer, so slices can run side by side without
// touching one another's bytes.
bool DiscImage::readPhysical(uint64_t first, uint32_t from, uint32_t count) {
  return Platform::readAt(file, trackStart + (first + from) * layout->physicalSize,
                          workSector(from), count * layout->physicalSize);
}

uint8_t* DiscImage::userBytes(uint32_t sectorInWork) {
  return workSector(sectorInWork) + layout->userDataOffset;
}

// The address depends on `filling`, which must not change while slices are at work; writeRun
// changes it only after its workers are done.
uint8_t* DiscImage::workSector(uint32_t sectorInWork) {
  return work[filling].get() + sectorInWork * layout->physicalSize;
}

}  // namespace Quendral

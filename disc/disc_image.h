// The disc image that a run works on, held open from the start of the run to
// its end: one exclusive read-write open of an existing file (a check's is
// shared and for reading only), through which
// every read and write goes. Nothing opens the file again by its path, and
// the file never grows.
//
// Reads and writes speak in logical bytes (sector x 2048 + position), as the
// on-disc structures count them. In a raw image each logical sector is the
// user data of a 2352-byte physical sector: a write replaces those bytes
// only and regenerates the EDC and ECC of each sector it touches, and every
// other sector keeps all its bytes.
//
// Every operation records its outcome in ErrorState (domain Files, the image
// path as subject): 1 when the file cannot be opened or its form told, 257 a
// failed read, 513 a failed write, 258 and 514 a read or a write past the
// end (refused before anything is done). Success sets code 0.
#ifndef DISCGRAFT_DISC_DISC_IMAGE_H
#define DISCGRAFT_DISC_DISC_IMAGE_H

#include <atomic>
#include <cstdint>

#include "core/copy_buffer.h"
#include "core/string.h"
#include "disc/change_record.h"
#include "disc/raw_sector.h"
#include "disc/run_writer.h"
#include "disc/sector_layout.h"
#include "disc/sector_reader.h"
#include "disc/sector_workers.h"
#include "platform/platform.h"

namespace Quendral {

class DiscImage : public SectorReader {
 public:
  // The logical bytes of a run of a raw image: its sectors are read, filled,
  // regenerated on the threads and written together (the threads wait for
  // one another once a run). Writes of this length go fastest.
  static const uint32_t runBytes = 2u << 20;

  DiscImage();
  ~DiscImage() override;

  // Opens an image file and tells its form: the sync pattern at byte 0 makes
  // it raw, of the mode its first sector's mode byte gives; otherwise it is
  // made of plain 2048-byte sectors. `readOnly`: opened for reading only,
  // sharing the reads of others (a check, which writes nothing, can look at
  // a read-only image or one another program reads); every write fails.
  bool open(const char* path, bool readOnly = false);
  // Opens the data track of a cue sheet: the raw sectors of binPath from
  // startByte up to endByte (toEndOfFile, or any end past the file's: up to
  // the end of the file).
  bool openTrack(const char* binPath, SectorForm form, uint64_t startByte, uint64_t endByte,
                 bool readOnly = false);
  void close();

  SectorForm form() const { return layout->form; }
  // The layout of the image's sectors (plain ones when none is open).
  const SectorLayout& sectorLayout() const { return *layout; }
  // After a failed open(): whether the file starts with the sync pattern of
  // a raw image but its first sector's mode byte is neither 1 nor 2.
  bool rawOfNoMode() const { return noMode; }
  // The whole logical sectors of the file or of the track.
  uint64_t sectorCount() const override { return sectors; }
  // The logical bytes that reads and writes reach: a plain image's every
  // byte, its last sector's too when the file ends part-way through it; a
  // raw image's whole sectors (a cut raw sector has no room for its EDC and
  // ECC).
  uint64_t logicalLength() const { return bytes; }
  Platform::Handle handle() const { return file; }
  // The byte of the file where logical sector 0 begins (a cue sheet's track).
  uint64_t fileStart() const { return trackStart; }
  const String& path() const { return imagePath; }

  bool readSectors(uint64_t sector, uint32_t count, uint8_t* out) override;
  // `length` logical bytes at logicalOffset. A raw image reads the whole
  // physical sectors of up to 1 MiB of logical bytes in one system read.
  bool read(uint64_t logicalOffset, uint32_t length, uint8_t* out);
  // Writes `length` logical bytes at logicalOffset. In a raw image each run
  // of up to 1 MiB of logical bytes is one read and one write of its
  // physical sectors; a sector written in part keeps its other user bytes.
  // The write of a long run's sectors goes on while the caller reads the
  // bytes of the next: the next call of the image, or finishWrites(), waits
  // for it and reports its failure (513).
  bool write(uint64_t logicalOffset, const uint8_t* data, uint32_t length);
  // The same for a raw image, the bytes taken from the open file `from` at
  // fromOffset: read on the threads that fill the sectors, straight into
  // their user bytes. A read of `from` that fails gives false with
  // *fromFailed set and ErrorState untouched (the caller reports it with
  // the file's path); nothing of that run is written. A plain image is
  // refused (513): copyFrom, or a read and write(), serve it.
  bool writeFrom(Platform::Handle from, uint64_t fromOffset, uint64_t logicalOffset,
                 uint32_t length, bool* fromFailed);
  // Waits for the raw write under way, if any: false (513) when it failed.
  bool finishWrites();
  // Copies `length` bytes of the open file `from` at fromOffset over the
  // logical bytes at logicalOffset inside the system, in a plain image only.
  // True when every byte is copied; false when it cannot be done so (a raw
  // image, bytes past the last sector, a system or file system that does
  // not copy, a failure), with *copied the bytes it did copy: the caller
  // writes the rest with write(), which gives the report. ErrorState is not
  // touched.
  bool copyFrom(Platform::Handle from, uint64_t fromOffset, uint64_t logicalOffset, uint32_t length,
                uint32_t* copied);
  // Makes the `count` sectors from `first` whole data sectors of the
  // image's form before a file's data is written there, in a raw image:
  // each gets the sync pattern, its address (counted on from `model`'s, a
  // sector of the image), its mode and, in Mode 2, the subheader of the
  // sector `model` (a Form 1 data sector of the file); the user bytes stay,
  // and EDC and ECC follow them. A plain image is left as it is.
  bool formatSectors(uint64_t first, uint64_t count, uint64_t model);
  // Whether the logical bytes lie (partly) in a Mode 2 Form 2 sector, which
  // carries no ECC and whose user data is not 2048 bytes: *form2 is true
  // when one of their sectors' subheaders says so.
  bool touchesForm2(uint64_t logicalOffset, uint64_t length, bool* form2);
  // Tells `record` (null: nothing) of every write before it is made, in
  // bytes of the file: whole physical sectors in a raw image.
  void setChangeRecord(ChangeRecord* record) { changes = record; }

  // What keeps a raw sector from being written: the user bytes and the EDC
  // and ECC of a data sector of the track's mode are all a write makes.
  enum SectorFault {
    sectorWritable,
    sectorNoSync,     // no sync pattern: not a data sector
    sectorOtherMode,  // a mode byte other than the track's (0: no data)
    sectorForm2       // a Mode 2 Form 2 sector, whose user data is not 2048 bytes
  };
  // The first sector of the logical bytes that a write must not touch, in
  // *sector, and why in *fault (sectorWritable when there is none, as in
  // every plain image). False when the image cannot be read.
  bool checkWritable(uint64_t logicalOffset, uint64_t length, SectorFault* fault, uint64_t* sector);

 private:
  DiscImage(const DiscImage&);
  DiscImage& operator=(const DiscImage&);

  bool openFile(const char* path, bool readOnly);
  // 0 when the form is told; else the code of the failure.
  int32_t detectForm();
  // The work buffers, made when the layout's sectors are filled in them.
  void makeWork();
  bool refuse(int32_t code);
  bool succeed();
  bool fits(uint64_t logicalOffset, uint64_t length) const;
  bool readRange(uint64_t logicalOffset, uint64_t length, uint8_t* out);
  // The physical sectors [first + from, first + from + count) into the work
  // buffer being filled, at its sector `from`.
  bool readPhysical(uint64_t first, uint32_t from, uint32_t count);
  uint8_t* userBytes(uint32_t sectorInWork);
  uint8_t* workSector(uint32_t sectorInWork);
  // Waits for the raw write under way; false when it failed.
  bool settle();
  // The bytes of write() (data) or of writeFrom() (data null, the file).
  bool writeRange(uint64_t logicalOffset, uint64_t length, const uint8_t* data,
                  Platform::Handle from, uint64_t fromOffset, bool* fromFailed);
  // One run shared out among the workers: the logical bytes [logicalOffset,
  // end) over the sectors from `first`, from data or else from the file
  // `from` at fromOffset (the byte of logicalOffset). `failed` is set by a
  // slice whose read of the image fails, `fromFailed` by one whose read of
  // the file fails.
  struct RunFill {
    RunFill(DiscImage* image, uint64_t first, uint64_t logicalOffset, uint64_t end,
            const uint8_t* data, Platform::Handle from, uint64_t fromOffset)
        : image(image),
          first(first),
          logicalOffset(logicalOffset),
          end(end),
          data(data),
          from(from),
          fromOffset(fromOffset),
          failed(false),
          fromFailed(false) {}
    DiscImage* image;
    uint64_t first;
    uint64_t logicalOffset;
    uint64_t end;
    const uint8_t* data;
    Platform::Handle from;
    uint64_t fromOffset;
    std::atomic<bool> failed;
    std::atomic<bool> fromFailed;
  };
  // What writeRun gives when a read of the file `from` failed.
  static const int32_t fromReadFailed = -1;
  // Writes the run's `count` sectors: all read, then filled and regenerated,
  // shared out among the workers, and their write started. 0, or the code of
  // the failure (257 or fromReadFailed: nothing of the run was written; 513
  // also for the write of the run before).
  int32_t writeRun(RunFill& run, uint32_t count);
  static void fillSlice(void* run, uint32_t from, uint32_t to);
  // One run of checkWritable shared out among the workers: each slice reads
  // its sectors and lowers `firstFault` (the run's sector count while none
  // is found) to the first of them that a write must not touch; `failed` is
  // set by a slice whose read fails.
  struct RunCheck {
    RunCheck(DiscImage* image, uint64_t first, uint32_t count)
        : image(image), first(first), firstFault(count), failed(false) {}
    DiscImage* image;
    uint64_t first;
    std::atomic<uint32_t> firstFault;
    std::atomic<bool> failed;
  };
  static void checkSlice(void* check, uint32_t from, uint32_t to);
  // Why the sector at `bytes` may not be written (sectorWritable: it may).
  SectorFault faultOf(const uint8_t* bytes) const;
  // Tells the change record of a write of the file's bytes; false when it
  // failed (257 when the bytes could not be read, else 513).
  bool recordWrite(uint64_t fileOffset, uint64_t length, int32_t* code);

  Platform::Handle file;
  String imagePath;
  const SectorLayout* layout;  // looked up once, at the open
  bool noMode;
  uint64_t trackStart;  // the file byte of logical sector 0
  uint64_t sectors;
  uint64_t bytes;
  // Room for the raw sectors of two runs, one filled while the other is
  // written; taken at the open of a raw image.
  CopyBuffer work[2];
  uint32_t filling;       // the one that the next run fills
  uint64_t writingFirst;  // the sectors [writingFirst, writingEnd) being written
  uint64_t writingEnd;
  SectorWorkers workers;
  RunWriter writer;
  ChangeRecord* changes;
};

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_DISC_IMAGE_H

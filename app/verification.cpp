/*
 * Reads the image back after a run and compares it with what the run meant to leave there.
 * verifySectors walks the ranges of the change record and judges each raw sector as it is now and,
 * where the old bytes are kept, as it was. verifyFiles scans the catalogue into a fresh table,
 * checks the recorded lengths against the plan, and then has firstDifference compare the bytes.
 * Both end at the first mismatch in the present image, which refuse shows.
 */
#include "app/verification.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "app/iso9660.h"
#include "core/console.h"
#include "disc/raw_sector.h"
#include "disc/sector_layout.h"
#include "disc/udf_reader.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// The "File" line and a sentence (a copy: the line is built anew); false.
bool refuse(const String& subject, const String& text) {
  print(sentence(Message::fileLine, subject));
  print(text);
  waitForKey();
  return false;
}

// Whether the raw sector's EDC and ECC are those of its other bytes.
bool soundSector(const uint8_t* sector, const SectorLayout& layout) {
  uint8_t copy[RawSector::size];
  memcpy(copy, sector, sizeof copy);
  // Only the copy is recomputed. A sector whose stored codes are right comes out unchanged, so
  // comparing all its bytes finds a wrong code.
  layout.regenerate(copy);
  return memcmp(copy, sector, sizeof copy) == 0;
}

const uint32_t sectorsAtOnce = 256;
const uint32_t readBlock = 1u << 20;

}  // namespace

bool verifySectors(RunObjects& run, const ChangeRecord& record, VerifyCount& count) {
  DiscImage& image = run.image;
  const SectorLayout& layout = image.sectorLayout();
  if (!layout.framed)
    return true;
  std::vector<uint8_t> now(sectorsAtOnce * RawSector::size), was(now.size());
  const uint32_t shownDamaged = 10;
  for (const ChangeRecord::Range& range : record.ranges()) {
    for (uint64_t at = range.begin; at < range.end;) {
      uint64_t left = (range.end - at) / RawSector::size;
      uint32_t sectors = uint32_t(left < sectorsAtOnce ? left : sectorsAtOnce);
      if (sectors == 0)
        break;  // the image writes whole sectors only
      uint32_t length = sectors * RawSector::size;
      if (!Platform::readAt(image.handle(), at, now.data(), length)) {
        setFileError(FileError::cannotRead, image.path().text());
        return checkError();
      }
      // The earlier state is rebuilt from the present one: the old bytes go over a copy, and what
      // the run left alone is the same in both.
      memcpy(was.data(), now.data(), length);
      if (!record.overlayOldBytes(at, was.data(), length)) {
        setFileError(FileError::cannotRead, image.path().text());
        return checkError();
      }
      for (uint32_t i = 0; i < sectors; i++) {
        uint64_t sector =
            (at + uint64_t(i) * RawSector::size - image.fileStart()) / RawSector::size;
        // A sector that ends past the original size was not whole before the run, so it has no
        // earlier state to judge.
        bool existed = at + uint64_t(i + 1) * RawSector::size <= record.originalSize();
        if (existed && record.keepsOldBytes() &&
            !soundSector(was.data() + i * RawSector::size, layout)) {
          // Counting goes on when the lines stop: with 13 damaged sectors, 10 are named and the
          // line after the loops tells of 3 more.
          if (count.damagedBefore++ < shownDamaged) {
            print(sentence(Message::sectorDamagedBefore, decimal(sector), imageName(run)));
          }
        }
        if (!soundSector(now.data() + i * RawSector::size, layout)) {
          return refuse(run.imagePath.pathText(),
                        sentence(Message::sectorDamagedAfter, decimal(sector), imageName(run),
                                 String(HexSpec(at + uint64_t(i) * RawSector::size, 0x80, 8))));
        }
        count.sectors++;
      }
      at += length;
    }
  }
  if (count.damagedBefore > shownDamaged) {
    print(sentence(Message::moreSectorsDamagedBefore, decimal(count.damagedBefore - shownDamaged)));
  }
  return true;
}

namespace {

// Where the host file's bytes lie in the image: each extent's share.
struct Share {
  uint64_t offset;  // logical byte of the image
  // No more than the extent's recorded size, except in the last extent, which takes all that is
  // left. It is 0 when the earlier shares already hold the whole host file.
  uint64_t length;
};

// The first byte at which the host file and its shares of the image
// differ; hostSize when none. False when a read failed (ErrorState tells).
bool firstDifference(RunObjects& run, const String& hostPath, uint64_t hostSize,
                     const std::vector<Share>& shares, uint64_t* differs) {
  Platform::Handle host = Platform::openFile(hostPath.text(), Platform::openReadShared);
  if (host == Platform::invalidHandle) {
    setFileError(FileError::cannotOpen, hostPath.text());
    return false;
  }
  std::vector<uint8_t> hostBytes(readBlock), imageBytes(readBlock);
  // Runs on from share to share, so the shares must come in the order of the host file's bytes.
  uint64_t position = 0;
  bool sound = true;
  *differs = hostSize;
  for (const Share& share : shares) {
    for (uint64_t done = 0; done < share.length && sound && *differs == hostSize;) {
      uint32_t take = uint32_t(share.length - done < readBlock ? share.length - done : readBlock);
      if (!Platform::readAt(host, position, hostBytes.data(), take)) {
        setFileError(FileError::cannotRead, hostPath.text());
        // Leaves by the flag, not by a return, so that the host file is closed below.
        sound = false;
        break;
      }
      if (!run.image.read(share.offset + done, take, imageBytes.data())) {
        sound = false;
        break;
      }
      for (uint32_t i = 0; i < take; i++) {
        if (hostBytes[i] != imageBytes[i]) {
          *differs = position + i;
          break;
        }
      }
      done += take;
      position += take;
    }
  }
  Platform::closeFile(host);
  return sound;
}

// The tree's name is a message of its own, made into text before it goes into the sentence.
bool refuseLength(RunObjects& run, const PlannedFile& planned, Message tree, uint64_t recorded) {
  return refuse(planned.hostPath,
                sentence(Message::lengthReadBack, sentence(tree), imageName(run),
                         planned.shownPath.pathText(), decimal(recorded), decimal(planned.size)));
}

}  // namespace

// Entry numbers in the plan come from the scan before the writes, so `table` serves only to check
// that the fresh scan gives the same path to the same number. Sizes and offsets are taken from the
// fresh table.
bool verifyFiles(RunObjects& run, DirLevel* dirStack, const IsoFileTable& table,
                 const ReplacementPlan& plan, VerifyCount& count) {
  IsoFileTable fresh;
  std::vector<RecordPlace> joliet;
  memset(dirStack, 0, sizeof(DirLevel) * dirStackSlots);
  run.currentPath = Dir();  // the scan builds its paths from the root
  if (!scanCatalogue(run, dirStack, fresh, &joliet))
    return false;
  std::unordered_multimap<uint64_t, uint32_t> jolietByData;
  for (uint32_t i = 0; i < joliet.size(); i++)
    jolietByData.emplace(joliet[i].offset, i);
  UdfScan udf;
  // Stands when there is no bridge to scan. The index below is filled from a complete scan only,
  // so with another result no UDF length is compared.
  udf.result = udfNoBridge;
  if (hasUdfBridge(run.image))
    scanUdf(run.image, udf);
  std::unordered_multimap<uint64_t, uint32_t> udfByExtent;
  if (udf.result == udfComplete) {
    for (uint32_t i = 0; i < udf.files.size(); i++)
      udfByExtent.emplace(udf.files[i].firstExtentSector, i);
  }
  bool sizesFollow = run.options.updateSizes;
  for (const PlannedFile& planned : plan) {
    for (const ImageFileExtents& extents : planned.targets) {
      std::vector<Share> shares;
      uint64_t recorded = 0, left = planned.size;
      for (size_t i = 0; i < extents.size(); i++) {
        if (extents[i] >= fresh.getCount() ||
            !(fresh.entry(extents[i]).path->pathText() == table.entry(extents[i]).path->pathText()))
          return refuse(planned.hostPath, sentence(Message::fileGoneFromTree, imageName(run),
                                                   planned.shownPath.pathText()));
        const IsoFileEntry& entry = fresh.entry(extents[i]);
        // With 5000 bytes planned over extents recorded as 4096 and 2000, the shares are 4096 and
        // 904, and `recorded` ends at 6096.
        uint64_t take = i + 1 == extents.size() || left < entry.size ? left : entry.size;
        shares.push_back(Share{entry.offset, take});
        left -= take;
        recorded += entry.size;
        auto same = jolietByData.equal_range(entry.offset);
        // Joliet records are compared extent by extent, by the data they point at, whether or not
        // the sizes follow the host file.
        for (auto at = same.first; at != same.second; ++at) {
          if (joliet[at->second].size != entry.size)
            return refuseLength(run, planned, Message::jolietTree, joliet[at->second].size);
        }
      }
      // When the sizes follow the host file the sum must be exact; otherwise the file may be
      // recorded longer, as 6096 for 5000 bytes. A sum too small ends here, before the last share
      // could be read past its extent.
      if (sizesFollow ? recorded != planned.size : recorded < planned.size)
        return refuseLength(run, planned, Message::primaryTree, recorded);
      const IsoFileEntry& first = fresh.entry(extents[0]);
      // An empty file owns no sector, so its extent may be the number of another file's data. A
      // UDF entry records the whole file's length, hence the comparison with the planned size and
      // not with one extent's.
      if (sizesFollow && first.size != 0) {
        auto same = udfByExtent.equal_range(first.offset / Iso9660::sectorSize);
        for (auto at = same.first; at != same.second; ++at) {
          if (udf.files[at->second].informationLength != planned.size)
            return refuseLength(run, planned, Message::udfFileEntry,
                                udf.files[at->second].informationLength);
        }
      }
      uint64_t differs = 0;
      if (!firstDifference(run, planned.hostPath, planned.size, shares, &differs))
        return checkError();
      // The planned size itself means that no byte differed, as a differing byte has a lower
      // position.
      if (differs != planned.size) {
        return refuse(planned.hostPath,
                      sentence(Message::fileReadsBackOtherwise, planned.shownPath.pathText(),
                               imageName(run), decimal(differs)));
      }
    }
    // Counted once for each host file, however many targets it has in the image.
    count.files++;
  }
  return true;
}

}  // namespace Quendral

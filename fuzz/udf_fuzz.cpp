// libFuzzer target: arbitrary bytes as the sectors of an image that the UDF
// walk reads. The input is a list of sectors, each a 4-byte little-endian
// sector number and its 2048 bytes (a short last one ends in zeros); every
// other sector reads as zeros, up to the highest one named. So a seed holds
// only the few sectors of a bridge, from sector 256 on, that are not blank.
//
// A changed byte of a descriptor would nearly always fail its tag's
// checksum or CRC, and the walk would read no further: the tag at each
// sector's start, when it is of a known kind, is sealed anew, and so are the
// file identifiers after one at a sector's start. A sector whose number has its top bit set
// (the bit is not part of the number) keeps its tags as they are.
#include <stdint.h>
#include <string.h>

#include <map>
#include <vector>

#include "disc/byte_order.h"
#include "disc/sector_reader.h"
#include "disc/udf.h"
#include "disc/udf_reader.h"

namespace {

const uint32_t sectorSize = Quendral::logicalSectorSize;
const uint32_t keepTags = 0x80000000u;

bool knownTag(uint16_t id) {
  return (id >= Udf::TagId::primaryVolume && id <= Udf::TagId::logicalVolumeIntegrity) ||
         (id >= Udf::TagId::fileSet && id <= Udf::TagId::extendedFileEntry);
}

// Seals the tag at `at` when it is of a known kind and its CRC stays in the
// sector; false when there is none.
bool sealTag(uint8_t* sector, uint32_t at) {
  if (at + Udf::Tag::size > sectorSize)
    return false;
  uint8_t* tag = sector + at;
  uint32_t crcLength = Quendral::readLittle16(tag + Udf::Tag::crcLength);
  if (!knownTag(Quendral::readLittle16(tag + Udf::Tag::identifier)) ||
      crcLength > sectorSize - at - Udf::Tag::size)
    return false;
  Quendral::udfSealTag(tag);
  return true;
}

// The descriptor at the sector's start and, in a directory's sector, the
// file identifiers that follow the first one.
void sealTags(uint8_t* sector) {
  uint32_t at = 0;
  while (sealTag(sector, at) && Quendral::readLittle16(sector + at) == Udf::TagId::fileIdentifier &&
         at + Udf::FileIdentifier::implementationUse <= sectorSize) {
    const uint8_t* fid = sector + at;
    uint32_t used = Udf::FileIdentifier::implementationUse +
                    Quendral::readLittle16(fid + Udf::FileIdentifier::implementationUseLength) +
                    fid[Udf::FileIdentifier::identifierLength];
    at += (used + 3) & ~3u;
  }
}

class SparseSectors : public Quendral::SectorReader {
 public:
  SparseSectors(const uint8_t* data, size_t size) {
    const size_t chunk = 4 + sectorSize;
    for (size_t at = 0; at + 4 < size; at += chunk) {
      uint32_t number = Quendral::readLittle32(data + at);
      uint32_t sector = number & ~keepTags;
      size_t length = size - at - 4 < sectorSize ? size - at - 4 : sectorSize;
      std::vector<uint8_t>& bytes = sectors[sector];
      bytes.assign(sectorSize, 0);
      memcpy(bytes.data(), data + at + 4, length);
      if ((number & keepTags) == 0)
        sealTags(bytes.data());
      if (sector >= count)
        count = uint64_t(sector) + 1;
    }
  }
  bool readSectors(uint64_t sector, uint32_t number, uint8_t* out) override {
    if (sector > count || number > count - sector)
      return false;
    for (uint32_t i = 0; i < number; i++) {
      uint8_t* to = out + uint64_t(i) * sectorSize;
      auto held = sectors.find(static_cast<uint32_t>(sector + i));
      if (held != sectors.end())
        memcpy(to, held->second.data(), sectorSize);
      else
        memset(to, 0, sectorSize);
    }
    return true;
  }
  uint64_t sectorCount() const override { return count; }

 private:
  std::map<uint32_t, std::vector<uint8_t>> sectors;
  uint64_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SparseSectors reader(data, size);
  if (!Quendral::hasUdfBridge(reader))
    return 0;
  Quendral::UdfScan scan;
  Quendral::scanUdf(reader, scan);
  for (const Quendral::UdfFile& file : scan.files) {
    if (file.firstExtentSector != 0)
      Quendral::findUdfFileByExtent(scan, file.firstExtentSector);
  }
  return 0;
}

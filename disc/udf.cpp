/*
 * Works on descriptors already in memory: it proves a tag by checksum and CRC, turns a file entry
 * into offsets and lengths, and rewrites an entry's size or place. Entries pass udfTagIntact
 * before the setters trust their fields, and readUdfEntryLayout hides the different offsets of the
 * two entry kinds. Each setter makes all its checks before its first write, so a refusal leaves
 * the buffer as it was, and ends with udfSealTag, because the edits make the stored CRC stale.
 */
#include "disc/udf.h"

#include <cstring>

#include "disc/byte_order.h"
#include "disc/sector_reader.h"

namespace Quendral {

uint16_t crc16Ccitt(const uint8_t* bytes, uint32_t count) {
  uint16_t crc = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The byte enters at the top of the register, so its high bit is shifted out first. A lone
    // byte 0x01 gives 0x1021: seven shifts take 0x0100 to 0x8000, and the eighth drops that bit
    // and leaves the polynomial.
    crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

uint8_t udfTagChecksum(const uint8_t* tag) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < Udf::Tag::size; ++i) {
    // The result is stored in this byte, so counting it would make the sum depend on itself.
    if (i != Udf::Tag::checksum) {
      sum = static_cast<uint8_t>(sum + tag[i]);
    }
  }
  return sum;
}

bool udfTagIntact(const uint8_t* descriptor, uint32_t available) {
  if (available < Udf::Tag::size) {
    return false;
  }
  if (udfTagChecksum(descriptor) != descriptor[Udf::Tag::checksum]) {
    return false;
  }
  uint32_t crcLength = readLittle16(descriptor + Udf::Tag::crcLength);
  // The subtraction cannot wrap, as at least 16 bytes are there. Of a 2048-byte sector up to 2032
  // bytes can be covered; a length of 0 passes too, and then the stored CRC must be 0.
  if (crcLength > available - Udf::Tag::size) {
    return false;
  }
  return crc16Ccitt(descriptor + Udf::Tag::size, crcLength) ==
         readLittle16(descriptor + Udf::Tag::crc);
}

bool udfTagValid(const uint8_t* descriptor, uint32_t available, uint32_t location) {
  return udfTagIntact(descriptor, available) &&
         readLittle32(descriptor + Udf::Tag::location) == location;
}

void udfSealTag(uint8_t* descriptor) {
  uint32_t crcLength = readLittle16(descriptor + Udf::Tag::crcLength);
  // The CRC goes in before the checksum, which sums the CRC's two bytes as well.
  writeLittle16(descriptor + Udf::Tag::crc, crc16Ccitt(descriptor + Udf::Tag::size, crcLength));
  descriptor[Udf::Tag::checksum] = udfTagChecksum(descriptor);
}

bool readUdfEntryLayout(const uint8_t* entry, uint32_t available, UdfEntryLayout& layout) {
  if (available < Udf::Tag::size) {
    return false;
  }
  uint16_t id = readLittle16(entry + Udf::Tag::identifier);
  uint32_t eaLengthField, adLengthField, fixedSize;
  if (id == Udf::TagId::fileEntry) {
    eaLengthField = Udf::FileEntry::extendedAttributesLength;
    adLengthField = Udf::FileEntry::allocationDescriptorsLength;
    fixedSize = Udf::FileEntry::extendedAttributes;
  } else if (id == Udf::TagId::extendedFileEntry) {
    eaLengthField = Udf::ExtendedFileEntry::extendedAttributesLength;
    adLengthField = Udf::ExtendedFileEntry::allocationDescriptorsLength;
    fixedSize = Udf::ExtendedFileEntry::extendedAttributes;
  } else {
    return false;
  }
  if (available < fixedSize) {
    return false;
  }
  // Held in 64 bits so that two huge lengths cannot wrap to a small sum and pass the test below.
  uint64_t eaLength = readLittle32(entry + eaLengthField);
  uint64_t adLength = readLittle32(entry + adLengthField);
  if (fixedSize + eaLength + adLength > available) {
    return false;
  }
  // Both kinds keep the ICB tag and the Information Length at the same places.
  const uint8_t* icb = entry + Udf::FileEntry::icbTag;
  layout.extended = id == Udf::TagId::extendedFileEntry;
  layout.fileType = icb[Udf::IcbTag::fileType];
  layout.allocationType = static_cast<uint8_t>(readLittle16(icb + Udf::IcbTag::flags) &
                                               Udf::IcbTag::allocationTypeMask);
  layout.informationLength = readLittle64(entry + Udf::FileEntry::informationLength);
  layout.descriptorsOffset = static_cast<uint32_t>(fixedSize + eaLength);
  layout.descriptorsLength = static_cast<uint32_t>(adLength);
  return true;
}

uint32_t udfDescriptorSize(uint8_t allocationType) {
  if (allocationType == Udf::AllocationType::shortAds)
    return Udf::ShortAd::size;
  if (allocationType == Udf::AllocationType::longAds)
    return Udf::LongAd::size;
  return 0;
}

bool setUdfFileLength(uint8_t* entry, uint64_t newLength) {
  UdfEntryLayout layout;
  if (!udfTagIntact(entry, logicalSectorSize) ||
      !readUdfEntryLayout(entry, logicalSectorSize, layout)) {
    return false;
  }
  uint32_t adSize = udfDescriptorSize(layout.allocationType);
  // Exactly one descriptor: 8 bytes of short_ad or 16 of long_ad. With more, the new length would
  // have to be shared out among them.
  if (adSize == 0 || layout.descriptorsLength != adSize) {
    return false;
  }
  // short_ad and long_ad start alike with their length field.
  uint8_t* lengthField = entry + layout.descriptorsOffset + Udf::ShortAd::length;
  uint32_t field = readLittle32(lengthField);
  uint64_t extentLength = field & Udf::AdLength::lengthMask;
  // An extent of 3000 bytes spans 4096, so the file can grow in place to 4096 bytes but not to
  // 4097.
  uint64_t spanned = (extentLength + logicalSectorSize - 1) / logicalSectorSize * logicalSectorSize;
  // The second test matters at the top of the range: 0x3FFFFFFF bytes round up to 0x40000000,
  // which would spill into the type bits.
  if (newLength > spanned || newLength > Udf::AdLength::lengthMask) {
    return false;
  }
  writeLittle64(entry + Udf::FileEntry::informationLength, newLength);
  writeLittle32(lengthField, (field & Udf::AdLength::typeMask) | static_cast<uint32_t>(newLength));
  udfSealTag(entry);
  return true;
}

}  // namespace Quendral

namespace Quendral {

namespace {

// The single short_ad or long_ad of an entry whose tag is intact, or null.
uint8_t* singleDescriptor(uint8_t* entry, UdfEntryLayout& layout) {
  if (!udfTagIntact(entry, logicalSectorSize) ||
      !readUdfEntryLayout(entry, logicalSectorSize, layout)) {
    return nullptr;
  }
  uint32_t adSize = udfDescriptorSize(layout.allocationType);
  if (adSize == 0 || layout.descriptorsLength != adSize) {
    return nullptr;
  }
  return entry + layout.descriptorsOffset;
}

}  // namespace

bool setUdfFileExtent(uint8_t* entry, uint64_t newLength, uint32_t block) {
  UdfEntryLayout layout;
  uint8_t* ad = singleDescriptor(entry, layout);
  if (ad == nullptr || newLength > Udf::AdLength::lengthMask) {
    return false;
  }
  uint32_t field = readLittle32(ad + Udf::ShortAd::length);
  // 5000 bytes take 3 blocks, and an empty file takes 0.
  uint64_t blocks = (newLength + logicalSectorSize - 1) / logicalSectorSize;
  // short_ad and long_ad both start with the length and the block.
  writeLittle32(ad + Udf::ShortAd::length,
                (field & Udf::AdLength::typeMask) | static_cast<uint32_t>(newLength));
  writeLittle32(ad + Udf::ShortAd::position, block);
  writeLittle64(entry + Udf::FileEntry::informationLength, newLength);
  // The kinds part ways after the Information Length: offset 64 is Object Size in an extended
  // entry but Logical Blocks Recorded in a plain one.
  if (layout.extended) {
    writeLittle64(entry + Udf::ExtendedFileEntry::objectSize, newLength);
    writeLittle64(entry + Udf::ExtendedFileEntry::logicalBlocksRecorded, blocks);
  } else {
    writeLittle64(entry + Udf::FileEntry::logicalBlocksRecorded, blocks);
  }
  udfSealTag(entry);
  return true;
}

bool udfSingleExtentBlock(const uint8_t* entry, uint32_t* block) {
  uint8_t copy[logicalSectorSize];
  // singleDescriptor returns a writable pointer into its argument, so the caller's const entry is
  // searched through a copy. All 2048 bytes of it must be readable.
  std::memcpy(copy, entry, logicalSectorSize);
  UdfEntryLayout layout;
  const uint8_t* ad = singleDescriptor(copy, layout);
  if (ad == nullptr) {
    return false;
  }
  *block = readLittle32(ad + Udf::ShortAd::position);
  return true;
}

}  // namespace Quendral

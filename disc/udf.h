#ifndef DISCGRAFT_DISC_UDF_H
#define DISCGRAFT_DISC_UDF_H

#include <cstdint>

// Where the fields of the on-disc structures of a UDF volume lie, as byte
// offsets from the start of the structure. All numbers are little-endian.
// A logical block is one 2048-byte sector: the only block size this program
// reads.
namespace Udf {

// The Anchor Volume Descriptor Pointer is always in this sector.
const uint32_t anchorSector = 256;

// Descriptor tag: the first 16 bytes of every descriptor.
namespace Tag {
const uint32_t identifier = 0;
const uint32_t descriptorVersion = 2;
const uint32_t checksum = 4;
const uint32_t serialNumber = 6;
const uint32_t crc = 8;
const uint32_t crcLength = 10;
const uint32_t location = 12;
const uint32_t size = 16;
}  // namespace Tag

// Tag identifiers.
namespace TagId {
const uint16_t primaryVolume = 1;
const uint16_t anchorPointer = 2;
const uint16_t volumePointer = 3;
const uint16_t implementationUseVolume = 4;
const uint16_t partition = 5;
const uint16_t logicalVolume = 6;
const uint16_t unallocatedSpace = 7;
const uint16_t terminating = 8;
const uint16_t logicalVolumeIntegrity = 9;
const uint16_t fileSet = 256;
const uint16_t fileIdentifier = 257;
const uint16_t allocationExtent = 258;
const uint16_t fileEntry = 261;
const uint16_t extendedFileEntry = 266;
}  // namespace TagId

// extent_ad: a run of sectors counted from the start of the volume.
namespace ExtentAd {
const uint32_t length = 0;  // bytes
const uint32_t location = 4;
const uint32_t size = 8;
}  // namespace ExtentAd

// short_ad: a run of blocks of the partition of the entry that holds it.
namespace ShortAd {
const uint32_t length = 0;  // bytes in bits 0-29, extent type in bits 30-31
const uint32_t position = 4;
const uint32_t size = 8;
}  // namespace ShortAd

// long_ad: a run of blocks of any partition.
namespace LongAd {
const uint32_t length = 0;  // as short_ad's
const uint32_t blockNumber = 4;
const uint32_t partitionReference = 8;  // u16: an index into the logical volume's maps
const uint32_t implementationUse = 10;
const uint32_t size = 16;
}  // namespace LongAd

// The length field of short_ad and long_ad.
namespace AdLength {
const uint32_t lengthMask = 0x3FFFFFFF;
const uint32_t typeMask = 0xC0000000;
const uint32_t typeShift = 30;
const uint32_t recordedType = 0;
const uint32_t continuationType = 3;  // the extent holds further descriptors
}  // namespace AdLength

// Anchor Volume Descriptor Pointer.
namespace Anchor {
const uint32_t mainSequence = 16;     // extent_ad
const uint32_t reserveSequence = 24;  // extent_ad
}  // namespace Anchor

// Partition Descriptor.
namespace PartitionDescriptor {
const uint32_t sequenceNumber = 16;
const uint32_t partitionNumber = 22;  // u16
const uint32_t startingLocation = 188;
const uint32_t length = 192;  // sectors
}  // namespace PartitionDescriptor

// Logical Volume Integrity Descriptor.
namespace IntegrityDescriptor {
const uint32_t partitionCount = 72;
const uint32_t implementationUseLength = 76;
const uint32_t freeSpaceTable = 80;  // u32 a partition, then as many of the size table
}  // namespace IntegrityDescriptor

// Logical Volume Descriptor.
namespace LogicalVolume {
const uint32_t sequenceNumber = 16;
const uint32_t logicalBlockSize = 212;
const uint32_t fileSetLocation = 248;    // long_ad, in the contents use field
const uint32_t integritySequence = 432;  // extent_ad
const uint32_t mapTableLength = 264;
const uint32_t partitionMapCount = 268;
const uint32_t partitionMaps = 440;
}  // namespace LogicalVolume

// Partition map of type 1: a partition of this volume.
namespace PartitionMap {
const uint32_t type = 0;    // u8
const uint32_t length = 1;  // u8
const uint32_t volumeSequenceNumber = 2;
const uint32_t partitionNumber = 4;  // u16, the Partition Descriptor's number
const uint8_t type1 = 1;
const uint8_t type1Length = 6;
}  // namespace PartitionMap

// File Set Descriptor.
namespace FileSet {
const uint32_t rootDirectory = 400;  // long_ad of the root's ICB
}  // namespace FileSet

// ICB tag, inside a File Entry.
namespace IcbTag {
const uint32_t strategyType = 4;
const uint32_t fileType = 11;
const uint32_t flags = 18;  // u16
const uint32_t size = 20;
const uint16_t allocationTypeMask = 0x0007;
const uint8_t directoryFileType = 4;
}  // namespace IcbTag

// How an entry's allocation descriptors are written (ICB tag flags bits 0-2).
namespace AllocationType {
const uint8_t shortAds = 0;
const uint8_t longAds = 1;
const uint8_t extendedAds = 2;
const uint8_t embedded = 3;  // the data lies in the entry, where descriptors would be
}  // namespace AllocationType

// File Entry. An Extended File Entry has its ICB tag and Information Length
// at the same places.
namespace FileEntry {
const uint32_t icbTag = 16;
const uint32_t informationLength = 56;      // u64
const uint32_t logicalBlocksRecorded = 64;  // u64
const uint32_t uniqueId = 160;              // u64
const uint32_t extendedAttributesLength = 168;
const uint32_t allocationDescriptorsLength = 172;
const uint32_t extendedAttributes = 176;  // then the allocation descriptors
}  // namespace FileEntry

// Extended File Entry.
namespace ExtendedFileEntry {
const uint32_t icbTag = 16;
const uint32_t informationLength = 56;      // u64
const uint32_t objectSize = 64;             // u64
const uint32_t logicalBlocksRecorded = 72;  // u64
const uint32_t extendedAttributesLength = 208;
const uint32_t allocationDescriptorsLength = 212;
const uint32_t extendedAttributes = 216;  // then the allocation descriptors
}  // namespace ExtendedFileEntry

// File Identifier Descriptor: one name of a directory.
namespace FileIdentifier {
const uint32_t characteristics = 18;          // u8
const uint32_t identifierLength = 19;         // u8
const uint32_t icb = 20;                      // long_ad
const uint32_t implementationUseLength = 36;  // u16
const uint32_t implementationUse = 38;        // then the identifier, then padding to 4 bytes
const uint8_t directoryFlag = 0x02;
const uint8_t deletedFlag = 0x04;
const uint8_t parentFlag = 0x08;
}  // namespace FileIdentifier

// The first byte of a file identifier: how its characters are stored.
namespace CompressionId {
const uint8_t bytes = 8;
const uint8_t units = 16;  // big-endian 16-bit units
}  // namespace CompressionId

}  // namespace Udf

namespace Quendral {

// CRC-16 CCITT as descriptor tags carry it: polynomial 0x1021, initial value
// 0, most significant bit first, no final inversion.
uint16_t crc16Ccitt(const uint8_t* bytes, uint32_t count);
// The sum modulo 256 of the tag's 16 bytes but its checksum byte.
uint8_t udfTagChecksum(const uint8_t* tag);
// True when the descriptor's tag checksum is right and the CRC length lies
// within the `available` bytes of the descriptor and the CRC over it is right.
bool udfTagIntact(const uint8_t* descriptor, uint32_t available);
// udfTagIntact, and the tag names `location` (the descriptor's own sector, or
// its block of the partition for the descriptors that lie in a partition).
bool udfTagValid(const uint8_t* descriptor, uint32_t available, uint32_t location);
// Recomputes the tag's CRC over its recorded CRC length, then its checksum.
// The CRC length must lie within the descriptor.
void udfSealTag(uint8_t* descriptor);

// What a File Entry or an Extended File Entry says of its data.
struct UdfEntryLayout {
  bool extended;
  uint8_t fileType;
  uint8_t allocationType;
  uint64_t informationLength;
  uint32_t descriptorsOffset;  // where the allocation descriptors (or embedded data) start
  uint32_t descriptorsLength;
};
// Reads the layout of the entry whose tag is at `entry` (`available` bytes);
// false when it is neither kind of entry or its descriptors reach past
// `available`. The tag's checks are the caller's.
bool readUdfEntryLayout(const uint8_t* entry, uint32_t available, UdfEntryLayout& layout);

// The size of one allocation descriptor of an allocation type: short_ad or
// long_ad; 0 for the others (embedded data, extended_ad).
uint32_t udfDescriptorSize(uint8_t allocationType);

// Makes the entry in `entry` (its sector's 2048 bytes) record a data length
// of `newLength`: the Information Length and the length of its single short_ad
// or long_ad (its extent type kept), then the tag's CRC and checksum. False,
// changing nothing, when the tag fails its checks, the data is embedded or
// described otherwise, there is not exactly one descriptor, or the new length
// needs more sectors than the descriptor's extent spans.
bool setUdfFileLength(uint8_t* entry, uint64_t newLength);

// Makes the entry in `entry` record `newLength` bytes in one extent that
// starts at `block` of its partition: the Information Length (and an
// Extended File Entry's Object Size), its single short_ad's or long_ad's
// length and position (the extent type and partition kept), and Logical
// Blocks Recorded the extent's blocks; then the tag's CRC and checksum. For
// a file that grows into the blocks after it or moves. False, changing
// nothing, when the tag fails its checks, the data is embedded or described
// otherwise, there is not exactly one descriptor, or the length does not fit
// one descriptor.
bool setUdfFileExtent(uint8_t* entry, uint64_t newLength, uint32_t block);
// The block of the partition where the entry's single extent starts; false
// when it has not exactly one short_ad or long_ad.
bool udfSingleExtentBlock(const uint8_t* entry, uint32_t* block);

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_UDF_H

#ifndef DISCGRAFT_APP_ISO9660_H
#define DISCGRAFT_APP_ISO9660_H

#include <cstdint>

// Where the fields of the on-disc structures of an ISO 9660 image lie, as
// byte offsets from the start of the structure. Only the little-endian half
// of a both-endian field is named.
namespace Iso9660 {

const uint32_t sectorSize = 2048;

// Primary volume descriptor, in sector 16.
namespace Descriptor {
const uint64_t imageOffset = 16 * 2048;
const uint32_t sector = 16;  // from the start of its volume
const uint32_t type = 0;
const uint32_t standardIdentifier = 1;  // "CD001"
const uint8_t primaryType = 1;
const uint32_t systemIdentifier = 8;
const uint32_t volumeSpaceSize = 80;
const uint32_t escapeSequences = 88;  // of a supplementary descriptor: %/@, %/C, %/E for Joliet
const uint8_t supplementaryType = 2;
const uint8_t terminatorType = 255;
const uint32_t setLimit = 32;  // descriptors read at most before the terminator
const uint32_t systemAreaSectors = 16;
const uint32_t rootRecordLength = 34;
const uint32_t pathTableSize = 132;
const uint32_t typeLPathTable = 140;
const uint32_t optionalTypeLPathTable = 144;
const uint32_t typeMPathTable = 148;  // big-endian fields only
const uint32_t optionalTypeMPathTable = 152;
const uint32_t rootDirectoryRecord = 156;
const uint32_t readLength = 190;  // up to the end of the root directory record
}  // namespace Descriptor

// Path table record (type L).
namespace PathTableRecord {
const uint32_t identifierLength = 0;
const uint32_t extent = 2;
const uint32_t parentNumber = 6;
const uint32_t identifier = 8;
}  // namespace PathTableRecord

// Directory record.
namespace DirectoryRecord {
const uint32_t length = 0;
const uint32_t extent = 2;
const uint32_t dataLength = 10;
const uint32_t flags = 25;
const uint32_t identifierLength = 32;
const uint32_t identifier = 33;
const uint8_t directoryFlag = 0x02;
const uint8_t multiExtentFlag = 0x80;  // the file goes on in the next record
}  // namespace DirectoryRecord

// System use entry (the fields of a directory record after its identifier
// and its padding byte).
namespace SystemUseEntry {
const uint32_t signature = 0;  // 2 letters
const uint32_t length = 2;
const uint32_t headerSize = 4;
// CE: the record's entries go on in a continuation area.
const uint32_t continuationBlock = 4;
const uint32_t continuationOffset = 12;
const uint32_t continuationLength = 20;
const uint32_t continuationSize = 28;
}  // namespace SystemUseEntry

}  // namespace Iso9660

#endif  // DISCGRAFT_APP_ISO9660_H

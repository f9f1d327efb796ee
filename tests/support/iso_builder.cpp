/*
 * Lays out an ISO 9660 image in a zero-filled string in two steps: folders and files first get
 * their sector numbers, then the records that quote those numbers are written. Paths become a map
 * of folders keyed by full path, with the root under the empty key, while a separate vector fixes
 * the order that folder extents and path table numbers follow. Each piece replaces a region of its
 * own length, so later offsets stay put.
 */
#include "tests/support/iso_builder.h"

#include <cstdlib>
#include <map>

namespace TestSupport {

namespace {

const uint32_t sector = 2048;

void putU16(std::string& image, size_t at, uint32_t value) {
  image[at] = char(value & 0xFF);
  image[at + 1] = char((value >> 8) & 0xFF);
}

void putU32(std::string& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++)
    image[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Stores the value twice in 8 bytes, low byte first and then high byte first: 20 becomes 14 00 00
// 00 00 00 00 14 in hex.
void putU32Both(std::string& image, size_t at, uint32_t value) {
  putU32(image, at, value);
  for (int i = 0; i < 4; i++)
    image[at + 4 + i] = char((value >> (8 * (3 - i))) & 0xFF);
}

// A directory record is 33 fixed bytes and the name, padded to an even length: "DATA" gives 33 + 4
// + 1 = 38, "A.BIN;1" gives 33 + 7 = 40. The length is kept in one byte, so a name can have at
// most 221 characters.
std::string record(uint32_t extent, uint32_t size, bool isDirectory, const std::string& name) {
  size_t length = 33 + name.size() + ((name.size() % 2 == 0) ? 1 : 0);
  std::string bytes(length, '\0');
  bytes[0] = char(length);
  putU32Both(bytes, 2, extent);
  putU32Both(bytes, 10, size);
  bytes[25] = isDirectory ? 2 : 0;
  putU16(bytes, 28, 1);
  bytes[32] = char(name.size());
  bytes.replace(33, name.size(), name);
  return bytes;
}

struct Folder {
  std::string name;    // last component; empty for the root
  std::string parent;  // parent's key
  std::vector<size_t> files;
  std::vector<std::string> children;
  uint32_t extent = 0;
};

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string lastOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Registers the folder `key` and its ancestors; returns the order of first appearance.
void addFolder(std::map<std::string, Folder>& folders, std::vector<std::string>& order,
               const std::string& key) {
  if (folders.count(key))
    return;
  // Ancestors go in first, so a parent precedes its children in order. The root is its own parent,
  // and this test ends the recursion there.
  if (!key.empty())
    addFolder(folders, order, parentOf(key));
  folders[key].name = lastOf(key);
  folders[key].parent = parentOf(key);
  if (!key.empty())
    folders[parentOf(key)].children.push_back(key);
  order.push_back(key);
}

}  // namespace

std::string buildIso(const std::vector<IsoFile>& files, const std::string& systemId,
                     std::vector<IsoPlacement>* placements) {
  std::map<std::string, Folder> folders;
  std::vector<std::string> order;
  addFolder(folders, order, "");
  for (size_t i = 0; i < files.size(); i++) {
    addFolder(folders, order, parentOf(files[i].path));
    folders[parentOf(files[i].path)].files.push_back(i);
  }
  uint32_t next = 20;  // 16 descriptor, 17 terminator, 18 and 19 path tables
  for (const std::string& key : order)
    folders[key].extent = next++;
  std::vector<uint32_t> fileExtents(files.size());
  for (size_t i = 0; i < files.size(); i++) {
    // With DATA/A.BIN of 3000 bytes alone, the root has 20, DATA 21 and the file 22; it fills
    // (3000 + 2047) / 2048 = 2 sectors, leaving next at 24. An empty file still takes one sector,
    // so no two files share an extent.
    fileExtents[i] = next;
    next += uint32_t((files[i].data.size() + sector - 1) / sector);
    if (files[i].data.empty())
      next++;
  }
  std::string image(size_t(next) * sector, '\0');

  // Directories: ".", "..", then subfolders and files in path order.
  for (const std::string& key : order) {
    Folder& folder = folders[key];
    // In the root, the ".." record points back at the root itself.
    uint32_t parentExtent = key.empty() ? folder.extent : folders[folder.parent].extent;
    std::string records = record(folder.extent, sector, true, std::string(1, '\0'));
    records += record(parentExtent, sector, true, std::string(1, '\1'));
    for (const std::string& child : folder.children) {
      records += record(folders[child].extent, sector, true, folders[child].name);
    }
    for (size_t i : folder.files) {
      records += record(fileExtents[i], uint32_t(files[i].data.size()), false,
                        lastOf(files[i].path) + ";1");
    }
    if (records.size() > sector)
      abort();  // one sector per folder is all this builder makes
    image.replace(size_t(folder.extent) * sector, records.size(), records);
  }

  // Path table: the folders in order, each with its parent's number.
  std::string table;
  for (const std::string& key : order) {
    std::string name = key.empty() ? std::string(1, '\0') : folders[key].name;
    std::string entry(8 + name.size() + (name.size() % 2), '\0');
    entry[0] = char(name.size());
    putU32(entry, 2, folders[key].extent);
    // Parents are numbered by their position in order, counting from 1, and the root names itself.
    // With the root, DATA and DATA/SUB, the last one's parent number is 2.
    uint32_t parentNumber = 1;
    for (size_t n = 0; n < order.size(); n++) {
      if (!key.empty() && order[n] == folders[key].parent)
        parentNumber = uint32_t(n + 1);
    }
    putU16(entry, 6, parentNumber);
    entry.replace(8, name.size(), name);
    table += entry;
  }
  image.replace(18 * sector, table.size(), table);

  size_t pvd = 16 * sector;
  image[pvd] = 1;
  image.replace(pvd + 1, 5, "CD001");
  image[pvd + 6] = 1;
  image.replace(pvd + 8, 32, std::string(32, ' '));
  // The spaces written before pad a shorter identifier; it must fit in these 32 bytes.
  image.replace(pvd + 8, systemId.size(), systemId);
  putU32Both(image, pvd + 80, next);
  putU32Both(image, pvd + 128, sector);
  putU32Both(image, pvd + 132, uint32_t(table.size()));
  putU32(image, pvd + 140, 18);
  // Exactly 34 bytes, since a one-byte name needs no padding.
  image.replace(pvd + 156, 34, record(folders[""].extent, sector, true, std::string(1, '\0')));
  image[17 * sector] = char(255);
  image.replace(17 * sector + 1, 5, "CD001");

  if (placements)
    placements->clear();
  for (size_t i = 0; i < files.size(); i++) {
    image.replace(size_t(fileExtents[i]) * sector, files[i].data.size(), files[i].data);
    if (placements) {
      std::string shown = files[i].path;
      for (char& c : shown) {
        if (c == '/')
          c = '\\';
      }
      placements->push_back(
          {shown, uint64_t(fileExtents[i]) * sector, uint32_t(files[i].data.size())});
    }
  }
  return image;
}

}  // namespace TestSupport

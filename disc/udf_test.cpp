/*
 * Exercises the UDF walk and the functions that rewrite a file's size or extent in its entry, on
 * real images and on entries built in memory. The image tests build a small tree, have genisoimage
 * turn it into an image, then scan it through a SectorReader, either from the file or from a
 * string of its bytes. Damage is done to a string copy and usually resealed, so that the walk
 * meets the bad value itself and not a failed tag check. Rewritten images are read back by the
 * walk and by whichever outside tools are installed; checks whose tool is absent are skipped, not
 * failed.
 */
#include "disc/udf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disc/byte_order.h"
#include "disc/sector_reader.h"
#include "disc/udf_reader.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;
using TestSupport::TemporaryDirectory;

// Reads little-endian, so bytes 34 12 give 0x1234. Each byte goes through uint8_t first: where
// char is signed, 0x80 would otherwise widen to a negative int and fill the high byte with ones.
uint16_t get16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint8_t* bytesAt(std::string& bytes, size_t at) {
  return reinterpret_cast<uint8_t*>(&bytes[at]);
}

// The sectors of an image file.
class FileSectorReader : public SectorReader {
 public:
  // A file that can't be opened leaves the count at 0, so readSectors refuses instead of the
  // constructor failing. The division drops a partial last sector.
  explicit FileSectorReader(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {
    if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0) {
      count = static_cast<uint64_t>(std::ftell(file)) / logicalSectorSize;
    }
  }
  ~FileSectorReader() override {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
  bool readSectors(uint64_t sector, uint32_t sectors, uint8_t* out) override {
    // The bound is checked before the seek, because seeking past the end of a file can succeed.
    if (file == nullptr || sector + sectors > count ||
        std::fseek(file, static_cast<long>(sector * logicalSectorSize), SEEK_SET) != 0) {
      return false;
    }
    size_t wanted = static_cast<size_t>(sectors) * logicalSectorSize;
    // A short read counts as a failure, though `out` may then be partly written.
    return std::fread(out, 1, wanted, file) == wanted;
  }
  uint64_t sectorCount() const override { return count; }

 private:
  std::FILE* file;
  uint64_t count = 0;
};

// The sectors of an image held in memory (a partial last sector is not one).
class MemorySectorReader : public SectorReader {
 public:
  // Keeps a reference, not a copy: the string must outlive the reader. It also means that the
  // reader sees later changes to the string, and its sector count follows the string's size.
  explicit MemorySectorReader(const std::string& bytes) : bytes(bytes) {}
  bool readSectors(uint64_t sector, uint32_t sectors, uint8_t* out) override {
    if (sector + sectors > sectorCount()) {
      return false;
    }
    std::memcpy(out, bytes.data() + sector * logicalSectorSize,
                static_cast<size_t>(sectors) * logicalSectorSize);
    return true;
  }
  uint64_t sectorCount() const override { return bytes.size() / logicalSectorSize; }

 private:
  const std::string& bytes;
};

// The walk of an image held in memory.
UdfScan scanOf(const std::string& bytes) {
  MemorySectorReader reader(bytes);
  UdfScan scan;
  scanUdf(reader, scan);
  return scan;
}

// Goes by the exit status alone, with the output thrown away. The probe is a whole shell command,
// so it can carry arguments or use the shell's own `command -v`.
bool toolPresent(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command; its standard output and error, and whether it succeeded.
bool runCommand(const TemporaryDirectory& folder, const std::string& command, std::string& output) {
  // One capture file serves every command of the folder and is overwritten by each, so the output
  // is read back before returning. The two streams are merged, so that a failed command's message
  // can be shown by the test.
  std::string capture = folder.file("command-output");
  bool ok = std::system((command + " >'" + capture + "' 2>&1").c_str()) == 0;
  output = TestSupport::readFile(capture);
  return ok;
}

// The path is put between the quotes as it stands, so it must hold no single quote itself. Spaces
// and other shell characters are kept literal.
std::string shellQuoted(const std::string& path) {
  return "'" + path + "'";
}

// Lists every ISO 9660 file of an image as "extent size" lines.
const char* isoListScript =
    "import sys, pycdlib\n"
    "iso = pycdlib.PyCdlib()\n"
    "iso.open(sys.argv[1])\n"
    "for root, dirs, files in iso.walk(iso_path='/'):\n"
    "    for name in files:\n"
    "        rec = iso.get_record(iso_path=root.rstrip('/') + '/' + name)\n"
    "        print(rec.extent_location(), rec.get_data_length())\n"
    "iso.close()\n";

// Prints the size of the file at a UDF path. (The bytes pycdlib gives for it
// follow the ISO 9660 record that shares its data, so they are not counted.)
const char* udfSizeScript =
    "import sys, pycdlib\n"
    "iso = pycdlib.PyCdlib()\n"
    "iso.open(sys.argv[1])\n"
    "print(iso.get_record(udf_path=sys.argv[2]).get_data_length())\n"
    "iso.close()\n";

const char* python = "/usr/bin/python3";

bool pycdlibPresent() {
  return toolPresent(std::string(python) + " -c 'import pycdlib'");
}

// Prefers 7zz when both are there. An empty result means neither ran, and callers take it as the
// sign to leave out the 7-Zip checks.
std::string sevenZip() {
  if (toolPresent("7zz i")) {
    return "7zz";
  }
  if (toolPresent("7z i")) {
    return "7z";
  }
  return std::string();
}

// A small tree and its image made by genisoimage with a UDF bridge: files of
// 0, 1, 6, 2048 and 5000 bytes, nested folders, and a folder whose names
// fill more than one sector.
class UdfImage : public ::testing::Test {
 protected:
  // Skipping here also keeps the test's body from running. The tree holds 66 files, a number the
  // tests rely on: four in the root, B.BIN, C.TXT and the sixty in MANY. Adding a file means
  // changing those counts.
  void SetUp() override {
    if (!toolPresent("genisoimage -version")) {
      GTEST_SKIP() << "genisoimage is not installed";
    }
    std::string tree = folder.file("tree");
    TestSupport::writeFile(tree + "/A.TXT", "hello\n");
    TestSupport::writeFile(tree + "/EMPTY.TXT", "");
    TestSupport::writeFile(tree + "/ONE.BIN", "1");
    TestSupport::writeFile(tree + "/FULL.BIN", std::string(2048, 'f'));
    std::string big;
    // The fixed seed gives the same 5000 bytes on every run. They take three sectors of 2048,
    // which leaves 1144 unused bytes at the end for the tests that lengthen the file.
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
      big += static_cast<char>(random());
    }
    TestSupport::writeFile(tree + "/DIR/B.BIN", big);
    TestSupport::writeFile(tree + "/DIR/SUB/C.TXT", "x\n");
    // File i holds i + 1 bytes, so the sizes run from 1 to 60 without a repeat and none of these
    // files is empty. A size paired with the wrong extent therefore shows up in a comparison.
    for (int i = 0; i < 60; ++i) {
      TestSupport::writeFile(tree + "/MANY/A_RATHER_LONG_FILE_NAME_" + std::to_string(i) + ".DAT",
                             std::string(i + 1, 'm'));
    }
  }

  // The image of a tree of the folder made with these extra options; empty
  // when genisoimage failed.
  std::string makeImage(const std::string& options, const std::string& tree = "tree") {
    // Every call writes the same image.iso, so a test must be done with one image before it makes
    // the next.
    std::string image = folder.file("image.iso");
    std::string output;
    bool made = runCommand(folder,
                           "genisoimage -quiet -udf " + options + " -o " + shellQuoted(image) +
                               " " + shellQuoted(folder.file(tree)),
                           output);
    // A failure is recorded here without ending the test, as this function returns a value.
    // Callers assert that the path isn't empty in order to stop.
    EXPECT_TRUE(made) << output;
    return made ? image : std::string();
  }

  std::string writeScript(const char* name, const char* text) {
    std::string path = folder.file(name);
    TestSupport::writeFile(path, text);
    return path;
  }

  // The reader, and with it the open file, is gone on return; the scan holds its results and needs
  // neither.
  static void scanFile(const std::string& image, UdfScan& scan) {
    FileSectorReader reader(image);
    scanUdf(reader, scan);
  }

  // Paths are compared whole and with backslashes, as in DIR\B.BIN. The pointer leads into
  // scan.files, so it is good only while the scan lives and that vector is unchanged.
  static const UdfFile* fileAt(const UdfScan& scan, const char* path) {
    for (const UdfFile& file : scan.files) {
      if (file.path.equals(path)) {
        return &file;
      }
    }
    return nullptr;
  }

  // The test framework makes a new fixture object for each test, so trees and images of different
  // tests never share a folder.
  TemporaryDirectory folder;
};

// Checks the walk against the ISO 9660 side of the same image, read by pycdlib. Both sides name
// the same data sectors in a bridge image, so the pairs of extent and size must agree.
TEST_F(UdfImage, ListsEveryFileWithTheExtentAndSizeOfItsIsoRecord) {
  if (!pycdlibPresent()) {
    GTEST_SKIP() << "pycdlib is not installed for " << python;
  }
  std::string script = writeScript("isolist.py", isoListScript);
  // Joliet (-J) and Rock Ridge (-R) change the ISO 9660 side of the image; the UDF files have to
  // come out the same with each combination.
  for (const char* options : {"", "-J", "-R", "-J -R"}) {
    SCOPED_TRACE(options);
    std::string image = makeImage(options);
    ASSERT_FALSE(image.empty());
    {
      FileSectorReader reader(image);
      EXPECT_TRUE(hasUdfBridge(reader));
    }
    UdfScan scan;
    scanFile(image, scan);
    EXPECT_EQ(udfComplete, scan.result) << scan.problem.text();
    std::string listing;
    ASSERT_TRUE(
        runCommand(folder, std::string(python) + " " + script + " " + shellQuoted(image), listing))
        << listing;
    // An empty file has no extent in the UDF tree, while its ISO 9660 record
    // names some sector: compared are the files with data.
    std::multiset<std::pair<uint64_t, uint64_t>> iso, udf;
    std::istringstream lines(listing);
    uint64_t extent, size;
    while (lines >> extent >> size) {
      // Pairs go into multisets, so the two readers may list files in different orders, while a
      // file listed twice on one side still makes the sets differ.
      if (size > 0) {
        iso.insert(std::make_pair(extent, size));
      }
    }
    for (const UdfFile& file : scan.files) {
      if (file.informationLength > 0) {
        udf.insert(std::make_pair(file.firstExtentSector, file.informationLength));
      }
      EXPECT_FALSE(file.extended);
      EXPECT_EQ(Udf::AllocationType::shortAds, file.allocationType);
    }
    EXPECT_EQ(66u, scan.files.size());
    EXPECT_EQ(iso, udf);
    const UdfFile* empty = fileAt(scan, "EMPTY.TXT");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->informationLength);
    EXPECT_EQ(0u, empty->firstExtentSector);
    const UdfFile* big = fileAt(scan, "DIR\\B.BIN");
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(5000u, big->informationLength);
    // The 5000 bytes span three sectors but lie in one run, so one descriptor covers them.
    EXPECT_EQ(1u, big->descriptorCount);
    EXPECT_NE(nullptr, fileAt(scan, "DIR\\SUB\\C.TXT"));
    EXPECT_NE(nullptr, fileAt(scan, "MANY\\A_RATHER_LONG_FILE_NAME_59.DAT"));
    // Compares pointers: the search has to return the very element of scan.files that fileAt
    // found, not an equal copy.
    EXPECT_EQ(big, findUdfFileByExtent(scan, big->firstExtentSector));
  }
}

uint32_t get32(const std::string& bytes, size_t at) {
  // The upper half is widened before the shift. A uint16_t would be promoted to int, and 0x8000
  // shifted by 16 doesn't fit in one.
  return get16(bytes, at) | (static_cast<uint32_t>(get16(bytes, at + 2)) << 16);
}

uint64_t get64(const std::string& bytes, size_t at) {
  // Widened to 64 bits first, since shifting a 32-bit value by 32 is undefined.
  return get32(bytes, at) | (static_cast<uint64_t>(get32(bytes, at + 4)) << 32);
}

// Stores the low byte first, the order get16 reads. It changes no tag, so a descriptor altered
// with it fails its checks until it is sealed again.
void put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, size_t at, uint32_t value) {
  put16(bytes, at, static_cast<uint16_t>(value));
  put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Where an entry's first allocation descriptor lies.
size_t descriptorsOffset(const std::string& entry) {
  UdfEntryLayout layout;
  // An ASSERT can't be used in a function that returns a value, so a failed layout is recorded and
  // the function still returns.
  EXPECT_TRUE(readUdfEntryLayout(reinterpret_cast<const uint8_t*>(entry.data()), logicalSectorSize,
                                 layout));
  return layout.descriptorsOffset;
}

// The check of a rewritten entry: the new length in its two fields, a tag
// that passes its checks, and no other byte changed.
void expectOnlySizeFieldsChanged(const std::string& before, const std::string& after,
                                 uint64_t newLength) {
  // The offset is taken from the entry before the change, so an edit that moved the descriptors
  // couldn't hide itself.
  size_t ad = descriptorsOffset(before);
  EXPECT_EQ(newLength, get64(after, Udf::FileEntry::informationLength));
  // The bits under typeMask hold the extent's type and must survive. An unrecorded extent of 100
  // bytes, 0x40000064, set to 2048 has to become 0x40000800.
  EXPECT_EQ((get32(before, ad) & Udf::AdLength::typeMask) | newLength, get32(after, ad));
  EXPECT_TRUE(udfTagIntact(reinterpret_cast<const uint8_t*>(after.data()), logicalSectorSize));
  // The tag may differ in its one checksum byte and its two CRC bytes only. Its other fields, the
  // CRC length among them, must stay as they were.
  std::set<size_t> allowed = {Udf::Tag::checksum, Udf::Tag::crc, Udf::Tag::crc + 1};
  // The same offset serves both kinds of entry: plain and extended ones are both checked through
  // this function.
  for (size_t i = 0; i < 8; ++i) {
    allowed.insert(Udf::FileEntry::informationLength + i);
  }
  for (size_t i = 0; i < 4; ++i) {
    allowed.insert(ad + i);
  }
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // An allowed byte doesn't have to differ. Setting 5000 bytes to 5000 again may leave the whole
    // entry unchanged.
    if (before[i] != after[i]) {
      EXPECT_EQ(1u, allowed.count(i)) << "byte " << i << " changed";
    }
  }
}

// Changes a length in a whole image, then has independent readers confirm it. Each case starts
// again from the original bytes, so no case builds on another.
TEST_F(UdfImage, RewrittenSizeIsTheOneOtherReadersSee) {
  std::string image = makeImage("-J -R");
  ASSERT_FALSE(image.empty());
  std::string original = TestSupport::readFile(image);
  UdfScan scan;
  scanFile(image, scan);
  ASSERT_EQ(udfComplete, scan.result) << scan.problem.text();
  std::string sevenZipCommand = sevenZip();
  bool haveUdfinfo = toolPresent("command -v udfinfo");
  bool havePycdlib = pycdlibPresent();
  if (sevenZipCommand.empty() || !haveUdfinfo || !havePycdlib) {
    std::printf("Not all checks made: 7-Zip %s, udfinfo %s, pycdlib %s\n",
                sevenZipCommand.empty() ? "missing" : "present",
                haveUdfinfo ? "present" : "missing", havePycdlib ? "present" : "missing");
  }
  std::string sizeScript = writeScript("udfsize.py", udfSizeScript);
  // The limit is the end of the last sector the file already has. B.BIN takes three sectors, so
  // 6144 is accepted and 6145 refused; ONE.BIN may grow from 1 to 2048; FULL.BIN fills its sector
  // and can't take 2049. EMPTY.TXT has no descriptor to hold even one byte.
  struct Case {
    const char* path;
    uint64_t newLength;
    bool accepted;
  } cases[] = {
      {"DIR\\B.BIN", 1000, true}, {"DIR\\B.BIN", 5000, true}, {"DIR\\B.BIN", 0, true},
      {"DIR\\B.BIN", 5001, true}, {"DIR\\B.BIN", 6144, true}, {"DIR\\B.BIN", 6145, false},
      {"ONE.BIN", 2048, true},    {"FULL.BIN", 2049, false},  {"EMPTY.TXT", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " to " + std::to_string(c.newLength));
    const UdfFile* file = fileAt(scan, c.path);
    ASSERT_NE(nullptr, file);
    size_t at = static_cast<size_t>(file->entrySector * logicalSectorSize);
    std::string bytes = original;
    ASSERT_EQ(c.accepted, setUdfFileLength(bytesAt(bytes, at), c.newLength));
    if (!c.accepted) {
      // A refusal must leave the whole image untouched, not just report false.
      EXPECT_EQ(original, bytes);
      continue;
    }
    expectOnlySizeFieldsChanged(original.substr(at, logicalSectorSize),
                                bytes.substr(at, logicalSectorSize), c.newLength);
    // Together with the next check this shows that no byte outside the entry's own sector was
    // written.
    EXPECT_EQ(original.substr(0, at), bytes.substr(0, at));
    EXPECT_EQ(original.substr(at + logicalSectorSize), bytes.substr(at + logicalSectorSize));
    std::string copy = folder.file("copy.iso");
    TestSupport::writeFile(copy, bytes);

    UdfScan again;
    scanFile(copy, again);
    EXPECT_EQ(udfComplete, again.result) << again.problem.text();
    ASSERT_NE(nullptr, fileAt(again, c.path));
    EXPECT_EQ(c.newLength, fileAt(again, c.path)->informationLength);

    // Turns DIR\B.BIN into /DIR/B.BIN, the form pycdlib takes. 7-Zip shows and takes it without
    // the leading slash, hence the substr(1) below.
    std::string udfPath = "/" + std::string(c.path);
    for (char& ch : udfPath) {
      ch = ch == '\\' ? '/' : ch;
    }
    std::string output;
    if (haveUdfinfo) {
      EXPECT_TRUE(runCommand(folder, "udfinfo " + shellQuoted(copy), output)) << output;
    }
    if (!sevenZipCommand.empty()) {
      ASSERT_TRUE(runCommand(folder, sevenZipCommand + " l -slt " + shellQuoted(copy), output))
          << output;
      // 7-Zip falls back to the ISO 9660 tree when an entry fails its checks.
      EXPECT_NE(std::string::npos, output.find("Type = Udf\n")) << output;
      size_t entry = output.find("Path = " + udfPath.substr(1) + "\n");
      ASSERT_NE(std::string::npos, entry) << output;
      // The search starts at the file's own Path line, so that it doesn't pick up the size of an
      // earlier entry.
      size_t sizeLine = output.find("Size = ", entry);
      ASSERT_NE(std::string::npos, sizeLine);
      // Skips the seven characters of "Size = "; stoull then stops at the end of the digits.
      EXPECT_EQ(c.newLength, std::stoull(output.substr(sizeLine + 7)));
      std::string extracted = folder.file("out");
      // The -y answers the overwrite question: several cases extract the same B.BIN into the same
      // folder, and without it 7-Zip would wait for an answer.
      ASSERT_TRUE(runCommand(folder,
                             sevenZipCommand + " x -y -o" + shellQuoted(extracted) + " " +
                                 shellQuoted(copy) + " " + shellQuoted(udfPath.substr(1)),
                             output))
          << output;
      EXPECT_EQ(c.newLength, TestSupport::readFile(extracted + udfPath).size());
    }
    if (havePycdlib) {
      ASSERT_TRUE(runCommand(folder,
                             std::string(python) + " " + sizeScript + " " + shellQuoted(copy) +
                                 " " + shellQuoted(udfPath),
                             output))
          << output;
      EXPECT_EQ(std::to_string(c.newLength) + "\n", output);
    }
  }
}

// Where the File Identifier Descriptor naming `name` (8-bit characters) lies
// in an image; npos when none does within one sector.
size_t findIdentifier(const std::string& image, const std::string& name) {
  // Looks in steps of 4 because identifiers are padded to a multiple of 4 bytes. It begins at the
  // anchor's sector, before which no directory of the volume is sought.
  for (size_t sector = Udf::anchorSector; sector < image.size() / logicalSectorSize; ++sector) {
    for (size_t offset = 0; offset + 64 <= logicalSectorSize; offset += 4) {
      size_t at = sector * logicalSectorSize + offset;
      const uint8_t* fid = reinterpret_cast<const uint8_t*>(image.data() + at);
      // The intact check is given only the bytes left in the sector, so an identifier running into
      // the next one is passed over. That is why callers look for short names near the start of a
      // directory.
      if (get16(image, at) != Udf::TagId::fileIdentifier ||
          !udfTagIntact(fid, static_cast<uint32_t>(logicalSectorSize - offset))) {
        continue;
      }
      size_t length = fid[Udf::FileIdentifier::identifierLength];
      size_t identifier = at + Udf::FileIdentifier::implementationUse +
                          get16(image, at + Udf::FileIdentifier::implementationUseLength);
      // The recorded name begins with one byte that tells its character width, so DIR has length 4
      // and the comparison starts at its second byte. The name itself lies after the
      // implementation use, whose length varies.
      if (length == name.size() + 1 && image.compare(identifier + 1, name.size(), name) == 0) {
        return at;
      }
    }
  }
  return std::string::npos;
}

// A damaged copy of an image.
struct Damage {
  // `apply` gets the scan of the undamaged image, whose entry sectors still hold for the copy it
  // is about to change.
  const char* name;
  void (*apply)(std::string& image, const UdfScan& scan);
  UdfScanResult result;
  size_t files;  // how many the walk still lists
};

// Gives a byte offset into the image, not a sector. When the path isn't found the test is marked
// as failed, and the 0 returned only lets the caller go on.
size_t entryAt(const UdfScan& scan, const char* path) {
  for (const UdfFile& file : scan.files) {
    if (file.path.equals(path)) {
      return static_cast<size_t>(file.entrySector * logicalSectorSize);
    }
  }
  ADD_FAILURE() << "no " << path;
  return 0;
}

void breakAnchor(std::string& image, const UdfScan&) {
  // Flipping one bit makes the stored checksum wrong for certain, which writing a fixed value
  // would not.
  image[Udf::anchorSector * logicalSectorSize + Udf::Tag::checksum] ^= 1;
}

// The first descriptor of this kind in the sequence from `first`, made to fail its checksum.
void breakSequenceDescriptor(std::string& image, size_t first, uint16_t id) {
  // Looks at no more than 16 sectors, and at the start of each, where a volume descriptor begins.
  for (size_t sector = first; sector < first + 16; ++sector) {
    if (get16(image, sector * logicalSectorSize) == id) {
      image[sector * logicalSectorSize + Udf::Tag::checksum] ^= 1;
      return;
    }
  }
  ADD_FAILURE() << "no descriptor " << id << " after sector " << first;
}

// `field` picks the main or the reserve extent inside the anchor. The anchor is read from the
// image passed in, so it must still be undamaged.
size_t sequenceStart(const std::string& image, uint32_t field) {
  return get32(image, Udf::anchorSector * logicalSectorSize + field + Udf::ExtentAd::location);
}

void breakMainVolume(std::string& image, const UdfScan&) {
  breakSequenceDescriptor(image, sequenceStart(image, Udf::Anchor::mainSequence),
                          Udf::TagId::logicalVolume);
}

// Each sequence loses a different descriptor: the main one its logical volume, the reserve one its
// partition. The test expects no files, so the walk may not piece a volume together from the two
// halves.
void breakBothVolumes(std::string& image, const UdfScan& scan) {
  breakMainVolume(image, scan);
  breakSequenceDescriptor(image, sequenceStart(image, Udf::Anchor::reserveSequence),
                          Udf::TagId::partition);
}

void breakFileEntry(std::string& image, const UdfScan& scan) {
  image[entryAt(scan, "A.TXT") + Udf::Tag::checksum] ^= 1;
}

// The file set lies in the partition's first block, the sector after the anchor's.
void breakFileSet(std::string& image, const UdfScan&) {
  image[(Udf::anchorSector + 1) * logicalSectorSize + Udf::Tag::checksum] ^= 1;
}

// An implementation use of 4000 bytes reaches past the root directory's end. The tag is sealed
// again so that the length has to be caught, not the tag. A failed ASSERT leaves only this
// function, not the test that called it.
void stretchIdentifier(std::string& image, const UdfScan&) {
  size_t fid = findIdentifier(image, "DIR");
  ASSERT_NE(std::string::npos, fid);
  put16(image, fid + Udf::FileIdentifier::implementationUseLength, 4000);
  udfSealTag(bytesAt(image, fid));
}

// Gives SUB the entry block of DIR, so that DIR contains itself under another name. C.TXT can then
// no longer be reached, which makes 65 files of the 66, and the walk must not go round.
void loopSubdirectory(std::string& image, const UdfScan&) {
  size_t dir = findIdentifier(image, "DIR");
  size_t sub = findIdentifier(image, "SUB");
  ASSERT_NE(std::string::npos, dir);
  ASSERT_NE(std::string::npos, sub);
  size_t icb = Udf::FileIdentifier::icb + Udf::LongAd::blockNumber;
  put32(image, sub + icb, get32(image, dir + icb));
  udfSealTag(bytesAt(image, sub));
}

TEST_F(UdfImage, DamageEndsTheWalkCleanly) {
  std::string image = makeImage("-J");
  ASSERT_FALSE(image.empty());
  std::string original = TestSupport::readFile(image);
  UdfScan intact = scanOf(original);
  ASSERT_EQ(udfComplete, intact.result);
  ASSERT_EQ(66u, intact.files.size());
  // The counts tell how far the walk gets. A bad file entry costs one file and the rest are still
  // listed, while a bad file set leaves nothing to start from. Damage to the main sequence loses
  // no file but is still reported as damaged.
  const Damage damages[] = {
      {"anchor checksum", breakAnchor, udfNoBridge, 0},
      {"main volume descriptor: the reserve one is read", breakMainVolume, udfDamaged, 66},
      {"both volume descriptor sequences", breakBothVolumes, udfDamaged, 0},
      {"file set descriptor", breakFileSet, udfDamaged, 0},
      {"a file's entry checksum: the others listed", breakFileEntry, udfDamaged, 65},
      // Root lists A.TXT, DIR, EMPTY.TXT, FULL.BIN, MANY, ONE.BIN: the walk stops at DIR.
      {"an identifier reaching past its directory", stretchIdentifier, udfDamaged, 1},
      {"a directory listing itself", loopSubdirectory, udfDamaged, 65},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::string bytes = original;
    damage.apply(bytes, intact);
    UdfScan scan = scanOf(bytes);
    EXPECT_EQ(damage.result, scan.result);
    EXPECT_EQ(damage.files, scan.files.size());
    // Each case must explain itself, even the one where all 66 files were found through the
    // reserve sequence.
    EXPECT_GT(scan.problem.getSize(), 0u);
  }
}

// Cuts the image after every possible number of sectors. Once the last entry is present the walk
// is complete, although file data may be cut off, since it reads descriptors and not contents.
TEST_F(UdfImage, TruncatedImageIsNeverReadPastItsEnd) {
  std::string image = makeImage("");
  ASSERT_FALSE(image.empty());
  std::string original = TestSupport::readFile(image);
  UdfScan intact = scanOf(original);
  ASSERT_EQ(udfComplete, intact.result);
  uint64_t lastEntry = 0;
  for (const UdfFile& file : intact.files) {
    lastEntry = std::max(lastEntry, file.entrySector);
  }
  for (size_t sectors = 0; sectors * logicalSectorSize <= original.size(); sectors += 1) {
    SCOPED_TRACE(sectors);
    // The 100 extra bytes form a partial sector, which must not be counted or read. At the image's
    // end substr takes just what is left.
    std::string bytes = original.substr(0, sectors * logicalSectorSize + 100);
    UdfScan scan = scanOf(bytes);
    // The anchor is in sector 256, counted from 0, so 256 sectors don't hold it and 257 do. The
    // same reasoning puts `lastEntry` itself among the incomplete cases below.
    if (sectors <= Udf::anchorSector) {
      EXPECT_EQ(udfNoBridge, scan.result);
    } else if (sectors <= lastEntry) {
      EXPECT_NE(udfComplete, scan.result);
    } else {
      EXPECT_EQ(udfComplete, scan.result);
      EXPECT_EQ(intact.files.size(), scan.files.size());
    }
  }
}

// Random bytes of the volume's descriptors changed, most often with their
// tags made valid again so that the walk reads what the change made.
TEST_F(UdfImage, RandomDamageNeverCrashes) {
  std::string image = makeImage("-J -R");
  ASSERT_FALSE(image.empty());
  const std::string original = TestSupport::readFile(image);
  UdfScan intact = scanOf(original);
  ASSERT_EQ(udfComplete, intact.result);
  // Starts at the end of the image and comes down to the lowest first extent. Files with 0 there
  // have no extent and would otherwise pull it down to the image's start.
  size_t dataStart = original.size() / logicalSectorSize;
  for (const UdfFile& file : intact.files) {
    if (file.firstExtentSector != 0) {
      dataStart = std::min(dataStart, static_cast<size_t>(file.firstExtentSector));
    }
  }
  // The sectors that hold the volume: its descriptor sequences, the anchor
  // and the partition's metadata; and every descriptor in them.
  std::vector<size_t> sectors;
  for (size_t s = 32; s < 64; ++s) {
    sectors.push_back(s);
  }
  for (size_t s = Udf::anchorSector; s < dataStart; ++s) {
    sectors.push_back(s);
  }
  std::vector<size_t> descriptors;
  for (size_t s : sectors) {
    for (size_t offset = 0; offset < logicalSectorSize; offset += 4) {
      size_t at = s * logicalSectorSize + offset;
      uint16_t id = get16(original, at);
      bool known = (id >= Udf::TagId::primaryVolume && id <= Udf::TagId::logicalVolumeIntegrity) ||
                   (id >= Udf::TagId::fileSet && id <= Udf::TagId::extendedFileEntry);
      // The length runs to the end of the image, not of the sector, so identifiers that cross a
      // sector boundary are collected as well.
      if (known && udfTagIntact(reinterpret_cast<const uint8_t*>(original.data() + at),
                                static_cast<uint32_t>(original.size() - at))) {
        descriptors.push_back(at);
      }
    }
  }
  std::string bytes = original;
  // A fixed seed, so that a round that fails can be met again.
  std::mt19937 random(2024);
  for (int round = 0; round < 3000; ++round) {
    int flips = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < flips; ++i) {
      size_t sector = sectors[random() % sectors.size()];
      // The value is between 1 and 255, never 0, so each of the one to six changes alters its
      // byte.
      bytes[sector * logicalSectorSize + random() % logicalSectorSize] ^=
          static_cast<char>(1 + random() % 255);
    }
    // About three rounds in four reseal the tags; the others leave the broken ones for the tag
    // checks to meet.
    if (random() % 4 != 0) {
      for (size_t at : descriptors) {
        // The CRC length may itself have been changed, to as much as 65535, so a tag is sealed
        // only if the bytes it covers end inside the image.
        if (at + Udf::Tag::size + get16(bytes, at + Udf::Tag::crcLength) <= bytes.size()) {
          udfSealTag(bytesAt(bytes, at));
        }
      }
    }
    UdfScan scan = scanOf(bytes);
    // What a round finds can't be foreseen, so only the bound on files is checked; the rest of the
    // test is that the walk comes back.
    EXPECT_LE(scan.files.size(), udfMaximumFiles);
    // Puts back only the sectors that could have changed, which spares copying the whole image
    // 3000 times and keeps damage from piling up.
    for (size_t s : sectors) {
      std::memcpy(&bytes[s * logicalSectorSize], original.data() + s * logicalSectorSize,
                  logicalSectorSize);
    }
  }
}

// A file's entry whose extended attributes take every byte after its fixed
// part, or all but a few: its descriptors, none or not even one whole, are
// never read past the entry's sector.
TEST_F(UdfImage, EntryWithoutRoomForADescriptorIsListedWithoutAnExtent) {
  std::string image = makeImage("");
  ASSERT_FALSE(image.empty());
  const std::string original = TestSupport::readFile(image);
  UdfScan intact = scanOf(original);
  ASSERT_EQ(udfComplete, intact.result);
  size_t entry = entryAt(intact, "A.TXT");
  ASSERT_EQ(Udf::TagId::fileEntry, get16(original, entry));
  const uint32_t fixed = Udf::FileEntry::extendedAttributes;
  // In the first case the attributes fill the sector and no descriptor is declared. In the second
  // 4 bytes are left and declared, half of an 8-byte short_ad, so the count must still be 0.
  const uint32_t cases[][2] = {{logicalSectorSize - fixed, 0}, {logicalSectorSize - fixed - 4, 4}};
  for (const auto& lengths : cases) {
    SCOPED_TRACE(lengths[1]);
    std::string bytes = original;
    put32(bytes, entry + Udf::FileEntry::extendedAttributesLength, lengths[0]);
    put32(bytes, entry + Udf::FileEntry::allocationDescriptorsLength, lengths[1]);
    // Without a new seal the entry would fail its tag check and the lengths would never be looked
    // at.
    udfSealTag(bytesAt(bytes, entry));
    UdfScan scan = scanOf(bytes);
    EXPECT_EQ(udfComplete, scan.result);
    ASSERT_EQ(intact.files.size(), scan.files.size());
    const UdfFile* file = fileAt(scan, "A.TXT");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0u, file->descriptorCount);
    EXPECT_EQ(0u, file->firstExtentSector);
  }
}

TEST_F(UdfImage, DirectoriesNestedPastTheBoundAreNotEntered) {
  std::string path = folder.file("deep");
  TestSupport::writeFile(path + "/TOP.TXT", "t");
  for (uint32_t depth = 1; depth <= udfMaximumDepth + 2; ++depth) {
    path += "/D";
  }
  TestSupport::writeFile(path + "/BOTTOM.TXT", "b");
  // ISO 9660 allows only eight levels of directories; Rock Ridge, asked for by -R, lets deeper
  // ones be recorded.
  std::string image = makeImage("-R", "deep");
  ASSERT_FALSE(image.empty());
  UdfScan scan;
  scanFile(image, scan);
  EXPECT_EQ(udfDamaged, scan.result);
  ASSERT_EQ(1u, scan.files.size());
  EXPECT_TRUE(scan.files[0].path.equals("TOP.TXT"));
}

// A sealed entry of one kind, holding `count` descriptors of one type (the
// first spanning `firstLength` bytes) or, embedded, `firstLength` bytes of data.
std::string makeEntry(uint16_t id, uint8_t allocationType, uint32_t count, uint32_t firstLength) {
  std::string entry(logicalSectorSize, '\0');
  bool extended = id == Udf::TagId::extendedFileEntry;
  size_t adLengthField = extended ? Udf::ExtendedFileEntry::allocationDescriptorsLength
                                  : Udf::FileEntry::allocationDescriptorsLength;
  // The entry declares no extended attributes, so its descriptors begin right where those would.
  size_t ad =
      extended ? Udf::ExtendedFileEntry::extendedAttributes : Udf::FileEntry::extendedAttributes;
  uint32_t adSize =
      allocationType == Udf::AllocationType::longAds ? Udf::LongAd::size : Udf::ShortAd::size;
  uint32_t adLength =
      allocationType == Udf::AllocationType::embedded ? firstLength : count * adSize;
  put16(entry, Udf::Tag::identifier, id);
  // The CRC covers everything from the end of the tag to the end of the descriptors or embedded
  // data. It has to be set before the tag is sealed.
  put16(entry, Udf::Tag::crcLength, static_cast<uint16_t>(ad + adLength - Udf::Tag::size));
  put16(entry, Udf::FileEntry::icbTag + Udf::IcbTag::flags, allocationType);
  put32(entry, Udf::FileEntry::informationLength, firstLength);
  put32(entry, adLengthField, adLength);
  if (allocationType != Udf::AllocationType::embedded) {
    for (uint32_t i = 0; i < count; ++i) {
      put32(entry, ad + i * adSize, i == 0 ? firstLength : 2048);
      // The block number is at the same offset in a short_ad and a long_ad. Blocks run 100, 101
      // and so on, and the extent test expects the 100 of the first.
      put32(entry, ad + i * adSize + Udf::ShortAd::position, 100 + i);
    }
  }
  udfSealTag(bytesAt(entry, 0));
  return entry;
}

// Works on single entries, to reach kinds that the genisoimage tree doesn't contain. The limit is
// again the last sector: 5000 bytes may become 6144 but not 6145. 0x3FFFF800 is the longest whole
// number of sectors below the two type bits.
TEST(UdfEntryLength, SetOnlyWhereOneDescriptorHoldsTheNewLength) {
  const uint16_t fe = Udf::TagId::fileEntry;
  const uint16_t efe = Udf::TagId::extendedFileEntry;
  const uint8_t shortAds = Udf::AllocationType::shortAds;
  const uint8_t longAds = Udf::AllocationType::longAds;
  struct Case {
    const char* name;
    uint16_t id;
    uint8_t allocationType;
    uint32_t count;
    uint32_t firstLength;
    uint64_t newLength;
    bool accepted;
  } cases[] = {
      {"short_ad, to the end of its last sector", fe, shortAds, 1, 5000, 6144, true},
      {"short_ad, past its last sector", fe, shortAds, 1, 5000, 6145, false},
      {"long_ad in an extended entry, to zero", efe, longAds, 1, 2048, 0, true},
      {"long_ad in an extended entry, a byte past", efe, longAds, 1, 2048, 2049, false},
      {"unrecorded extent keeps its type", fe, shortAds, 1, 0x40000000 | 100, 2048, true},
      {"longest extent", fe, shortAds, 1, 0x3FFFF800, 0x3FFFF800, true},
      {"embedded data", fe, Udf::AllocationType::embedded, 0, 100, 50, false},
      {"two descriptors", fe, shortAds, 2, 2048, 100, false},
      {"no descriptor", efe, longAds, 0, 0, 0, false},
      {"extended_ad", fe, Udf::AllocationType::extendedAds, 1, 2048, 100, false},
      {"not an entry", Udf::TagId::fileIdentifier, shortAds, 1, 2048, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = makeEntry(c.id, c.allocationType, c.count, c.firstLength);
    std::string after = before;
    ASSERT_EQ(c.accepted, setUdfFileLength(bytesAt(after, 0), c.newLength));
    if (c.accepted) {
      expectOnlySizeFieldsChanged(before, after, c.newLength);
    } else {
      EXPECT_EQ(before, after);
    }
  }
}

// A file that grows past its last sector or moves: its one descriptor takes
// the new length and block, its entry the length and the blocks recorded.
TEST(UdfEntryExtent, SetWhereOneDescriptorDescribesTheFile) {
  const uint16_t fe = Udf::TagId::fileEntry;
  const uint16_t efe = Udf::TagId::extendedFileEntry;
  struct Case {
    const char* name;
    uint16_t id;
    uint8_t allocationType;
    uint32_t count;
    uint64_t newLength;
    bool accepted;
  } cases[] = {
      {"short_ad grows past its sectors", fe, Udf::AllocationType::shortAds, 1, 9000, true},
      {"long_ad of an extended entry", efe, Udf::AllocationType::longAds, 1, 2049, true},
      {"the longest extent", fe, Udf::AllocationType::shortAds, 1, 0x3FFFFFFF, true},
      {"past one descriptor", fe, Udf::AllocationType::shortAds, 1, 0x40000000, false},
      {"two descriptors", fe, Udf::AllocationType::shortAds, 2, 100, false},
      {"embedded data", fe, Udf::AllocationType::embedded, 0, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool embedded = c.allocationType == Udf::AllocationType::embedded;
    std::string before = makeEntry(c.id, c.allocationType, c.count,
                                   embedded ? 100 : 5000 | 0x40000000);  // an unrecorded extent
    std::string after = before;
    uint32_t block = 0;
    // Reading the block depends only on there being one descriptor, so it succeeds even in the
    // case whose new length is then refused.
    EXPECT_EQ(c.count == 1, udfSingleExtentBlock(bytesAt(before, 0), &block));
    ASSERT_EQ(c.accepted, setUdfFileExtent(bytesAt(after, 0), c.newLength, 777));
    if (!c.accepted) {
      EXPECT_EQ(before, after);
      continue;
    }
    EXPECT_EQ(100u, block);
    bool extended = c.id == efe;
    size_t ad =
        extended ? Udf::ExtendedFileEntry::extendedAttributes : Udf::FileEntry::extendedAttributes;
    const uint8_t* bytes = bytesAt(after, 0);
    EXPECT_EQ(c.newLength, readLittle64(bytes + Udf::FileEntry::informationLength));
    // Rounds up to whole blocks: 9000 bytes give 11047 / 2048 = 5, and 2049 give 2.
    uint64_t blocks = (c.newLength + 2047) / 2048;
    EXPECT_EQ(blocks, readLittle64(bytes + (extended ? Udf::ExtendedFileEntry::logicalBlocksRecorded
                                                     : Udf::FileEntry::logicalBlocksRecorded)));
    // Only an extended entry has an object size, and it must follow the information length.
    if (extended) {
      EXPECT_EQ(c.newLength, readLittle64(bytes + Udf::ExtendedFileEntry::objectSize));
    }
    EXPECT_EQ(0x40000000u | uint32_t(c.newLength), readLittle32(bytes + ad));  // type kept
    EXPECT_EQ(777u, readLittle32(bytes + ad + Udf::ShortAd::position));
    EXPECT_TRUE(udfTagValid(bytes, logicalSectorSize, 0));
  }
}

TEST(UdfEntryLength, RefusedWhenTheTagFailsItsChecks) {
  // The first byte breaks the tag's own checksum. The second lies in the entry's body, so the
  // checksum still holds and only the CRC can notice it.
  for (size_t damaged : {size_t(Udf::Tag::checksum), size_t(Udf::FileEntry::uniqueId)}) {
    std::string before = makeEntry(Udf::TagId::fileEntry, Udf::AllocationType::shortAds, 1, 100);
    before[damaged] ^= 1;
    std::string after = before;
    EXPECT_FALSE(setUdfFileLength(bytesAt(after, 0), 50));
    EXPECT_EQ(before, after);
  }
}

TEST(UdfTag, CrcIsTheCcittOneUdfUses) {
  const char* text = "123456789";
  // 0x31C3 is the known check value of this CRC when it starts from 0; started from 0xFFFF it
  // would be 0x29B1. No bytes at all therefore give 0.
  EXPECT_EQ(0x31C3, crc16Ccitt(reinterpret_cast<const uint8_t*>(text), 9));
  EXPECT_EQ(0, crc16Ccitt(reinterpret_cast<const uint8_t*>(text), 0));
}

TEST(UdfBridge, AbsentFromAnImageWithoutOne) {
  // With 300 sectors, sector 256 exists and can be read, so the bridge is ruled out by what the
  // sector holds and not by the image's size.
  std::string bytes(300 * logicalSectorSize, '\0');
  MemorySectorReader reader(bytes);
  EXPECT_FALSE(hasUdfBridge(reader));
  UdfScan scan;
  scanUdf(reader, scan);
  EXPECT_EQ(udfNoBridge, scan.result);
  EXPECT_TRUE(scan.files.empty());
}

}  // namespace

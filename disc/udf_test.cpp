#include "disc/udf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disc/sector_reader.h"
#include "disc/udf_reader.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;
using TestSupport::TemporaryDirectory;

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
    if (file == nullptr || sector + sectors > count ||
        std::fseek(file, static_cast<long>(sector * logicalSectorSize), SEEK_SET) != 0) {
      return false;
    }
    size_t wanted = static_cast<size_t>(sectors) * logicalSectorSize;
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

bool toolPresent(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command; its standard output and error, and whether it succeeded.
bool runCommand(const TemporaryDirectory& folder, const std::string& command, std::string& output) {
  std::string capture = folder.file("command-output");
  bool ok = std::system((command + " >'" + capture + "' 2>&1").c_str()) == 0;
  output = TestSupport::readFile(capture);
  return ok;
}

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

// Prints the size of the file at a UDF path, and the number of bytes read from it.
const char* udfSizeScript =
    "import io, sys, pycdlib\n"
    "iso = pycdlib.PyCdlib()\n"
    "iso.open(sys.argv[1])\n"
    "out = io.BytesIO()\n"
    "iso.get_file_from_iso_fp(out, udf_path=sys.argv[2])\n"
    "print(iso.get_record(udf_path=sys.argv[2]).get_data_length(), len(out.getvalue()))\n"
    "iso.close()\n";

const char* python = "/usr/bin/python3";

bool pycdlibPresent() {
  return toolPresent(std::string(python) + " -c 'import pycdlib'");
}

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
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
      big += static_cast<char>(random());
    }
    TestSupport::writeFile(tree + "/DIR/B.BIN", big);
    TestSupport::writeFile(tree + "/DIR/SUB/C.TXT", "x\n");
    for (int i = 0; i < 60; ++i) {
      TestSupport::writeFile(tree + "/MANY/A_RATHER_LONG_FILE_NAME_" + std::to_string(i) + ".DAT",
                             std::string(i + 1, 'm'));
    }
  }

  // The image made with these extra options; empty when genisoimage failed.
  std::string makeImage(const std::string& options) {
    std::string image = folder.file("image.iso");
    std::string output;
    bool made = runCommand(folder,
                           "genisoimage -quiet -udf " + options + " -o " + shellQuoted(image) +
                               " " + shellQuoted(folder.file("tree")),
                           output);
    EXPECT_TRUE(made) << output;
    return made ? image : std::string();
  }

  std::string writeScript(const char* name, const char* text) {
    std::string path = folder.file(name);
    TestSupport::writeFile(path, text);
    return path;
  }

  static void scanFile(const std::string& image, UdfScan& scan) {
    FileSectorReader reader(image);
    scanUdf(reader, scan);
  }

  static const UdfFile* fileAt(const UdfScan& scan, const char* path) {
    for (const UdfFile& file : scan.files) {
      if (file.path.equals(path)) {
        return &file;
      }
    }
    return nullptr;
  }

  TemporaryDirectory folder;
};

TEST_F(UdfImage, ListsEveryFileWithTheExtentAndSizeOfItsIsoRecord) {
  if (!pycdlibPresent()) {
    GTEST_SKIP() << "pycdlib is not installed for " << python;
  }
  std::string script = writeScript("isolist.py", isoListScript);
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
    EXPECT_EQ(1u, big->descriptorCount);
    EXPECT_NE(nullptr, fileAt(scan, "DIR\\SUB\\C.TXT"));
    EXPECT_NE(nullptr, fileAt(scan, "MANY\\A_RATHER_LONG_FILE_NAME_59.DAT"));
    EXPECT_EQ(big, findUdfFileByExtent(scan, big->firstExtentSector));
  }
}

TEST(UdfBridge, AbsentFromAnImageWithoutOne) {
  std::string bytes(300 * logicalSectorSize, '\0');
  MemorySectorReader reader(bytes);
  EXPECT_FALSE(hasUdfBridge(reader));
  UdfScan scan;
  scanUdf(reader, scan);
  EXPECT_EQ(udfNoBridge, scan.result);
  EXPECT_TRUE(scan.files.empty());
}

}  // namespace

// The sector map of images made by genisoimage: every structure and file
// found where the image has it, and no byte of the image outside a claim.
#include "app/image_sector_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/run_objects.h"
#include "app/size_update.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

using TestSupport::TemporaryDirectory;

bool toolPresent(const char* probe) {
  return std::system((std::string(probe) + " >/dev/null 2>&1").c_str()) == 0;
}

// An image made by genisoimage from a small tree, scanned, and its map.
struct MappedImage {
  explicit MappedImage(const std::string& path) : path(path), run(path.c_str(), "") {}

  bool sectorIsZero(uint64_t sector) const {
    return std::all_of(bytes.begin() + sector * 2048, bytes.begin() + (sector + 1) * 2048,
                       [](char c) { return c == 0; });
  }
  std::string owner(uint64_t sector) const {
    return describeSectorOwner(map, sector, table, sizes.hasUdf ? &sizes.udf : nullptr).text();
  }

  std::string path, bytes;
  RunObjects run;
  IsoFileTable table;
  SizeRecords sizes;
  CatalogueLayout layout;
  SectorMap map;
};

class ImageSectorMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!toolPresent("genisoimage -version"))
      GTEST_SKIP() << "genisoimage is not installed";
    tree = folder.file("tree");
    TestSupport::writeFile(tree + "/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_000.00;1\n");
    TestSupport::writeFile(tree + "/DATA/A.BIN", std::string(5000, 'a'));
    TestSupport::writeFile(tree + "/DATA/EMPTY.BIN", "");
    TestSupport::writeFile(tree + "/DATA/SUB/C.TXT", "c\n");
    for (int i = 0; i < 80; i++)
      TestSupport::writeFile(tree + "/MANY/FILE_NAME_" + std::to_string(i) + ".DAT",
                             std::string(i * 50 + 1, char('0' + i % 10)));
  }

  // Makes the image with genisoimage's `options`, scans it and maps it.
  std::unique_ptr<MappedImage> makeAndMap(const std::string& options) {
    std::unique_ptr<MappedImage> made(new MappedImage(folder.file("image.iso")));
    std::string command = "genisoimage -quiet -sysid PLAYSTATION " + options + " -o '" +
                          made->path + "' '" + tree + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    made->bytes = TestSupport::readFile(made->path);
    EXPECT_TRUE(made->run.image.open(made->path.c_str()));
    static DirLevel dirStack[dirStackSlots];
    std::fill(dirStack, dirStack + dirStackSlots, DirLevel());
    EXPECT_TRUE(
        scanCatalogue(made->run, dirStack, made->table, &made->sizes.joliet, true, &made->layout));
    EXPECT_TRUE(readUdfRecords(made->run, made->sizes));
    buildSectorMap(made->run.image.sectorCount(), made->table, made->layout, made->sizes.joliet,
                   made->sizes.hasUdf ? &made->sizes.udf : nullptr, made->map);
    return made;
  }

  TemporaryDirectory folder;
  std::string tree;
};

TEST_F(ImageSectorMapTest, EveryByteOfTheImageLiesInAClaim) {
  const char* const makers[] = {"", "-J", "-udf", "-udf -J -R"};
  for (const char* options : makers) {
    SCOPED_TRACE(options);
    std::unique_ptr<MappedImage> image = makeAndMap(options);
    const SectorMap& map = image->map;
    uint64_t count = image->bytes.size() / 2048;
    ASSERT_EQ(map.volumeCount(), 1u);
    EXPECT_EQ(map.volume(0).first, 0u);
    EXPECT_EQ(map.volume(0).count, count);
    for (uint64_t s = 0; s < count; s++) {
      if (map.ownerOf(s) == nullptr && !image->sectorIsZero(s))
        ADD_FAILURE() << "sector " << s
                      << " holds bytes and nothing claims it; before it: " << image->owner(s - 1);
    }
    EXPECT_EQ(image->owner(16), "the volume descriptors");
    for (uint32_t i = 0; i < image->table.getCount(); i++) {
      const IsoFileEntry& entry = image->table.entry(i);
      if (entry.size == 0)
        continue;
      EXPECT_EQ(image->owner(entry.offset / 2048 + (entry.size - 1) / 2048),
                "the file " + std::string(entry.path->pathText().text()));
    }
    EXPECT_EQ(image->owner(image->layout.directories[0].sector), "the directory \\");
    ASSERT_FALSE(image->layout.volumes[0].pathTables.empty());
    EXPECT_EQ(image->owner(image->layout.volumes[0].pathTables[0].first), "the path table");
    if (image->sizes.hasUdf) {
      EXPECT_EQ(image->owner(256), "the UDF anchor");
      EXPECT_EQ(image->owner(count - 1), "the UDF anchor");
      for (const UdfFile& file : image->sizes.udf.files)
        EXPECT_EQ(image->owner(file.entrySector),
                  "the UDF file entry " + std::string(file.path.text()));
    }
  }
}

}  // namespace
}  // namespace Quendral

// The catalogue scan over the fuzz targets' seeds of images and over every
// input that once made one of them fail (fuzz/regressions/, and
// fuzz/regressions/image_map/): each scan must end, and must either walk the
// whole tree or say why it stopped.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/catalogue.h"
#include "app/image_sector_map.h"
#include "app/iso_file_table.h"
#include "app/run_objects.h"
#include "app/size_update.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

namespace fs = std::filesystem;

// Takes only the files directly in the folder, not those in subfolders, so
// fuzz/regressions/image_map needs its own call. A folder that does not exist gives an empty list.
std::vector<std::string> inputsOf(const char* folder) {
  std::vector<std::string> inputs;
  fs::path path = fs::path(DISCGRAFT_SOURCE_DIR) / folder;
  if (!fs::is_directory(path))
    return inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") {
      inputs.push_back(entry.path().string());
    }
  }
  // The order of a directory iterator is unspecified; sorting makes every run scan in the same
  // order.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

void scanEach(const std::vector<std::string>& inputs) {
  TestSupport::TemporaryDirectory folder;
  std::string image = folder.file("image.iso");
  std::string imageArgument = TestSupport::systemPath(image);
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    TestSupport::writeFile(image, TestSupport::readFile(input));
    RunObjects run(imageArgument.c_str(), "");
    // A failure here leaves scanEach at once: the rest of this list is not scanned, but the test
    // goes on to its next list.
    ASSERT_TRUE(run.image.open(imageArgument.c_str()));
    static DirLevel dirStack[dirStackSlots];
    // The stack is static, so levels from the previous input would still stand in it.
    std::fill(dirStack, dirStack + dirStackSlots, DirLevel());
    IsoFileTable table;
    SizeRecords sizes;
    TestSupport::feedInput("");
    TestSupport::OutputCapture capture;
    CatalogueLayout layout;
    // With the Joliet trees required, one that cannot be walked fails the scan with a message
    // instead of being passed over in silence. The UDF records are read only after a scan that
    // succeeded.
    bool scanned = scanCatalogue(run, dirStack, table, &sizes.joliet, true, &layout) &&
                   readUdfRecords(run, sizes);
    std::string output = capture.finish();
    if (scanned) {
      SectorMap map;
      buildSectorMap(run.image.sectorCount(), table, layout, sizes.joliet,
                     sizes.hasUdf ? &sizes.udf : nullptr, map);
      EXPECT_GT(map.spanCount(), 0u);
      EXPECT_EQ(output, "");
      // Each directory entered, Joliet ones included, must have been taken off the shared path
      // again.
      EXPECT_EQ(run.currentPath.getComponentCount(), 0u);
    } else {
      EXPECT_NE(output, "") << "the scan stopped without a word";
    }
  }
}

TEST(CatalogueRegressions, FuzzSeedsAndFormerFailuresScanToAnEnd) {
  std::vector<std::string> seeds = inputsOf("fuzz/corpus");
  // An empty list would pass without scanning anything, so both seed folders must hold files; the
  // regression folders may be empty.
  ASSERT_FALSE(seeds.empty());
  scanEach(seeds);
  scanEach(inputsOf("fuzz/regressions"));
  std::vector<std::string> imageSeeds = inputsOf("fuzz/seeds/image_map");
  ASSERT_FALSE(imageSeeds.empty());
  scanEach(imageSeeds);
  scanEach(inputsOf("fuzz/regressions/image_map"));
}

}  // namespace
}  // namespace Quendral

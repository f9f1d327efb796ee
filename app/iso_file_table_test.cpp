#include "app/iso_file_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

Dir imagePath(const std::string& text) {
  return Dir(text.c_str(), false, file);
}

TEST(IsoFileTableTest, KeepsEntriesInOrderAcrossGrowth) {
  IsoFileTable table;
  ASSERT_TRUE(table.create());
  for (uint32_t i = 0; i < 2500; i++) {
    ASSERT_TRUE(table.add(imagePath("D\\F" + std::to_string(i) + ".BIN"), uint64_t(i) * 2048, i));
  }
  ASSERT_EQ(2500u, table.getCount());
  for (uint32_t i = 0; i < 2500; i += 499) {
    const IsoFileEntry& entry = table.entry(i);
    EXPECT_EQ("D\\F" + std::to_string(i) + ".BIN", std::string(entry.path->pathText().text()));
    EXPECT_EQ(uint64_t(i) * 2048, entry.offset);
    EXPECT_EQ(i, entry.size);
    EXPECT_EQ(0, entry.replaced);
  }
  EXPECT_EQ(&table.entry(1999), table.find("D\\F1999.BIN"));
}

TEST(IsoFileTableTest, FindGivesTheFirstEntryOfARepeatedPath) {
  IsoFileTable table;
  ASSERT_TRUE(table.create());
  table.add(imagePath("A.BIN"), 100 * 2048, 1);
  table.add(imagePath("DATA\\A.BIN"), 200 * 2048, 2);
  table.add(imagePath("A.BIN"), 300 * 2048, 3);
  ASSERT_NE(nullptr, table.find("A.BIN"));
  EXPECT_EQ(1u, table.find("A.BIN")->size);
  EXPECT_EQ(2u, table.find("DATA\\A.BIN")->size);
  table.add(imagePath("A.BIN"), 400 * 2048, 4);
  // The others of the path follow the first, in the order they came.
  std::vector<uint32_t> sizes;
  for (int32_t i = table.indexOf("A.BIN"); i >= 0; i = table.entry(i).nextSamePath)
    sizes.push_back(table.entry(i).size);
  EXPECT_EQ(std::vector<uint32_t>({1, 3, 4}), sizes);
  EXPECT_EQ(-1, table.entry(table.indexOf("DATA\\A.BIN")).nextSamePath);
  EXPECT_EQ(nullptr, table.find("a.bin"));  // case counts: keys are made upper case first
  EXPECT_EQ(nullptr, table.find("DATA\\"));
}

TEST(IsoFileTableTest, ReleaseEmptiesTheTable) {
  IsoFileTable table;
  ASSERT_TRUE(table.create());
  table.add(imagePath("A.BIN"), 0, 0);
  table.release();
  EXPECT_EQ(0u, table.getCount());
  EXPECT_EQ(nullptr, table.find("A.BIN"));
  table.release();  // a second release is harmless
}

}  // namespace
}  // namespace Quendral

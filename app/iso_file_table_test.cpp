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
  for (int32_t i = table.indexOf("A.BIN"); i >= 0; i = table.nextOfPath(i))
    sizes.push_back(table.entry(i).size);
  EXPECT_EQ(std::vector<uint32_t>({1, 3, 4}), sizes);
  EXPECT_EQ(-1, table.nextOfPath(table.indexOf("DATA\\A.BIN")));
  EXPECT_EQ(nullptr, table.find("a.bin"));  // case counts: keys are made upper case first
  EXPECT_EQ(nullptr, table.find("DATA\\"));
}

// The index is made at the first lookup: entries added after one, enough to
// make it grow, are found as well, and a path's chain goes on across them.
TEST(IsoFileTableTest, TheIndexTakesTheEntriesAddedAfterALookup) {
  IsoFileTable table;
  ASSERT_TRUE(table.create());
  table.add(imagePath("A.BIN"), 0, 1);
  EXPECT_EQ(0, table.indexOf("A.BIN"));
  EXPECT_EQ(-1, table.indexOf("D\\F0.BIN"));
  for (uint32_t i = 0; i < 3000; i++)
    ASSERT_TRUE(table.add(imagePath("D\\F" + std::to_string(i) + ".BIN"), 0, i));
  table.add(imagePath("A.BIN"), 0, 2);
  for (uint32_t i = 0; i < 3000; i += 97)
    EXPECT_EQ(int32_t(i + 1), table.indexOf(("D\\F" + std::to_string(i) + ".BIN").c_str()));
  int32_t second = table.nextOfPath(0);
  ASSERT_EQ(3001, second);
  EXPECT_EQ(2u, table.entry(uint32_t(second)).size);
  EXPECT_EQ(-1, table.nextOfPath(second));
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

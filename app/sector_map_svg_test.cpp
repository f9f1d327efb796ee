/*
 * Checks mapGeometry at the edges of its row limit, and searches the SVG text of one small map for
 * the exact markup of its blocks, titles and free runs.
 */
#include "app/sector_map_svg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quendral {
namespace {

TEST(SectorMapSvgTest, GeometryKeepsRowsFewAndWhole) {
  // 32768 sectors fill 512 rows of 64 exactly, and one more doubles the row. 2295104 sectors would
  // need 561 rows of 4096, so they get 8192.
  struct Case {
    uint64_t sectors;
    uint32_t rowSectors;
  } cases[] = {{1, 64}, {64 * 512, 64}, {64 * 512 + 1, 128}, {2295104, 8192}};
  for (const Case& c : cases) {
    MapGeometry g = mapGeometry(c.sectors);
    EXPECT_EQ(g.rowSectors, c.rowSectors) << c.sectors;
    EXPECT_DOUBLE_EQ(g.sectorWidth * g.rowSectors, 1024.0);
  }
}

// A block across a row's end is one rectangle a row, under one title; a
// name with markup characters, a control character and bytes past ASCII
// stays well-formed text.
TEST(SectorMapSvgTest, BlocksWrapAndNamesAreEscaped) {
  IsoFileTable table;
  ASSERT_TRUE(table.create());
  ASSERT_TRUE(table.add(Dir("DATA\\A&<\">\x01\xE9.BIN", false, file), 60 * 2048, 6 * 2048));
  SectorMap map;
  map.addVolume(0, 200);
  map.claimLabelled(0, 16, ownerSystemArea, SectorMap::noLabel);
  // Sectors 60 to 65 cross the end of the first row of 64: four at x 960 and y 96, two at x 0 and
  // y 112.
  map.claimFile(60, 6, 0);
  std::vector<uint8_t> marks(1, fileGrown);
  std::string svg = drawSectorMap(map, table, nullptr, marks, String("T&T"));
  EXPECT_NE(svg.find("<title>DATA\\A&amp;&lt;&quot;&gt;?&#xE9;.BIN: LBA 60 (0x1E000), 6 sectors "
                     "(0x3000 B), 12288 B, grown</title>"
                     "<rect x=\"960\" y=\"96\" width=\"64\" height=\"16\" fill=\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"112\" width=\"32\" height=\"16\" fill=\""),
            std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#e31a1c\""), std::string::npos);
  EXPECT_NE(svg.find(">T&amp;T</text>"), std::string::npos);
  // The free runs are what the two claims leave of the 200 sectors: 16 to 59 and 66 to 199.
  EXPECT_NE(svg.find("<title>free: LBA 16 (0x8000), 44 sectors"), std::string::npos);
  EXPECT_NE(svg.find("<title>free: LBA 66 (0x21000), 134 sectors"), std::string::npos);
  EXPECT_EQ(svg.find('\x01'), std::string::npos);
}

}  // namespace
}  // namespace Quendral

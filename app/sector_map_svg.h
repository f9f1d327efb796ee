// A picture of the disc: the sector map drawn as an SVG document, the
// sectors of each volume along rows, each file a block coloured by its
// folder, directories and system structures in colours of their own, free
// runs hatched, the files the run replaced, grew and moved outlined. Each
// block's <title> names it with its LBA and size, shown when the pointer
// rests on it in a browser.
#ifndef DISCGRAFT_APP_SECTOR_MAP_SVG_H
#define DISCGRAFT_APP_SECTOR_MAP_SVG_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/iso_file_table.h"
#include "core/string.h"
#include "disc/sector_map.h"
#include "disc/udf_reader.h"

namespace Quendral {

// What the run did to a file, by its catalogue entry.
enum FileMark : uint8_t { fileUntouched, fileReplaced, fileGrown, fileMoved };

// The geometry of one volume's rows: sector s of the volume lies in row
// (s - first) / rowSectors, at x = ((s - first) % rowSectors) * sectorWidth
// from the left, y = top + row * rowHeight.
struct MapGeometry {
  uint32_t rowSectors;
  double sectorWidth;
  uint32_t rowHeight;
};

// The geometry for a volume of `sectors` sectors: 1024 pixels a row, at most
// about 512 rows.
MapGeometry mapGeometry(uint64_t sectors);

// The colour of the files of a folder, as #rrggbb.
std::string folderColour(const String& folder);

// The SVG document of the map. `marks` holds a FileMark by catalogue entry
// (shorter: untouched); `title` heads the picture.
std::string drawSectorMap(const SectorMap& map, const IsoFileTable& table, const UdfScan* udf,
                          const std::vector<uint8_t>& marks, const String& title);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_SECTOR_MAP_SVG_H

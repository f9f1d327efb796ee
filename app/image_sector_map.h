// The sector map of the image a run works on, made from what the scans
// found: the catalogue's files and layout, the Joliet trees' records and
// the UDF bridge's walk.
#ifndef DISCGRAFT_APP_IMAGE_SECTOR_MAP_H
#define DISCGRAFT_APP_IMAGE_SECTOR_MAP_H

#include <vector>

#include "app/catalogue.h"
#include "app/iso_file_table.h"
#include "core/string.h"
#include "disc/sector_map.h"
#include "disc/udf_reader.h"

namespace Quendral {

// Claims every structure and file of the image in `map`, over the volumes
// of the layout (each cut at the image's end). `udf` is null when the image
// has no bridge that could be read whole.
void buildSectorMap(uint64_t imageSectors, const IsoFileTable& table, const CatalogueLayout& layout,
                    const std::vector<RecordPlace>& joliet, const UdfScan* udf, SectorMap& map);

// The owner of a sector in words, such as "the file DATA\A.BIN" or "a path
// table"; "nothing (free)" for a free sector, "nothing (outside the
// volume)" for one outside every volume.
String describeSectorOwner(const SectorMap& map, uint64_t sector, const IsoFileTable& table,
                           const UdfScan* udf);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_IMAGE_SECTOR_MAP_H

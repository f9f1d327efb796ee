// libFuzzer target: arbitrary bytes as a disc image, plain or raw (the sync
// pattern at byte 0 makes it raw), read as a run without -u reads it before
// its plan: the catalogue with the volumes' layout and the Joliet trees, the
// UDF bridge, the sector map of it all and its picture (--map), and the
// sectors of each file's data checked as a write would check them.
#include <stdint.h>
#include <string.h>

#include "app/catalogue.h"
#include "app/image_sector_map.h"
#include "app/iso_file_table.h"
#include "app/run_objects.h"
#include "app/sector_map_svg.h"
#include "disc/udf_reader.h"
#include "fuzz/image_file.h"

namespace {

Quendral::DirLevel dirStack[Quendral::dirStackSlots];

void checkFileSectors(Quendral::DiscImage& image, const Quendral::IsoFileTable& table) {
  for (uint32_t i = 0; i < table.getCount() && i < 64; i++) {
    const Quendral::IsoFileEntry& entry = table.entry(i);
    bool form2 = false;
    Quendral::DiscImage::SectorFault fault;
    uint64_t sector = 0;
    image.touchesForm2(entry.offset, entry.size, &form2);
    image.checkWritable(entry.offset, entry.size, &fault, &sector);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzImage::setUp("image_map_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImage::write(data, size);
  Quendral::RunObjects run(FuzzImage::imageArgument(), FuzzImage::hostArgument());
  memset(dirStack, 0, sizeof dirStack);
  if (!run.image.open(FuzzImage::imageArgument(), true))
    return 0;
  Quendral::IsoFileTable table;
  std::vector<Quendral::RecordPlace> joliet;
  Quendral::CatalogueLayout layout;
  if (!Quendral::scanCatalogue(run, dirStack, table, &joliet, false, &layout))
    return 0;
  Quendral::UdfScan udf;
  if (Quendral::hasUdfBridge(run.image))
    Quendral::scanUdf(run.image, udf);
  Quendral::buildSectorMap(run.image.sectorCount(), table, layout, joliet,
                           udf.result == Quendral::udfComplete ? &udf : nullptr, run.sectorMap);
  Quendral::drawSectorMap(run.sectorMap, table, udf.areas.empty() ? nullptr : &udf,
                          std::vector<uint8_t>(), Quendral::String("image"));
  checkFileSectors(run.image, table);
  return 0;
}

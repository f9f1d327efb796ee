// libFuzzer target: arbitrary bytes as the disc image of the catalogue scan.
// The host path is empty: the scan never looks at it.
#include <stdint.h>
#include <string.h>

#include "app/catalogue.h"
#include "app/iso_file_table.h"
#include "app/run_objects.h"
#include "app/size_update.h"
#include "fuzz/image_file.h"

namespace {

Quendral::DirLevel dirStack[Quendral::dirStackSlots];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzImage::setUp("catalogue_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImage::write(data, size);
  Quendral::RunObjects run(FuzzImage::imageArgument(), FuzzImage::hostArgument());
  memset(dirStack, 0, sizeof dirStack);
  if (!run.image.open(FuzzImage::imageArgument()))
    return 0;
  // The scan as --update-sizes makes it: the Joliet trees and the UDF bridge too.
  Quendral::IsoFileTable table;
  Quendral::SizeRecords sizes;
  if (Quendral::scanCatalogue(run, dirStack, table, &sizes.joliet))
    Quendral::readUdfRecords(run, sizes);
  return 0;
}

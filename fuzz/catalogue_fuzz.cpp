// libFuzzer target: arbitrary bytes as the disc image of the catalogue scan.
//
// The scan reads the image through files, so each input is written to a
// file of a private temporary directory first. The host path is empty: the
// scan never looks at it. Standard input comes from /dev/null, so that the
// pause after a refusal or an error report returns at once, and standard
// output goes there too.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/catalogue.h"
#include "app/iso_file_table.h"
#include "app/run_objects.h"
#include "app/size_update.h"
#include "platform/platform.h"

namespace {

std::string workDirectory;
std::string imagePath;
const char* imageArgument = nullptr;  // imagePath in the form of the program's paths
const char* hostArgument = nullptr;
Quendral::DirLevel dirStack[Quendral::dirStackSlots];

void removeWorkFiles() {
  unlink(imagePath.c_str());
  rmdir(workDirectory.c_str());
}

bool writeImage(const uint8_t* data, size_t size) {
  FILE* image = fopen(imagePath.c_str(), "wb");
  if (image == nullptr)
    return false;
  bool written = size == 0 || fwrite(data, 1, size, image) == size;
  return fclose(image) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (freopen("/dev/null", "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr) {
    perror("catalogue_fuzz: /dev/null");
    abort();
  }
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/catalogue_fuzz.XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    perror("catalogue_fuzz: mkdtemp");
    abort();
  }
  workDirectory = pattern;
  imagePath = workDirectory + "/image.iso";
  atexit(removeWorkFiles);
  imageArgument = Platform::argumentPath(imagePath.c_str());
  hostArgument = Platform::argumentPath("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeImage(data, size)) {
    perror("catalogue_fuzz: writing the image");
    abort();
  }
  Quendral::RunObjects run(imageArgument, hostArgument);
  memset(dirStack, 0, sizeof dirStack);
  if (!run.image.open(imageArgument))
    return 0;
  // The scan as --update-sizes makes it: the Joliet trees and the UDF bridge too.
  Quendral::IsoFileTable table;
  Quendral::SizeRecords sizes;
  if (Quendral::scanCatalogue(run, dirStack, table, &sizes.joliet))
    Quendral::readUdfRecords(run, sizes);
  return 0;
}

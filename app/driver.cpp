#include "app/driver.h"

#include <cstring>

#include "app/catalogue.h"
#include "app/insertion_log.h"
#include "app/iso_file_table.h"
#include "app/replacement.h"
#include "app/run_objects.h"
#include "core/console.h"
#include "platform/platform.h"

namespace Quendral {

bool printUsage(int argc, const char* const* argv, uint32_t expected, const char* const* names) {
  if (argc > 0 && expected < uint32_t(argc))
    return false;
  Dir program(argc > 0 ? argv[0] : "", false, detect);
  Dir name = program.fileName();
  print(beginLine(emptyString, "Command line: ")->append(name.pathText()));
  for (uint32_t i = 0; i < expected; i++) {
    print(beginLine(emptyString, " \"")->append(names[i]).append("\""));
  }
  waitForKey();
  return true;
}

int runDiscgraft(int argc, const char* const* argv) {
  static const char* const names[] = {"ISO_to_modify", "ISO_files_path"};
  if (printUsage(argc, argv, 2, names))
    return 1;

  RunObjects run(Platform::argumentPath(argv[1]), Platform::argumentPath(argv[2]));
  static DirLevel dirStack[dirStackSlots];
  memset(dirStack, 0, sizeof dirStack);
  print("\n**** Discgraft ****\n\n\n");

  IsoFileTable table;
  if (!scanCatalogue(run, dirStack, table))
    return 1;
  if (!replaceFiles(run, table))
    return 1;
  if (!writeInsertionLog(run, table))
    return 1;
  return 0;
}

}  // namespace Quendral

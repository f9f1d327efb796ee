#include "app/driver.h"
#include "core/console.h"
#include "files/dir.h"
#include "platform/platform.h"

namespace {

// The one sentence of a network path on a system that has none.
bool refuseNetworkPaths(int argc, const char* const* argv) {
  if (Platform::reachesNetworkPaths()) {
    return false;
  }
  for (int i = 1; i < argc && i <= 2; ++i) {
    if (Quendral::Dir(argv[i], false, Quendral::detect).hasNetworkRoot()) {
      using namespace Quendral;
      print(beginLine(emptyString, "Error: Network paths are not supported on this system: ")
                ->append(argv[i])
                .append("."));
      waitForKey();
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const* arguments = Platform::programArguments(&argc, argv);
  if (refuseNetworkPaths(argc, arguments)) {
    return 1;
  }
  int status = Quendral::runDiscgraft(argc, arguments);
  // Started from Explorer, the window would close with the closing sentence.
  if (status == 0 && Platform::consoleClosesWithProgram()) {
    Quendral::waitForKey();
  }
  return status;
}

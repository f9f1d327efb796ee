#include "app/driver.h"
#include "core/console.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const char* const* arguments = Platform::programArguments(&argc, argv);
  int status = Quendral::runDiscgraft(argc, arguments);
  // Started from Explorer, the window would close with the closing sentence.
  if (status == 0 && Platform::consoleClosesWithProgram()) {
    Quendral::waitForKey();
  }
  return status;
}

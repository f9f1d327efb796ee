#ifndef DISCGRAFT_APP_DRIVER_H
#define DISCGRAFT_APP_DRIVER_H

#include <cstdint>

namespace Quendral {

// Prints the usage line and waits for a key when fewer than `expected`
// arguments follow the program name; true when it did.
bool printUsage(int argc, const char* const* argv, uint32_t expected, const char* const* names);

// The whole run: argument check, catalogue scan, replacement, log. Returns
// the exit status: 0 once the log is written, 1 otherwise.
int runDiscgraft(int argc, const char* const* argv);

}  // namespace Quendral

#endif  // DISCGRAFT_APP_DRIVER_H

#ifndef DISCGRAFT_APP_VERSION_H
#define DISCGRAFT_APP_VERSION_H

namespace Quendral {

// The program's name and version, as --version shows them.
const char* const programVersion = "Discgraft 1.1.0";

}  // namespace Quendral

#endif  // DISCGRAFT_APP_VERSION_H

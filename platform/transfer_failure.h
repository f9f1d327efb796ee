// What both systems' layers keep of the last read, write, resize or rename
// that failed on this thread (platform.h's transferFailure), and the rule
// that a rename moves no bytes.

#ifndef PLATFORM_TRANSFER_FAILURE_H
#define PLATFORM_TRANSFER_FAILURE_H

namespace Platform {

// A rename moves no bytes: one that failed without the system's word has
// no reason to give. Returns done.
bool noteRename(bool done);

}  // namespace Platform

#endif  // PLATFORM_TRANSFER_FAILURE_H

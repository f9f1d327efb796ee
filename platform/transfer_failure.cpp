/*
 * Keeps one failure code per thread, so a failed transfer on one thread never shows up in another
 * thread's transferFailure().
 */
#include "platform/transfer_failure.h"

#include "platform/platform.h"

namespace Platform {

namespace {

thread_local int32_t lastTransfer = 0;

}  // namespace

int32_t transferFailure() {
  return lastTransfer;
}

void setTransferFailure(int32_t code) {
  lastTransfer = code;
}

bool noteRename(bool done) {
  if (lastTransfer == transferShort) {
    lastTransfer = 0;
  }
  return done;
}

}  // namespace Platform

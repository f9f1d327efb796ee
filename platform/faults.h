// Test seam of the platform layer: a test arms a fault and the chosen call
// of the platform fails once, without doing anything, as if the system had
// refused it. Both backends ask shouldFail first in openFile, readFile and
// readAt (callRead), writeFile and writeAt (callWrite), setPosition,
// setEndOfFile and copyRange (callCopy: it copies nothing, as when the file
// system cannot).
#ifndef PLATFORM_FAULTS_H
#define PLATFORM_FAULTS_H

#include <stdint.h>

#include <vector>

namespace Platform {

enum Call { callOpen, callRead, callWrite, callPosition, callSetEnd, callCopy, callCount };

// The nth call of that kind from now on (1 is the next one) fails once.
// One fault per kind: arming again replaces it; 0 disarms it.
void failCall(Call call, unsigned nth);
// Disarms every fault.
void clearFaults();
// Counts one call of that kind; true when it is the one that must fail.
bool shouldFail(Call call);

// The silent fault of a disk, for tests of the program as a process: with
// DISCGRAFT_FLIP_BYTE set to a byte offset in decimal, a writeAt (or
// writeAtUnshared) of any file that covers that byte writes it inverted (and
// reports success). The bytes that a write of `length` bytes at `offset`
// puts on the disk: `buffer` itself, or its copy in `copy` with that byte
// inverted. Only a build with its tests honours it (DISCGRAFT_TEST_SEAMS).
const void* bytesToWrite(uint64_t offset, const void* buffer, uint32_t length,
                         std::vector<uint8_t>& copy);

}  // namespace Platform

#endif  // PLATFORM_FAULTS_H

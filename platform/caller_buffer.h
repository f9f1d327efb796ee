// A text handed to a buffer of the caller's, as getCurrentDirectory and
// fullPath give theirs: shared by both backends of the platform layer.
#ifndef PLATFORM_CALLER_BUFFER_H
#define PLATFORM_CALLER_BUFFER_H

#include <stdint.h>

#include <string>

namespace Platform {

// Copies the text with its terminating zero into the buffer and returns its
// length; when there is no buffer or it is too small, returns the size it
// needs (the zero included) and leaves it untouched.
uint32_t giveToCaller(const std::string& text, char* buffer, uint32_t bufferLength);

}  // namespace Platform

#endif  // PLATFORM_CALLER_BUFFER_H

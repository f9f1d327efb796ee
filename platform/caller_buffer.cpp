/*
 * Checks the room before copying, so the caller's buffer gets the whole text with its zero or
 * nothing at all.
 */
#include "platform/caller_buffer.h"

#include <cstring>

namespace Platform {

uint32_t giveToCaller(const std::string& text, char* buffer, uint32_t bufferLength) {
  uint32_t length = static_cast<uint32_t>(text.size());
  if (buffer == nullptr || bufferLength <= length) {
    return length + 1;
  }
  memcpy(buffer, text.c_str(), length + 1);
  return length;
}

}  // namespace Platform

// The process-wide error record.
#ifndef ERROR_ERROR_STATE_H_
#define ERROR_ERROR_STATE_H_

#include <cstdint>

namespace Quendral {

enum ErrorDomain : int32_t { noDomain = 0, Arguments = 1, Files = 2, Images = 3 };

struct ErrorRecord {
  int32_t code;
  ErrorDomain domain;
  uint32_t argumentIndex;
  uint64_t minimum;
  uint64_t maximum;
};

extern ErrorRecord ErrorState;

}  // namespace Quendral

#endif  // ERROR_ERROR_STATE_H_

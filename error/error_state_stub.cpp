#include "error/error_state.h"

namespace Quendral {

ErrorRecord ErrorState;

}  // namespace Quendral

// libFuzzer target: arbitrary bytes as a sequence of calls on a StringExp
// (tests/support/string_exp_calls.h reads them). After every call its line
// state must be what its text says; a fault stops the run with the calls
// that led to it. ASan and UBSan watch every byte read on the way.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tests/support/string_exp_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = TestSupport::runCalls(data, size);
  if (!fault.empty()) {
    fprintf(stderr, "%s\n", fault.c_str());
    abort();
  }
  return 0;
}

// Sequences of calls on a StringExp read out of bytes, and the check that its
// line state is still what its text says. The StringExp tests run them from
// a seeded random source; the fuzz target runs them from its inputs. No
// test framework here: the fuzz build has none.
#ifndef DISCGRAFT_TESTS_SUPPORT_STRING_EXP_CALLS_H
#define DISCGRAFT_TESTS_SUPPORT_STRING_EXP_CALLS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/string_exp.h"

namespace TestSupport {

// A StringExp whose line state can be looked at.
class LineProbe : public Quendral::StringExp {
 public:
  LineProbe();
  LineProbe(const LineProbe& other);
  LineProbe& operator=(const LineProbe& other);

  // Empty when cursor, line number, fields and cached values are what a
  // fresh StringExp holding the same bytes finds at the same cursor;
  // otherwise what differs.
  std::string lineStateFault() const;
};

// Reads the next call and its arguments from bytes[at...] (advancing at;
// missing bytes read as 0), makes it on probe and appends a short
// description of it to log. False once the bytes are used up.
bool runCall(LineProbe& probe, const uint8_t* bytes, size_t size, size_t& at, std::string& log);

// Runs calls until the bytes are used up, checking the line state after
// each; the log of the calls up to the first fault and the fault, or empty.
std::string runCalls(const uint8_t* bytes, size_t size);

}  // namespace TestSupport

#endif  // DISCGRAFT_TESTS_SUPPORT_STRING_EXP_CALLS_H

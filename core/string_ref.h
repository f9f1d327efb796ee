// StringRef: a handle on a String (it owns nothing). beginLine returns one;
// the String it designates is reached with -> (or str()), so a console line
// chains as
//   beginLine(emptyString, "Size: ")->appendUnsigned(size).append("\n");
#ifndef CORE_STRING_REF_H_
#define CORE_STRING_REF_H_

#include "core/string.h"

namespace Quendral {

class StringRef {
 public:
  StringRef(String& target) : pointer(&target) {}

  String& str() const { return *pointer; }
  String* operator->() const { return pointer; }
  String& operator*() const { return *pointer; }

 private:
  String* pointer;
};

}  // namespace Quendral

#endif  // CORE_STRING_REF_H_

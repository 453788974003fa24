// Text forms for log lines. Command results and entities print through the
// client library's text form, which masks every member that holds a
// password ("userpassword", "randompassword"); nothing else here may print
// a password.
#pragma once

#include <string>

#include "freeipa/text.h"

namespace brackenfold {

// "<nil>" when absent, else the record's type name and its JSON, masked.
template <class T>
std::string LogText(const T* record) {
  return freeipa::String(record);
}
template <class T>
std::string LogText(const T& record) {
  return record.String();
}

}  // namespace brackenfold

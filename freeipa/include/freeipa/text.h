// Text form of a record that may be absent.
#pragma once

#include <string>

namespace freeipa {

template <class T>
std::string String(const T* record) {
  return record ? record->String() : "<nil>";
}

}  // namespace freeipa

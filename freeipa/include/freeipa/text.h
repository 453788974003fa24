// Text forms of records and lists, for messages.
#pragma once

#include <string>
#include <vector>

namespace freeipa {

template <class T>
std::string String(const T* record) {
  return record ? record->String() : "<nil>";
}

// `texts` joined by ", ", for messages that name values.
inline std::string CommaJoined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : ", ") + t;
  return out;
}

}  // namespace freeipa

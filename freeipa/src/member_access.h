// Typed access to a record member through its offset.
#pragma once

#include <cstdint>

namespace freeipa::detail {

template <class T>
T& MemberAt(void* record, uint32_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}

template <class T>
const T& MemberAt(const void* record, uint32_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

}  // namespace freeipa::detail

// The local ID ranges FreeIPA gives a new user or group its number from:
// a number inside one was FreeIPA's choice, not the configuration's.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "freeipa/client.h"

namespace quillmoss::utils {

// [first, first + size) of each local range.
using IdRanges = std::vector<std::pair<int64_t, int64_t>>;

// idrange_find's options that ask for the local ranges only.
inline freeipa::IdrangeFindOptionalArgs LocalIdRangeQuery() { return {.Iparangetype = "ipa-local"}; }

inline IdRanges RangesOf(const freeipa::IdrangeFindResult& found) {
  IdRanges out;
  for (const freeipa::Idrange& r : found.Result) out.emplace_back(r.Ipabaseid, r.Ipaidrangesize);
  return out;
}

inline bool InIdRanges(int64_t id, const IdRanges& ranges) {
  for (const auto& [first, size] : ranges) {
    if (id >= first && id - first < size) return true;
  }
  return false;
}

}  // namespace quillmoss::utils

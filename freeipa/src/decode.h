// Entity decoding: each member converted by its category's rule.
#pragma once

#include <simdjson.h>

#include <string_view>
#include <utility>
#include <vector>

#include "freeipa/detail/tables.h"
#include "freeipa/status.h"

namespace freeipa::detail {

// Decodes one entity object (JSON null reads as an object without keys)
// into `record` in place, members in declaration order; the first refusal
// ends the decode.
Status DecodeEntity(const RecordInfo& info, simdjson::dom::element value, void* record);

// Index of the member with this JSON key, or -1.
int FindMember(const RecordInfo& info, std::string_view key);

}  // namespace freeipa::detail

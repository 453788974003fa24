// Entity decoding: each member converted by its category's rule.
#pragma once

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "freeipa/detail/tables.h"
#include "freeipa/record_text.h"
#include "freeipa/status.h"
#include "json_reader.h"

namespace freeipa::detail {

// Decodes one entity object (JSON null reads as an object without keys)
// into `record` in place, members in declaration order; the first refusal
// ends the decode.
Status DecodeEntity(const RecordInfo& info, simdjson::dom::element value, void* record,
                    const NumberTexts& numbers);

// The keys of the last entity read, by position. The entities of one list
// mostly repeat their keys in one order, so each key is first compared with
// the member its position named last time, and looked up only when it
// differs.
struct KeyOrder {
  static constexpr size_t kPositions = 64;
  int16_t member[kPositions];
  KeyOrder() { std::fill(std::begin(member), std::end(member), int16_t{-1}); }
};

// The same with the record's texts written to `arena`, which the record
// then holds: the records of one list share one arena and a KeyOrder.
Status DecodeEntity(const RecordInfo& info, simdjson::dom::element value, void* record,
                    const NumberTexts& numbers, TextArena& arena, KeyOrder& order);

// Index of the member with this JSON key, or -1.
int FindMember(const RecordInfo& info, std::string_view key);

}  // namespace freeipa::detail

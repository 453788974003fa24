// One member of an entity converted by its category's rule, with the
// refusal texts for a value the category does not take.
#pragma once

#include <simdjson.h>

#include "freeipa/detail/tables.h"
#include "freeipa/record_text.h"
#include "freeipa/status.h"
#include "json_reader.h"

namespace freeipa::detail {

// One member, with what its value is read with.
struct Field {
  const MemberInfo& info;
  const NumberTexts& numbers;
  TextArena& arena;
};

// Converts the member's value into the record at its offset; `value` is
// null when the member is absent (a refusal for a required member). A
// refusal names the kind of value received, never the value.
Status DecodeMember(const Field& m, const simdjson::dom::element* value, void* record);

// A list of texts laid out once in the arena; false, with nothing written,
// when an element is not a text.
bool LayOutTexts(simdjson::dom::array arr, TextArena& arena, OptionalTexts& out);

}  // namespace freeipa::detail

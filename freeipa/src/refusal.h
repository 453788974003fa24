// Why a member's value is refused, worded without the value itself: a value
// may be a certificate chain of kilobytes, or a password the server made.
#pragma once

#include <simdjson.h>

#include "freeipa/detail/tables.h"
#include "freeipa/status.h"

namespace freeipa::detail {

enum class Refusal { kType, kExactlyOne, kAtMostOne, kAtLeastOne };

// What arrived: the member's value (null when absent) and, for a refused
// array, its first element that breaks the rule. `flaw` ("is not a decimal
// integer") says what is wrong with a value of the right kind.
struct Received {
  const simdjson::dom::element* value = nullptr;
  const simdjson::dom::element* element = nullptr;
  const char* flaw = nullptr;
};

// "unexpected value for field Cn: got a number; expected a string, or an
// array of one string"; a count refusal ends "; expected exactly one element".
Status Refuse(const MemberInfo& member, const Received& got, Refusal refusal);

// A value's kind as the messages name it: "a string", "an array", "a
// __base64__ object (bytes)".
std::string KindOf(simdjson::dom::element e);

}  // namespace freeipa::detail

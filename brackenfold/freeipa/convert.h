// Conversions between attribute values and command arguments or results.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "freeipa/time.h"
#include "plugin/framework/values.h"
#include "plugin/value/diagnostics.h"

namespace brackenfold {

using Texts = std::vector<std::string>;

// A list argument of a create: set only when the list has elements.
std::optional<Texts> ListArg(const fw::List& list);
// A list argument of a modify: the planned elements; a null or empty plan
// still sends the key, which clears the attribute.
std::optional<Texts> ListModArg(const fw::List& list);
// A text argument of a modify: the planned text; a null plan sends "",
// which clears the attribute.
std::optional<std::string> TextModArg(const fw::String& text);

// A known list of the texts, in order.
fw::List ListValue(const Texts& texts);

// The prior state's elements that the server still holds, in state order,
// compared as exact texts; null when none is left. Values the server holds
// beyond those are not taken in.
fw::List KeepPresent(const fw::List& state, const Texts& server);

// Parses an RFC 3339 date attribute; an "Attribute format" error naming
// `attribute` when it does not parse.
std::optional<freeipa::Time> ParseTimeAttribute(const fw::String& value, const std::string& attribute,
                                                tf::Diagnostics& diags);
// RFC 3339 in UTC with "Z", whole seconds.
fw::String TimeValue(const freeipa::Time& time);

// A server integer for a 32-bit attribute; outside the range it is an
// attribute error and nothing is returned.
std::optional<int32_t> NarrowInt32(int64_t value, const std::string& attribute, tf::Diagnostics& diags);

}  // namespace brackenfold

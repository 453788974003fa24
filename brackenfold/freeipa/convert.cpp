/*
 * Converts between framework attribute values and the forms FreeIPA commands use, with stateless
 * functions that answer an empty optional or a null value when there is nothing to pass on.
 */
#include "brackenfold/freeipa/convert.h"

#include <algorithm>
#include <limits>

namespace brackenfold {

std::optional<Texts> ListArg(const fw::List& list) {
  if (list.IsNull() || list.IsUnknown() || list.Elements().empty()) return std::nullopt;
  return list.ValueStrings();
}

std::optional<Texts> ListModArg(const fw::List& list) { return list.ValueStrings(); }

std::optional<std::string> TextModArg(const fw::String& text) { return text.ValueString(); }

fw::List ListValue(const Texts& texts) { return fw::List::FromStrings(texts); }

fw::List KeepPresent(const fw::List& state, const Texts& server) {
  Texts kept;
  for (const auto& text : state.ValueStrings()) {
    // Duplicates in the state survive: state b, a, b against server a, b, c gives b, a, b.
    if (std::find(server.begin(), server.end(), text) != server.end()) kept.push_back(text);
  }
  // A state list that was already empty also comes back null.
  return kept.empty() ? fw::List::Null() : ListValue(kept);
}

std::optional<freeipa::Time> ParseTimeAttribute(const fw::String& value, const std::string& attribute,
                                                tf::Diagnostics& diags) {
  auto t = freeipa::Time::ParseRFC3339(value.ValueString());
  if (!t.ok()) {
    diags.add_error("Attribute format", "The " + attribute + " timestamp could not be parsed as RFC3339: " +
                                            t.status().ToString());
    return std::nullopt;
  }
  return *t;
}

fw::String TimeValue(const freeipa::Time& time) {
  // The round trip through Unix seconds drops any fraction; a time that cannot be formatted
  // becomes null without a diagnostic.
  auto text = freeipa::Time::FromUnix(time.Unix()).FormatRFC3339();
  return text.ok() ? fw::String::Known(*text) : fw::String::Null();
}

std::optional<int32_t> NarrowInt32(int64_t value, const std::string& attribute, tf::Diagnostics& diags) {
  // Compared at 64 bits, before the cast can lose anything: 2147483647 passes, while 2147483648 is
  // refused instead of wrapping to a negative number.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    diags.add_attribute_error(tf::Path::Root(attribute), "Client Error",
                              "The server's " + attribute + " " + std::to_string(value) +
                                  " does not fit a 32-bit integer.");
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace brackenfold

#include "brackenfold/freeipa/attribute_binding.h"

#include <algorithm>
#include <cctype>

namespace brackenfold::binding_detail {

void ToArg(const fw::String& v, std::optional<std::string>& arg) { arg = v.ValueString(); }
void ToArg(const fw::Bool& v, std::optional<bool>& arg) { arg = v.ValueBool(); }
void ToArg(const fw::Int64& v, std::optional<int64_t>& arg) { arg = v.ValueInt64(); }
void ToArg(const fw::Int32& v, std::optional<int64_t>& arg) { arg = v.ValueInt32(); }
void ToArg(const fw::Int32& v, std::optional<freeipa::ClearableInteger>& arg) { arg = v.ValueInt32(); }
void ToArg(const fw::Int64& v, std::optional<freeipa::ClearableInteger>& arg) { arg = v.ValueInt64(); }
void ToArg(const fw::List& v, std::optional<Texts>& arg) { arg = v.ValueStrings(); }

void ToArg(const fw::String& v, std::optional<freeipa::Time>& arg, std::string_view key, tf::Diagnostics& diags) {
  if (auto t = ParseTimeAttribute(v, std::string(key), diags)) arg = *t;
}

bool IsClearingValue(const fw::String& v) { return v.IsKnown() && v.ValueString().empty(); }
bool IsClearingValue(const fw::List& v) { return v.IsKnown() && v.Elements().empty(); }
bool IsClearingValue(const fw::Bool& v) { return v.IsKnown() && !v.ValueBool(); }

void Take(fw::String& attr, const std::string& v) { attr = fw::String::Known(v); }
void Take(fw::Bool& attr, bool v) { attr = fw::Bool::Known(v); }
void Take(fw::Int64& attr, int64_t v) { attr = fw::Int64::Known(v); }

void Take(fw::Int32& attr, int64_t v, std::string_view key, tf::Diagnostics& diags) {
  if (auto narrow = NarrowInt32(v, std::string(key), diags)) attr = fw::Int32::Known(*narrow);
}

void Take(fw::List& attr, const Texts& v, bool keep_present) {
  attr = keep_present ? KeepPresent(attr, v) : ListValue(v);
}

void Take(fw::String& attr, const freeipa::Time& v, bool refresh) {
  if (refresh && attr.IsKnown()) {
    // The same instant written with another offset is no change: taking the
    // server's UTC form would plan an update after every apply.
    auto held = freeipa::Time::ParseRFC3339(attr.ValueString());
    if (held.ok() && held->Unix() == v.Unix()) return;
  }
  attr = TimeValue(v);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace brackenfold::binding_detail

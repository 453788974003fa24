/*
 * Tracks which integer attributes were configured as 0, through a list of names in the private
 * state. ConfiguredZeros collects the names, WithConfiguredZeros stores them and
 * ReadConfiguredZeros brings them back; the last two functions then use them against a prior
 * state, either to plan a removal or to drop a zero nobody configured.
 */
#include "plugin/legacy/configured_zeros.h"

#include "plugin/legacy/private_state.h"

namespace legacy {

namespace {

constexpr const char* kConfiguredZeros = "configured_zeros";

bool IsKnownZero(const tf::Value& v) {
  // The order matters: the sign is read only once the value is known to be a number, so null and
  // unknown values give false.
  return !v.is_null() && v.is_known() && v.type() == tf::Type::Number() && v.as_number().sign() == 0;
}

bool HoldsZero(const AttributeValues& values, const std::string& name) {
  auto it = values.find(name);
  return it != values.end() && IsKnownZero(it->second);
}

}  // namespace

bool ZeroIsAValue(const Attribute& a) {
  // A default function is tested for presence and not called, so it rules the attribute out
  // whatever it would return.
  return a.type == ValueType::kInt && a.default_value.is_nil() && !a.default_func && !a.kept_when_removed &&
         !a.computed;
}

AttributeNames ConfiguredZeros(const AttributeMap& schema, const AttributeValues& config) {
  AttributeNames out;
  for (const auto& [name, a] : schema) {
    if (ZeroIsAValue(a) && HoldsZero(config, name)) out.insert(name);
  }
  return out;
}

tf::Result<AttributeNames> ReadConfiguredZeros(const std::string& private_state) {
  auto entries = ReadPrivate(private_state);
  if (!entries.ok()) return entries.error();
  AttributeNames out;
  auto it = entries->find(kConfiguredZeros);
  // A missing, null or unknown entry, or one of another shape, reads as no names; only private
  // bytes that cannot be read give an error.
  if (it == entries->end() || it->second.is_null() || !it->second.is_known()) return out;
  if (!it->second.type().is_collection() && !it->second.type().is_tuple()) return out;
  for (const tf::Value& name : it->second.elements()) {
    if (!name.is_null() && name.is_known() && name.type() == tf::Type::String()) out.insert(name.as_string());
  }
  return out;
}

tf::Result<std::string> WithConfiguredZeros(const std::string& private_state, const AttributeNames& names) {
  if (names.empty()) return WithPrivateEntry(private_state, kConfiguredZeros, std::nullopt);
  return WithPrivateEntry(private_state, kConfiguredZeros,
                          tf::Value::StringList(std::vector<std::string>(names.begin(), names.end())));
}

void AddZeroRemovals(const AttributeMap& schema, const AttributeValues& prior, const AttributeValues& next,
                     const AttributeNames& configured, ResourceDiff& diff) {
  for (const std::string& name : configured) {
    auto a = schema.find(name);
    if (a == schema.end() || !ZeroIsAValue(a->second) || !HoldsZero(prior, name)) continue;
    // A name with a new value is no removal, and an entry already in the diff stands. With size 0
    // in the prior state, "size" in the record and no size in next, the removal below is added.
    if (next.contains(name) || diff.contains(name)) continue;
    AttributeDiff removal{tf::Value::Null(prior.at(name).type()), true, false, a->second.force_new};
    diff.emplace(name, std::move(removal));
  }
}

AttributeValues WithoutUnconfiguredZeros(const AttributeMap& schema, AttributeValues state,
                                         const AttributeNames& configured) {
  // Entries the schema does not list are kept, as are nonzero values.
  std::erase_if(state, [&](const auto& entry) {
    auto a = schema.find(entry.first);
    return a != schema.end() && ZeroIsAValue(a->second) && IsKnownZero(entry.second) &&
           !configured.contains(entry.first);
  });
  return state;
}

}  // namespace legacy

/*
 * Keeps a set of attribute names under one key of the private state and turns them back into
 * changes to send. The names ReadUnsettled returns feed AddUnsettledChanges, which forces a diff
 * entry for each that still applies; PlannedUnsettled then gives such an entry its planned value.
 */
#include "plugin/legacy/unsettled.h"

#include "plugin/legacy/private_state.h"
#include "plugin/legacy/shim.h"

namespace legacy {

namespace {

constexpr const char* kUnsettled = "unsettled";

}  // namespace

bool Settleable(const Attribute& a) { return !a.computed && !a.force_new; }

tf::Result<AttributeNames> ReadUnsettled(const std::string& private_state) {
  auto entries = ReadPrivate(private_state);
  if (!entries.ok()) return entries.error();
  AttributeNames out;
  auto it = entries->find(kUnsettled);
  // An entry of another shape counts as no names, and elements that are not known strings are
  // skipped.
  if (it == entries->end() || it->second.is_null() || !it->second.is_known()) return out;
  if (!it->second.type().is_collection() && !it->second.type().is_tuple()) return out;
  for (const tf::Value& name : it->second.elements()) {
    if (!name.is_null() && name.is_known() && name.type() == tf::Type::String()) out.insert(name.as_string());
  }
  return out;
}

tf::Result<std::string> WithUnsettled(const std::string& private_state, const AttributeNames& names) {
  if (names.empty()) return WithPrivateEntry(private_state, kUnsettled, std::nullopt);
  return WithPrivateEntry(private_state, kUnsettled,
                          tf::Value::StringList(std::vector<std::string>(names.begin(), names.end())));
}

void AddUnsettledChanges(const AttributeMap& schema, const AttributeValues& config, const AttributeNames& unsettled,
                         ResourceDiff& diff) {
  for (const std::string& name : unsettled) {
    auto a = schema.find(name);
    // A kept name may be absent from the schema or belong to a computed or force_new attribute; it
    // is then ignored.
    if (a == schema.end() || !Settleable(a->second)) continue;
    auto c = config.find(name);
    const tf::Value value = c == config.end() ? tf::Value::Null(WireType(a->second.type)) : c->second;
    if (a->second.kept_when_removed && LeftUnset(value, a->second.type)) continue;
    // Replaces an entry already in the diff under this name. A left-out "size" arrives here as a
    // typed null, marked as a removal.
    diff.insert_or_assign(name, AttributeDiff{value, value.is_null(), !value.is_known(), false});
  }
}

tf::Value PlannedUnsettled(const AttributeDiff& diff, ValueType type) {
  // A left-out "enabled" plans false and a left-out "description" plans "", each different from
  // the state's null.
  if (diff.configured.is_null()) return ToValue(FieldValue::Zero(type), type);
  return PlannedValue(&diff, tf::Value::Null(WireType(type)), type);
}

}  // namespace legacy

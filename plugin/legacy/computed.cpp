/*
 * Decides what computed attributes show in a plan. One test, Cleared, drives both the planned
 * value and the diff entry, so the two agree on which attributes are emptied.
 */
#include "plugin/legacy/computed.h"

namespace legacy {

namespace {

bool Cleared(const Attribute& a, const tf::Value& prior) {
  return a.cleared_at_plan && !prior.is_null() && !LeftUnset(prior, a.type);
}

}  // namespace

tf::Value PlannedComputed(const Attribute& a, const tf::Value& prior, bool create) {
  const tf::Type type = WireType(a.type);
  if (create) return a.cleared_at_plan ? tf::Value::Null(type) : tf::Value::Unknown(type);
  return Cleared(a, prior) ? tf::Value::Null(type) : prior;
}

void AddClearances(const AttributeMap& schema, const AttributeValues& prior, ResourceDiff& diff) {
  for (const auto& [name, a] : schema) {
    auto p = prior.find(name);
    if (p == prior.end() || !Cleared(a, p->second)) continue;
    // Replaces an entry the diff already has for this name.
    diff.insert_or_assign(name, AttributeDiff{tf::Value::Null(WireType(a.type)), true, false, false});
  }
}

}  // namespace legacy

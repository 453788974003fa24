/*
 * Works out, attribute by attribute, what separates a prior state from a configuration.
 * WithDefaults has to run first, since DiffAttributes takes the configuration as it finds it. The
 * resulting entries feed PlannedValue, which gives the value for a plan, and RecordValue, which
 * gives the one callbacks read. Primitives and list elements are compared by FlatText, not by
 * value, so a null and an empty string count as equal.
 */
#include "plugin/legacy/diff.h"

#include "plugin/legacy/defaults.h"
#include "plugin/value/go_text.h"

namespace legacy {

namespace {

// An attribute missing from the map reads as a null of its type, so absent and null take the same
// path from here on.
tf::Value Lookup(const AttributeValues& values, const std::string& name, const tf::Type& type) {
  auto it = values.find(name);
  return it == values.end() ? tf::Value::Null(type) : it->second;
}

struct PrimitiveChange {
  bool differs = false;
  bool requires_new = false;
};

// One primitive (an attribute or a list element) compared by state text.
PrimitiveChange ComparePrimitive(const tf::Value& prior, const tf::Value& configured, const tf::Value& zero,
                                 bool force_new) {
  const bool computed = !configured.is_null() && !configured.is_known();
  const std::string old_text = FlatText(prior);
  // Taking a value out compares as going to its zero: a prior 5 gives "5" against "0", a
  // difference, while a prior 0 gives none. A prior null against a configured 0 is "" against "0",
  // so a zero set for the first time does differ.
  const std::string new_text =
      configured.is_null() ? (prior.is_null() ? "" : FlatText(zero)) : FlatText(configured);
  // An unknown value has the text "", so without the computed test it would match an empty prior
  // and drop out of the diff.
  if (old_text == new_text && !computed) return {};
  return {true, force_new && (old_text != new_text || computed)};
}

// Two texts the attribute's server stores as one value.
bool SameToTheServer(const Attribute& a, const tf::Value& prior, const tf::Value& configured) {
  if (!a.same_value || prior.is_null() || configured.is_null() || !configured.is_known()) return false;
  const std::string& old_text = prior.as_string();
  const std::string& new_text = configured.as_string();
  // Empty texts are not put to same_value, so setting or clearing an attribute stays a difference.
  return !old_text.empty() && !new_text.empty() && a.same_value(old_text, new_text);
}

}  // namespace

bool LeftUnset(const tf::Value& v, ValueType type) {
  // This must come first: an unknown string has the text "", the same as the zero.
  if (!v.is_known()) return false;
  if (v.is_null()) return true;
  // FlatText gives "" for any list, so a list is judged by its elements.
  if (type == ValueType::kStringList) return v.elements().empty();
  return FlatText(v) == FlatText(ToValue(FieldValue::Zero(type), type));
}

tf::Result<AttributeValues> WithDefaults(const AttributeMap& schema, AttributeValues config) {
  for (const auto& [name, a] : schema) {
    // The key decides, not its value: a null stored under the name gets no default.
    if (config.contains(name)) continue;
    auto d = ResolveDefault(a);
    if (!d.ok()) return tf::Error::Wrap("error getting default for " + tf::GoQuote(name), d.error());
    if (d->is_nil()) continue;
    auto v = ConvertStrictly(*d, a.type);
    if (!v.ok()) return tf::Error::Wrap("error setting default for " + tf::GoQuote(name), v.error());
    config.emplace(name, *v);
  }
  return config;
}

ResourceDiff DiffAttributes(const AttributeMap& schema, const AttributeValues& prior, const AttributeValues& config) {
  ResourceDiff out;
  for (const auto& [name, a] : schema) {
    if (a.computed) continue;  // nothing configures it (computed.h)
    const tf::Type type = WireType(a.type);
    const tf::Value old_value = Lookup(prior, name, type);
    const tf::Value new_value = Lookup(config, name, type);
    if (a.kept_when_removed && LeftUnset(new_value, a.type)) continue;
    AttributeDiff d{new_value, !old_value.is_null() && new_value.is_null(), !new_value.is_known(), false};
    bool differs = false;
    if (a.type != ValueType::kStringList) {
      PrimitiveChange c = ComparePrimitive(old_value, new_value, ToValue(FieldValue::Zero(a.type), a.type), a.force_new);
      differs = c.differs && !SameToTheServer(a, old_value, new_value);
      // Taken after SameToTheServer has ruled, so two texts the server holds equal do not force a
      // new resource.
      d.requires_new = differs && c.requires_new;
    } else if (d.computed) {
      differs = true;
      d.requires_new = a.force_new;
    } else {
      const std::vector<tf::Value> empty;
      const auto& olds = old_value.is_null() ? empty : old_value.elements();
      const auto& news = new_value.is_null() ? empty : new_value.elements();
      // The length needs its own test: ["a"] against ["a", ""] compares "" with "" at index 1 and
      // finds no difference there.
      if (olds.size() != news.size()) {
        differs = true;
        d.requires_new = a.force_new;
      }
      const tf::Value zero = tf::Value::StringVal("");
      for (size_t i = 0; i < std::max(olds.size(), news.size()); ++i) {
        const tf::Value o = i < olds.size() ? olds[i] : tf::Value::Null(tf::Type::String());
        const tf::Value n = i < news.size() ? news[i] : tf::Value::Null(tf::Type::String());
        PrimitiveChange c = ComparePrimitive(o, n, zero, a.force_new);
        differs = differs || c.differs;
        d.requires_new = d.requires_new || c.requires_new;
      }
    }
    if (differs) out.emplace(name, std::move(d));
  }
  return out;
}

tf::Value PlannedValue(const AttributeDiff* diff, const tf::Value& prior, ValueType type) {
  if (diff == nullptr) return prior;
  if (diff->computed) return tf::Value::Unknown(WireType(type));
  if (diff->configured.is_null()) {
    return type == ValueType::kStringList ? tf::Value::StringList({}) : tf::Value::Null(WireType(type));
  }
  return diff->configured;
}

FieldValue RecordValue(const AttributeDiff& diff, ValueType type) {
  if (diff.computed || diff.configured.is_null()) return FieldValue::Zero(type);
  return FromValue(diff.configured, type);
}

}  // namespace legacy

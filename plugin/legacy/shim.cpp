/*
 * Converts between wire bytes and typed values, and settles where null and a zero value count as
 * the same thing. Decoding and encoding work against a schema type. The comparison and clean-up
 * functions share one definition of zero, in which null and unknown values are not zero
 * themselves. Values are not changed in place: the clean-up returns an adjusted copy.
 */
#include "plugin/legacy/shim.h"

#include "plugin/value/json_codec.h"
#include "plugin/value/msgpack_codec.h"

namespace legacy {

namespace {

// Objects and tuples fall through to false, even with no members. The null and unknown test must
// come first, because the accessors below need an actual value.
bool IsZero(const tf::Value& v) {
  if (v.is_null() || !v.is_known()) return false;
  const tf::Type& t = v.type();
  if (t == tf::Type::String()) return v.as_string().empty();
  if (t == tf::Type::Bool()) return !v.as_bool();
  if (t == tf::Type::Number()) return v.as_number().sign() == 0;
  if (t.is_collection()) return v.length() == 0;
  return false;
}

bool IsEmptyCollection(const tf::Value& v) { return !v.is_null() && v.is_known() && v.type().is_collection() && v.length() == 0; }

}  // namespace

AttributeValues PresentAttributes(const tf::Value& object) {
  AttributeValues out;
  if (object.is_null() || !object.is_known()) return out;
  for (const auto& [name, v] : object.entries()) {
    // Unknown values are kept: they are not null, so they count as present.
    if (!v.is_null()) out.emplace(name, v);
  }
  return out;
}

tf::Result<tf::Value> DecodeDynamic(const plugin::server::OptionalValue& in, const tf::Type& type) {
  // The null carries the schema type, so callers can still ask it for its type.
  if (!in || (in->msgpack.empty() && in->json.empty())) return tf::Value::Null(type);
  if (!in->msgpack.empty()) return tf::DecodeMsgpack(in->msgpack, type);
  return tf::DecodeJson(in->json, type);
}

tf::Result<plugin::server::DynamicValue> EncodeDynamic(const tf::Value& v, const tf::Type& type) {
  auto bytes = tf::EncodeMsgpack(v, type);
  if (!bytes.ok()) return bytes.error();
  return plugin::server::DynamicValue{std::move(*bytes), {}};
}

std::optional<tf::Diagnostic> NullListElement(const tf::Value& object) {
  if (object.is_null() || !object.is_known()) return std::nullopt;
  for (const auto& [name, v] : object.entries()) {
    // Null and unknown lists are skipped before their elements are read. Lists nested inside other
    // values are not searched.
    if (v.is_null() || !v.is_known() || !v.type().is_list()) continue;
    for (size_t i = 0; i < v.elements().size(); ++i) {
      if (v.elements()[i].is_null()) {
        return tf::Diagnostic{tf::Severity::kError, "Null value found in list",
                              "Null values are not allowed for this attribute value.",
                              tf::Path::Root(name).Index(static_cast<int64_t>(i))};
      }
    }
  }
  return std::nullopt;
}

tf::Value NormalizeAgainst(const tf::Value& object, const tf::Value& reference, bool zero_to_null) {
  if (object.is_null() || !object.is_known() || reference.is_null() || !reference.is_known()) return object;
  tf::Value out = object;
  // The loop walks the original while replacements go into `out`. For example, a null name against
  // a reference of "" becomes "", and with `zero_to_null` an empty list against a null reference
  // becomes null. Attributes the reference lacks or does not know yet stay as they are.
  for (const auto& [name, v] : object.entries()) {
    std::optional<tf::Value> ref = reference.attribute(name);
    if (!ref || !ref->is_known()) continue;
    if (v.is_null() && ref->type() == tf::Type::String() && !ref->is_null() && ref->as_string().empty()) {
      out = out.with_attribute(name, *ref);
    } else if (v.type().is_collection() && v.is_null() && IsEmptyCollection(*ref)) {
      out = out.with_attribute(name, *ref);
    } else if (zero_to_null && IsZero(v) && ref->is_null()) {
      out = out.with_attribute(name, *ref);
    }
  }
  return out;
}

bool EqualIgnoringNullZero(const tf::Value& a, const tf::Value& b) {
  if (a.is_null() || b.is_null()) {
    if (a.is_null() && b.is_null()) return true;
    // Exactly one side is null here, so the other must be zero: null matches "" but not "x", and
    // not an unknown value either.
    return IsZero(a.is_null() ? b : a);
  }
  if (!a.is_known() || !b.is_known()) return a == b;
  if (a.type().is_object() && b.type().is_object()) {
    // With equal sizes, finding each name of `a` in `b` is enough to show that both have the same
    // names.
    if (a.entries().size() != b.entries().size()) return false;
    for (const auto& [name, v] : a.entries()) {
      auto w = b.attribute(name);
      if (!w || !EqualIgnoringNullZero(v, *w)) return false;
    }
    return true;
  }
  if (a.type().is_collection() || a.type().is_tuple()) {
    if (a.elements().size() != b.elements().size()) return false;
    // Elements are paired by position, so the same elements in a different order are unequal.
    for (size_t i = 0; i < a.elements().size(); ++i) {
      if (!EqualIgnoringNullZero(a.elements()[i], b.elements()[i])) return false;
    }
    return true;
  }
  if (a.type() == tf::Type::Number() && b.type() == tf::Type::Number()) {
    // Numbers are compared as doubles, so two that differ only beyond double precision count as
    // equal.
    return a.as_number().to_double() == b.as_number().to_double();
  }
  return a == b;
}

}  // namespace legacy

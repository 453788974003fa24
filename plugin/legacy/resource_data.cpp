/*
 * Gives resource callbacks their view of one resource, stacked from the prior state, the
 * configuration, the diff and the values the callback has Set. Read merges these levels, and Get,
 * GetOk, GetChange and FinalValue each take their answer from it. Set writes only to its own
 * level, so the levels passed in stay as they were and FinalValue picks up the result after the
 * callback.
 */
#include "plugin/legacy/resource_data.h"

#include <algorithm>

namespace legacy {

namespace {

// Writes a dotted key as a Go string slice: "a.b" becomes []string{"a", "b"}, and an empty key
// []string{""}.
std::string GoAddress(std::string_view key) {
  std::string out = "[]string{";
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t dot = key.find('.', start);
    out += (first ? "\"" : ", \"") + std::string(key.substr(start, dot - start)) + "\"";
    first = false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out + "}";
}

const char* GoTypeName(ValueType type) {
  switch (type) {
    case ValueType::kString: return "string";
    case ValueType::kBool: return "bool";
    case ValueType::kInt: return "int";
    case ValueType::kStringList: return "[]string";
  }
  return "";
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ResourceData::ResourceData(const AttributeMap& schema, Levels levels, const plugin::log::TextLogger* log)
    : schema_(schema), levels_(std::move(levels)), log_(log) {}

const Attribute* ResourceData::Find(std::string_view key) const {
  auto it = schema_.find(std::string(key));
  return it == schema_.end() ? nullptr : &it->second;
}

// Each level that has the name replaces the whole reading of the one before. With "a" in the
// state, "b" in the diff and "c" Set, the value is "c", or "b" when with_set is false.
ResourceData::Reading ResourceData::Read(const std::string& name, const Attribute& a, bool with_set) const {
  Reading r{FieldValue::Zero(a.type), false, false};
  if (auto it = levels_.state.find(name); it != levels_.state.end()) r = {FromValue(it->second, a.type), true, false};
  if (auto it = levels_.config.find(name); it != levels_.config.end()) {
    r = {it->second.unknown ? FieldValue::Zero(a.type) : it->second.value, true, it->second.unknown};
  }
  if (auto it = levels_.diff.find(name); it != levels_.diff.end()) {
    r = {RecordValue(it->second, a.type), true, it->second.computed};
  }
  if (with_set) {
    // A Set value clears the computed flag, which is how a callback settles an attribute that was
    // unknown.
    if (auto it = set_.find(name); it != set_.end()) r = {it->second, true, false};
  }
  return r;
}

FieldValue ResourceData::Get(std::string_view key) const {
  const Attribute* a = Find(key);
  if (a == nullptr) return {};
  return Read(std::string(key), *a, true).value;
}

// Looks at the configuration alone, so a Set does not change the answer.
bool ResourceData::IsUnknown(std::string_view key) const {
  auto it = levels_.config.find(std::string(key));
  return it != levels_.config.end() && it->second.unknown;
}

ResourceData::Lookup ResourceData::GetOk(std::string_view key) const {
  Lookup l = GetOkExists(key);
  l.ok = l.ok && !l.value.is_zero();
  return l;
}

ResourceData::Lookup ResourceData::GetOkExists(std::string_view key) const {
  const Attribute* a = Find(key);
  if (a == nullptr) return {};
  Reading r = Read(std::string(key), *a, true);
  // An unknown value is not ok, though its level has an entry; the value returned with it is the
  // type's zero.
  return {r.value, r.exists && !r.computed};
}

std::pair<FieldValue, FieldValue> ResourceData::GetChange(std::string_view key) const {
  const Attribute* a = Find(key);
  if (a == nullptr) return {};
  const std::string name(key);
  FieldValue old_value = FieldValue::Zero(a->type);
  if (auto it = levels_.state.find(name); it != levels_.state.end()) old_value = FromValue(it->second, a->type);
  // Leaves out Set values, so what counts as changed stays the same while a callback writes its
  // results.
  return {old_value, Read(name, *a, false).value};
}

bool ResourceData::HasChange(std::string_view key) const {
  auto [o, n] = GetChange(key);
  if (o != n) return true;
  // On update, a value the prior state lacks and the plan sets (a 0 or a
  // false, which read zero-filled the same as nothing) is a change too.
  // A configured zero taken out (which reads zero-filled the same) too.
  auto it = levels_.diff.find(std::string(key));
  if (!IsNewResource() && it != levels_.diff.end() && it->second.removed) return true;
  // With no state entry and a planned 0, both sides of GetChange read 0, and only the missing
  // entry shows the change.
  return !IsNewResource() && it != levels_.diff.end() && !it->second.computed && !it->second.configured.is_null() &&
         !levels_.state.contains(std::string(key));
}

bool ResourceData::Removed(std::string_view key) const {
  auto it = levels_.diff.find(std::string(key));
  return it != levels_.diff.end() && it->second.removed;
}

bool ResourceData::HasChanges(std::initializer_list<std::string_view> keys) const {
  return std::any_of(keys.begin(), keys.end(), [this](std::string_view k) { return HasChange(k); });
}

std::optional<tf::Error> ResourceData::Set(std::string_view key, FieldValue value) {
  std::optional<tf::Error> err;
  const Attribute* a = Find(key);
  if (a == nullptr) {
    size_t dot = key.find('.');
    const Attribute* parent = dot == std::string_view::npos ? nullptr : Find(key.substr(0, dot));
    // For a string list "tags", "tags.0" gets the full-list message, while "tags.x" and "tags."
    // are reported as invalid addresses.
    if (parent != nullptr && parent->type == ValueType::kStringList && AllDigits(key.substr(dot + 1))) {
      err = tf::Error(std::string(key) + ": can only set full list");
    } else {
      err = tf::Error("Invalid address to set: " + GoAddress(key));
    }
  } else if (value.is_nil()) {
    // Nil has to be caught before the type check, because TypeOf calls it a string. The zero
    // stored here still counts as existing, so FinalValue gives a known zero, not a null.
    set_[std::string(key)] = FieldValue::Zero(a->type);
  } else if (TypeOf(value) != a->type) {
    err = tf::Error(std::string(key) + ": '' expected type '" + GoTypeName(a->type) + "', got unconvertible type '" +
                    value.kind_name() + "'");
  } else {
    set_[std::string(key)] = std::move(value);
  }
  // A refused value leaves set_ untouched. The log line keeps the error visible when a callback
  // ignores the result.
  if (err && log_ != nullptr) log_->Print("[ERROR] setting state: " + err->to_string());
  return err;
}

tf::Value ResourceData::FinalValue(const std::string& name) const {
  const Attribute* a = Find(name);
  if (a == nullptr) return tf::Value();
  Reading r = Read(name, *a, true);
  // Null comes only from a name that no level holds. A state entry that is itself null exists, so
  // it comes out as the type's zero.
  if (!r.exists) return tf::Value::Null(WireType(a->type));
  if (r.computed) return tf::Value::Unknown(WireType(a->type));
  return ToValue(r.value, a->type);
}

}  // namespace legacy

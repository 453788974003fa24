// Data: a whole configuration, plan or state object of one schema, read and
// written through model tables or attribute paths.
//
//   GroupModel plan;
//   resp.diagnostics.append(req.plan.Get(&plan));
//   if (resp.diagnostics.has_error()) return;
//   ...
//   resp.diagnostics.append(resp.state.Set(plan));
#pragma once

#include <span>
#include <string>

#include "plugin/framework/model.h"
#include "plugin/value/diagnostics.h"
#include "plugin/value/path.h"
#include "plugin/value/value.h"

namespace fw {

class Data {
 public:
  // Names the object in error summaries ("Plan Read Error").
  enum class Kind { kConfiguration, kPlan, kState };

  Data(Kind kind, tf::Type type);  // a null object of `type`
  Data(Kind kind, tf::Type type, tf::Value value);

  Kind kind() const { return kind_; }
  const tf::Type& type() const { return type_; }
  const tf::Value& Raw() const { return value_; }
  void SetRaw(tf::Value value) { value_ = std::move(value); }
  bool IsNull() const { return value_.is_null(); }
  // Makes the state a null object: the resource leaves Terraform's state.
  void RemoveResource() { value_ = tf::Value::Null(type_); }

  // The whole object into a model. A null or unknown object, a model key
  // the schema lacks or a schema attribute the model lacks is an error.
  template <Model M>
  tf::Diagnostics Get(M* out) const {
    return Get(M::Fields(), out);
  }
  template <class M, class Table>
  tf::Diagnostics Get(const Table& fields, M* out) const {
    return ReadSlots(SlotsOf(fields, *out));
  }

  // Replaces the whole object with the model's values.
  template <Model M>
  tf::Diagnostics Set(const M& in) {
    return Set(M::Fields(), in);
  }
  template <class M, class Table>
  tf::Diagnostics Set(const Table& fields, const M& in) {
    return WriteSlots(SlotsOf(fields, in));
  }

  // One value by path: V is String, Bool, Int32, Int64, Number, List or Set.
  template <class V>
  tf::Diagnostics GetAttribute(const tf::Path& path, V* out) const {
    tf::Diagnostics diags;
    auto raw = GetAttributeValue(path, diags);
    if (diags.has_error()) return diags;
    auto v = V::FromTerraform(raw);
    if (!v.ok()) {
      AddReadError(path, v.error(), diags);
      return diags;
    }
    *out = std::move(*v);
    return diags;
  }
  template <class V>
  tf::Diagnostics SetAttribute(const tf::Path& path, const V& v) {
    return SetAttributeValue(path, v.ToTerraform());
  }

  // The same by path with Terraform values.
  tf::Value GetAttributeValue(const tf::Path& path, tf::Diagnostics& diags) const;
  tf::Diagnostics SetAttributeValue(const tf::Path& path, tf::Value v);

 private:
  tf::Diagnostics ReadSlots(std::span<const Slot> slots) const;
  tf::Diagnostics WriteSlots(std::span<const ConstSlot> slots);
  void AddReadError(const tf::Path& path, const tf::Error& error, tf::Diagnostics& diags) const;

  Kind kind_;
  tf::Type type_;
  tf::Value value_;
};

// "Configuration", "Plan" or "State".
std::string KindTitle(Data::Kind kind);

}  // namespace fw

// Schemas of providers, resources and data sources: typed attributes with
// their flags, descriptions, deprecation, static defaults and plan modifiers.
//
//   fw::Schema s;
//   s.markdown_description = "FreeIPA User resource";
//   s.attributes = {
//       fw::Attribute::String("id").Computed().MarkdownDescription("ID of the resource")
//           .PlanModifiers({fw::UseStateForUnknown()}),
//       fw::Attribute::String("name").Required().PlanModifiers({fw::RequiresReplace()}),
//       fw::Attribute::Bool("nonposix").Optional().Computed().Default(fw::StaticBool(false)),
//   };
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/value/diagnostics.h"
#include "plugin/value/type.h"
#include "plugin/value/value.h"

namespace fw {

class PlanModifier;
using PlanModifierPtr = std::shared_ptr<const PlanModifier>;

enum class AttributeKind { kString, kBool, kInt32, kInt64, kNumber, kStringList, kStringSet };

// The Terraform type of an attribute kind (both integer kinds are numbers).
tf::Type TypeOf(AttributeKind kind);

// A fixed value planned while the configuration leaves the attribute null.
struct Default {
  tf::Value value;
  std::string description;
  std::string markdown_description;
};
Default StaticString(std::string v);
Default StaticBool(bool v);
Default StaticInt32(int32_t v);
Default StaticInt64(int64_t v);
Default StaticStringList(std::vector<std::string> v);
Default StaticStringSet(std::vector<std::string> v);

struct Attribute {
  static Attribute String(std::string name) { return Attribute(std::move(name), AttributeKind::kString); }
  static Attribute Bool(std::string name) { return Attribute(std::move(name), AttributeKind::kBool); }
  static Attribute Int32(std::string name) { return Attribute(std::move(name), AttributeKind::kInt32); }
  static Attribute Int64(std::string name) { return Attribute(std::move(name), AttributeKind::kInt64); }
  static Attribute Number(std::string name) { return Attribute(std::move(name), AttributeKind::kNumber); }
  static Attribute StringList(std::string name) {
    return Attribute(std::move(name), AttributeKind::kStringList);
  }
  static Attribute StringSet(std::string name) {
    return Attribute(std::move(name), AttributeKind::kStringSet);
  }

  Attribute Required() &&;
  Attribute Optional() &&;
  Attribute Computed() &&;
  Attribute Sensitive() &&;
  Attribute Description(std::string text) &&;
  Attribute MarkdownDescription(std::string text) &&;
  Attribute DeprecationMessage(std::string text) &&;
  Attribute Default(fw::Default d) &&;
  Attribute PlanModifiers(std::vector<PlanModifierPtr> m) &&;

  tf::Type type() const { return TypeOf(kind); }

  std::string name;
  AttributeKind kind;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
  std::string description;
  std::string markdown_description;
  std::string deprecation_message;
  std::optional<fw::Default> default_value;
  std::vector<PlanModifierPtr> plan_modifiers;

 private:
  Attribute(std::string n, AttributeKind k) : name(std::move(n)), kind(k) {}
};

struct Schema {
  int64_t version = 0;  // resources only
  std::string description;
  std::string markdown_description;
  std::string deprecation_message;
  std::vector<Attribute> attributes;

  // The object type of the whole configuration, plan or state.
  tf::Type ObjectType() const;
  const Attribute *Find(const std::string &name) const;
};

}  // namespace fw
